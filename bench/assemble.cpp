// assemble [--project DIR]: reads absolute paths, one per line, from standard input and writes
// the file contents that processFilesInBackground assembles from them to standard output
// (console lines go to standard error). With --project, the path filters see each path below
// DIR, as in the application with DIR as the project folder.
#include "utils/file_processing.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    QString projectDir;
    if (argc == 3 && std::strcmp(argv[1], "--project") == 0) {
        projectDir = QFile::decodeName(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: assemble [--project DIR] < paths\n");
        return 2;
    }

    QByteArray input;
    char chunk[64 * 1024];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        input.append(chunk, qsizetype(n));

    QStringList paths;
    for (const QByteArray &line : input.split('\n'))
        if (!line.isEmpty())
            paths.append(QFile::decodeName(line));

    const QByteArray out = quillmere::processFilesInBackground(paths, projectDir).toUtf8();
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    std::fflush(stdout);
    return 0;
}
