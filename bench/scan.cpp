// scan DIR: scans DIR as the project tree and prints it, one node per line, depth first in tree
// order: two spaces per level, "d " or "f ", the name. Console lines go to standard error.

#include "providers/file_system_provider.h"
#include "state/container.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

using namespace quillmere;

namespace {
void print(const std::vector<FileItem> &nodes, int depth, QByteArray &out)
{
    for (const auto &node : nodes) {
        out.append(depth * 2, ' ');
        out.append(node.isDirectory ? "d " : "f ");
        out.append(node.name.toUtf8());
        out.append('\n');
        print(node.children, depth + 1, out);
    }
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: scan DIR\n");
        return 2;
    }
    state::Container container;
    QCoro::waitFor(container.notifier(fileTreeProvider).loadDirectory(args.at(1)));
    QByteArray out;
    print(*container.read(fileTreeProvider), 0, out);
    std::fwrite(out.constData(), 1, out.size(), stdout);
    return 0;
}
