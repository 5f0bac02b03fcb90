// Reads absolute paths, one per line, from standard input and writes the file contents that
// processFilesInBackground assembles from them to standard output (console lines go to
// standard error).
#include "utils/file_processing.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <cstdio>

int main()
{
    QByteArray input;
    char chunk[64 * 1024];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        input.append(chunk, qsizetype(n));

    QStringList paths;
    for (const QByteArray &line : input.split('\n'))
        if (!line.isEmpty())
            paths.append(QFile::decodeName(line));

    const QByteArray out = quillmere::processFilesInBackground(paths).toUtf8();
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    std::fflush(stdout);
    return 0;
}
