/*
 * Builds test folder trees from text entries and prints FileItem trees back as text: makeTree
 * creates each entry below root, list converts C strings, and outline hands a depth counter down
 * through outlineInto.
 */
#include "support/tree_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace quillmere::test {

void makeTree(const QString &root, const QStringList &entries)
{
    for (const auto &entry : entries) {
        // An entry "a/b -> ../c" makes the link root/a/b with the target ../c exactly as written;
        // 4 is the length of " -> ".
        if (const qsizetype arrow = entry.indexOf(QStringLiteral(" -> ")); arrow >= 0) {
            const QString link = root + u'/' + entry.left(arrow);
            QDir().mkpath(QFileInfo(link).path());
            ::symlink(QFile::encodeName(entry.mid(arrow + 4)).constData(),
                      QFile::encodeName(link).constData());
        } else if (entry.endsWith(u'/')) {
            QDir().mkpath(root + u'/' + entry);
        } else {
            const QString file = root + u'/' + entry;
            QDir().mkpath(QFileInfo(file).path());
            QFile f(file);
            f.open(QIODevice::WriteOnly);
        }
    }
}

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

namespace {
void outlineInto(const std::vector<FileItem> &nodes, int depth, QStringList &out)
{
    for (const auto &node : nodes) {
        // A folder "src" at depth 2 prints as four spaces then "d src"; its children follow it
        // before its next sibling.
        out << QString(depth * 2, u' ') + (node.isDirectory ? u"d " : u"f ") + node.name;
        outlineInto(node.children, depth + 1, out);
    }
}
} // namespace

QStringList outline(const std::vector<FileItem> &nodes)
{
    QStringList out;
    outlineInto(nodes, 0, out);
    return out;
}

} // namespace quillmere::test
