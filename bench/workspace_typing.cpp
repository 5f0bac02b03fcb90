// Typing in the question box while 500 files of 100 KB are shown as file contents.
// Prints the keystroke-to-painted-frame times (median, worst) and the time from the end of the
// file-contents run to the contents shown in the box. Run offscreen:
//   QT_QPA_PLATFORM=offscreen /usr/bin/time -v build/bench/workspace_typing

#include "providers/file_system_provider.h"
#include "screens/workspace.h"
#include "widgets/files/large_text_view.h"

#include "driver_files.h"
#include "workspace_timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmere;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList paths;
    const QByteArray line(99, 'x');
    QByteArray body;
    while (body.size() < 100 * 1024)
        body += line + '\n';
    body.truncate(100 * 1024);
    for (int i = 0; i < 500; ++i) {
        const QString path = dir.filePath(QStringLiteral("file%1.txt").arg(i));
        if (!bench::writeDriverFile(path, body))
            return 1;
        paths.append(path);
    }

    state::Container container(timing::bareWorkspace());
    // Registered before the workspace's own listener: starts when the run publishes.
    QElapsedTimer sinceRunEnd;
    auto published =
        container.listen(generatedContentProvider,
                         [&](const std::optional<QString> &, const std::optional<QString> &next) {
                             if (next && !next->isEmpty())
                                 sinceRunEnd.start();
                         });
    QWidget window;
    ContentPreview *ws = timing::showWorkspace(window, container);

    bool shown = false;
    qint64 contentsMs = -1;
    container.notifier(selectedFilesProvider).toggleDirectory(paths);
    while (!shown) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (sinceRunEnd.isValid()
            && ws->fileContentController()->toPlainText().size() > 50 * 1000 * 1000) {
            // The pending build (statistics of the new contents) belongs to showing them.
            QApplication::processEvents();
            window.repaint();
            contentsMs = sinceRunEnd.elapsed();
            shown = true;
        }
    }

    const std::vector<double> times = timing::keystrokeTimes(window, ws->questionController(), 200);
    std::printf("first keystrokes:");
    for (int i = 0; i < 5; ++i)
        std::printf(" %.2f", times[size_t(i)]);
    std::printf(" ms\n");
    std::printf("contents shown after run end: %lld ms\n", static_cast<long long>(contentsMs));
    timing::printKeystrokes(times);
    return 0;
}
