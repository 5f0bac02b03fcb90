// Ticking a folder of many files at once (200,000 by default): the time from the end of the
// file-contents run to the file chips and the contents on screen, the keystroke-to-painted-frame
// times in the question box while they are shown, scrolling the chip row to its end (by its
// scroll bar, then Home and End), and the peak memory. Gives up (and says so) after TIMEOUT
// seconds. Run offscreen:
//   QT_QPA_PLATFORM=offscreen build-rel/bench/chip_strip [COUNT] [TIMEOUT] 2>/dev/null

#include "providers/file_system_provider.h"
#include "screens/workspace.h"
#include "utils/file_processing.h"
#include "widgets/files/large_text_view.h"

#include "driver_files.h"
#include "workspace_timing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillmere;

namespace {

long peakMegabytes()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

/// Names as a project has them: different lengths, a few folders deep.
QString nameFor(int i)
{
    static const char *const stems[] = {
        "main", "widget_test",           "a",   "configuration_loader", "README",
        "x1",   "service_provider_impl", "util"};
    static const char *const extensions[] = {".dart", ".md", ".json", ".yaml", ".txt", ".cpp"};
    return QStringLiteral("%1_%2%3")
        .arg(QLatin1String(stems[i % 8]))
        .arg(i)
        .arg(QLatin1String(extensions[i % 6]));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
    const int timeoutS = argc > 2 ? std::max(1, std::atoi(argv[2])) : 120;

    QTemporaryDir dir;
    QStringList paths;
    paths.reserve(count);
    const QByteArray body = QByteArray("int x = 1;\n").repeated(20);
    for (int i = 0; i < count; ++i) {
        const QString folder = dir.filePath(QStringLiteral("d%1").arg(i / 1000));
        if (i % 1000 == 0)
            QDir().mkpath(folder);
        const QString path = folder + u'/' + nameFor(i);
        if (!bench::writeDriverFile(path, body))
            return 1;
        paths.append(path);
    }
    std::printf("%d files written; peak before the tick: %ld MB\n", count, peakMegabytes());
    // The run on its own (the window waits for it on a worker): its end is the tick plus this.
    QElapsedTimer runTimer;
    runTimer.start();
    const qsizetype contentsSize = processFilesInBackground(paths, dir.path()).size();
    const qint64 runMs = runTimer.elapsed();
    std::printf("file-contents run alone: %lld ms (%lld characters)\n",
                static_cast<long long>(runMs), static_cast<long long>(contentsSize));

    state::Container container(timing::bareWorkspace());
    QElapsedTimer sinceTick;
    std::atomic<qint64> runEndMs{-1};
    // Registered before the workspace's own listener: the run has just published.
    auto published =
        container.listen(generatedContentProvider,
                         [&](const std::optional<QString> &, const std::optional<QString> &next) {
                             if (next && !next->isEmpty() && runEndMs < 0)
                                 runEndMs = sinceTick.elapsed();
                         });
    QWidget window;
    ContentPreview *ws = timing::showWorkspace(window, container);

    // The event loop may be stuck inside one event: a watchdog reports and ends the run.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
        while (!done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done)
            return;
        std::printf("run published after tick: %lld ms\n", static_cast<long long>(runEndMs));
        std::printf("chips and contents NOT shown within %d s of the tick; peak %ld MB\n", timeoutS,
                    peakMegabytes());
        std::fflush(stdout);
        _exit(2);
    });

    sinceTick.start();
    container.notifier(selectedFilesProvider).toggleDirectory(paths);
    qint64 shownMs = -1;
    while (shownMs < 0) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (runEndMs >= 0 && !ws->fileContentController()->toPlainText().isEmpty()) {
            // The pending build (chips, statistics) belongs to showing them.
            QApplication::processEvents();
            window.repaint();
            shownMs = sinceTick.elapsed();
        }
    }
    std::printf("run published after tick: %lld ms\n", static_cast<long long>(runEndMs.load()));
    std::printf("chips and contents shown after tick: %lld ms, after the run's end: %lld ms\n",
                static_cast<long long>(shownMs), static_cast<long long>(shownMs - runMs));
    std::printf("peak after showing: %ld MB\n", peakMegabytes());

    timing::printKeystrokes(timing::keystrokeTimes(window, ws->questionController(), 100));

    if (auto *row = ws->findChild<QAbstractScrollArea *>(QStringLiteral("fileChipRow"))) {
        QElapsedTimer t;
        t.start();
        row->horizontalScrollBar()->setValue(row->horizontalScrollBar()->maximum());
        QApplication::processEvents();
        window.repaint();
        std::printf("chip row scrolled to its end and painted: %.2f ms\n",
                    double(t.nsecsElapsed()) / 1e6);
        // The keyboard in the row: to the first chip and back to the last, each to its frame.
        row->setFocus();
        for (const Qt::Key key : {Qt::Key_Home, Qt::Key_End}) {
            t.restart();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(row, &press);
            QApplication::processEvents();
            window.repaint();
            std::printf("%s in the chip row to frame: %.2f ms\n",
                        key == Qt::Key_Home ? "Home" : "End", double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("peak: %ld MB\n", peakMegabytes());
    done = true;
    watchdog.join();
    return 0;
}
