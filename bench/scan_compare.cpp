// Builds a project tree of 100,000 entries (about 10 per folder, a few links) in a temporary
// folder, then compares the tree scan with `find -L` on it (warm cache). Prints both medians and
// their ratio. Usage: scan_compare [RUNS]

#include "providers/file_system_provider.h"
#include "state/container.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quillmere;

namespace {
constexpr int totalEntries = 100000;
constexpr int perFolder = 10;

// Breadth first: every folder gets up to two subfolders until there are enough folders, and
// files for the rest of its ten entries; names mix letter cases so the sort has work to do.
int buildTree(const QByteArray &root, std::vector<QByteArray> &folders)
{
    const int folderTarget = totalEntries / perFolder;
    int entries = 0;
    int folderCount = 1;
    std::deque<QByteArray> queue{root};
    folders.push_back(root);
    while (!queue.empty() && entries < totalEntries) {
        const QByteArray dir = queue.front();
        queue.pop_front();
        for (int i = 0; i < perFolder && entries < totalEntries; ++i) {
            if (i < 2 && folderCount < folderTarget) {
                const QByteArray sub =
                    dir + (i == 0 ? "/Src" : "/lib_") + QByteArray::number(folderCount);
                ::mkdir(sub.constData(), 0755);
                queue.push_back(sub);
                folders.push_back(sub);
                ++folderCount;
            } else {
                const QByteArray file = dir + (i % 3 == 0 ? "/Main" : "/file_")
                                        + QByteArray::number(entries) + (i % 2 ? ".dart" : ".TXT");
                const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            }
            ++entries;
        }
    }
    return entries;
}

void addLinks(const QByteArray &root, const std::vector<QByteArray> &folders)
{
    // Links to small leaf folders and to files, one dangling, one back to the root (a cycle).
    const QByteArray &leafA = folders[folders.size() - 1];
    const QByteArray &leafB = folders[folders.size() - 2];
    const auto link = [](const QByteArray &target, const QByteArray &at) {
        ::symlink(target.constData(), at.constData());
    };
    link(leafA, root + "/linked_folder_a");
    link(leafB, root + "/linked_folder_b");
    link(root + "/Main0.TXT", folders[1] + "/linked_file");
    link(root + "/nowhere", folders[2] + "/dangling");
    link(root, leafA + "/back_to_root");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

size_t countNodes(const std::vector<FileItem> &nodes)
{
    size_t n = nodes.size();
    for (const auto &node : nodes)
        n += countNodes(node.children);
    return n;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;

    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    std::vector<QByteArray> folders;
    const int entries = buildTree(root, folders);
    addLinks(root, folders);
    std::fprintf(stderr, "tree: %d entries in %zu folders, 5 links, at %s\n", entries,
                 folders.size(), root.constData());

    state::Container container;
    auto &tree = container.notifier(fileTreeProvider);
    const auto scanOnce = [&] {
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(tree.loadDirectory(dir.path()));
        return t.nsecsElapsed() / 1e6;
    };
    const auto findOnce = [&] {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        find.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        find.start(QStringLiteral("find"), {QStringLiteral("-L"), dir.path()});
        find.waitForFinished(-1);
        return t.nsecsElapsed() / 1e6;
    };

    // Warm the cache for both.
    scanOnce();
    findOnce();
    std::fprintf(stderr, "scan yields %zu nodes\n", countNodes(*container.read(fileTreeProvider)));

    std::vector<double> scanTimes;
    std::vector<double> findTimes;
    for (int i = 0; i < runs; ++i) {
        scanTimes.push_back(scanOnce());
        findTimes.push_back(findOnce());
    }
    const double scan = median(scanTimes);
    const double find = median(findTimes);
    std::printf("runs: %d\nquillmere scan median: %.1f ms\nfind -L median: %.1f ms\n"
                "ratio (scan / find): %.2f (target <= 1.5)\n",
                runs, scan, find, scan / find);
    return 0;
}
