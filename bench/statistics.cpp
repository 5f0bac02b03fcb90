// The workspace's statistics row and Copy text, from the row's own code.
//   statistics                          one box read from standard input
//   statistics FILE [FILE [FILE]]       file contents, question, analysis
//   statistics --format-size N
//   statistics --copy CONTENTS QUESTION ANALYSIS

#include "utils/workspace_rules.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

using namespace quillmere;

namespace {
QString readBox(const char *path)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return {}; // a missing file is an empty box
    return QString::fromUtf8(f.readAll());
}

void write(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}
} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--format-size") {
        if (argc != 3) {
            std::fputs("usage: statistics --format-size N\n", stderr);
            return 2;
        }
        bool ok = false;
        const qint64 n = QByteArray(argv[2]).toLongLong(&ok);
        if (!ok || n < 0) {
            std::fputs("statistics: N must be a byte count\n", stderr);
            return 2;
        }
        write(FileStats::formatSize(n) + QLatin1Char('\n'));
        return 0;
    }
    if (argc >= 2 && std::string(argv[1]) == "--copy") {
        if (argc != 5) {
            std::fputs("usage: statistics --copy CONTENTS QUESTION ANALYSIS\n", stderr);
            return 2;
        }
        const QString text = joinForCopy(readBox(argv[3]), readBox(argv[4]), readBox(argv[2]));
        write(text.isEmpty() ? QStringLiteral("No content to copy") : text);
        return 0;
    }
    if (argc > 4) {
        std::fputs("usage: statistics [FILE [FILE [FILE]]]\n", stderr);
        return 2;
    }
    QString boxes[3];
    if (argc == 1) {
        std::string input((std::istreambuf_iterator<char>(std::cin)),
                          std::istreambuf_iterator<char>());
        boxes[0] = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()));
    } else {
        for (int i = 1; i < argc; ++i)
            boxes[i - 1] = readBox(argv[i]);
    }
    write(statisticsReport(boxes[0], boxes[1], boxes[2]));
    return 0;
}
