// Times processFilesInBackground on 500 text files of 10 KB each from a warm cache and reports
// the wall time and the overhead above its 50 pauses of 10 ms (target: below 10 %).
// Usage: assemble_timing [runs] [--console]   (--console keeps the console lines on stderr)
#include "utils/console.h"
#include "utils/file_processing.h"

#include "driver_files.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    int runs = 11;
    bool console = false;
    // Any argument other than --console is taken as the run count; std::atoi gives 0 for
    // non-numeric text, which std::max raises to 1.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--console") == 0)
            console = true;
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    // Without --console the console lines go to a sink that drops them, so writing them is not
    // part of the measured time.
    if (!console)
        quillmere::setConsoleSink([](const QString &) {});

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    QByteArray content;
    // The line is repeated until the buffer holds at least 10240 bytes, and the truncate trims it
    // to exactly 10240.
    while (content.size() < 10 * 1024)
        content += "int value = 42; // a line of ordinary source text for the benchmark\n";
    content.truncate(10 * 1024);

    QStringList paths;
    for (int i = 0; i < 500; ++i) {
        // Numbers are padded to three digits, giving file000.txt to file499.txt.
        const QString path =
            dir.filePath(QStringLiteral("file%1.txt").arg(i, 3, 10, QLatin1Char('0')));
        if (!quillmere::bench::writeDriverFile(path, content))
            return 1;
        paths.append(path);
    }

    // Warm the page cache and the code paths.
    const qsizetype expectedSize = quillmere::processFilesInBackground(paths).size();

    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const QString text = quillmere::processFilesInBackground(paths);
        const auto end = std::chrono::steady_clock::now();
        // Only the length is compared against the warm-up run; a different length stops the
        // benchmark with status 1 rather than report a time.
        if (text.size() != expectedSize) {
            std::fprintf(stderr, "run %d assembled a different text\n", r + 1);
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        std::printf("run %2d: %8.2f ms\n", r + 1, times.back());
    }

    std::sort(times.begin(), times.end());
    // Median: the middle entry for an odd count, the mean of the two middle ones for an even
    // count; 11 runs give times[5], 4 runs give (times[1] + times[2]) / 2.
    const std::size_t mid = times.size() / 2;
    const double median = times.size() % 2 ? times[mid] : (times[mid - 1] + times[mid]) / 2;
    // The pauses add up to 500 ms; a median of 540 ms reports an overhead of 40 ms, which is 8.0
    // %.
    const double pauses = 50 * 10.0;
    std::printf("500 files x 10 KB, %d runs: median %.2f ms, min %.2f ms, max %.2f ms\n", runs,
                median, times.front(), times.back());
    std::printf("overhead above the 50 pauses of 10 ms: %.2f ms (%.1f %%; target below 10 %%)\n",
                median - pauses, (median - pauses) / pauses * 100.0);
    return 0;
}
