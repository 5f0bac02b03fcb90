// Reads a whole answer from standard input and writes the cleaned Markdown to standard output.
#include "utils/markdown_cleaning.h"

#include <QFile>

int main()
{
    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 1;
    const QString text = QString::fromUtf8(in.readAll());
    out.write(quillmere::cleanMarkdown(text).toUtf8());
    return 0;
}
