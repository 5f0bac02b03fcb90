// A long answer streamed into the workspace: a provider on loopback sends the same 32 KB
// Markdown answer once in 400 and once in 4,000 chunks, as fast as it can. For each it prints
// the process CPU time from the first chunk until the Analyze pill is back and the view shows the
// whole answer, the worst and median time from a key press in the question box to its painted
// frame meanwhile, and whether the final analysis equals the answer. Run offscreen, from a release
// build:
//   QT_QPA_PLATFORM=offscreen build-rel/bench/workspace_stream 2>/dev/null
// Another answer length and chunk count can be given, e.g. 1 MB in 5,000 chunks:
//   QT_QPA_PLATFORM=offscreen build-rel/bench/workspace_stream 1048576 5000 2>/dev/null
// With "enhance" it streams an improved question instead (256 KiB in events of 1 KiB unless
// given): CPU time from the first item to the Enhance pill's return, key-press-to-frame times
// in the analysis box meanwhile, and whether the final question equals the one sent:
//   QT_QPA_PLATFORM=offscreen build-rel/bench/workspace_stream enhance [BYTES [EVENT]] 2>/dev/null

#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "providers/file_system_provider.h"
#include "providers/workspace_content_provider.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/workspace.h"
#include "screens/workspace_controller.h"
#include "widgets/kit/plain_text_box.h"
#include "widgets/markdown/llm_response_renderer.h"

#include "driver_files.h"
#include "loopback_chat.h"
#include "workspace_timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

using namespace quillmere;

namespace {

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

/// `size` characters of Markdown: prose, lists, a table and code blocks.
QString answer(qsizetype size)
{
    QString out;
    for (int i = 1; out.size() < size; ++i) {
        out += QStringLiteral("## Part %1\n\nThe module number %1 reads the settings, checks "
                              "them against the schema and hands the **valid** ones to the "
                              "loader; the `others` are reported with their line.\n\n")
                   .arg(i);
        out += QStringLiteral("- first step of %1\n- second step, with `code`\n  - nested "
                              "detail\n- third step\n\n")
                   .arg(i);
        out += QStringLiteral("| name | kind | size |\n|---|---|---|\n| alpha%1 | file | 12 |\n"
                              "| beta%1 | folder | 3 |\n\n")
                   .arg(i);
        out += QStringLiteral("```cpp\nint step%1(int value)\n{\n    return value * %1 + 1;\n}"
                              "\n```\n\n")
                   .arg(i);
    }
    out.truncate(size);
    return out;
}

/// The answer in `chunks` events of about the same size.
QByteArray answerEvents(const QString &text, int chunks)
{
    QByteArray body;
    for (qsizetype i = 0; i < chunks; ++i) {
        const qsizetype from = i * text.size() / chunks;
        body += bench::chatChunk(text.mid(from, (i + 1) * text.size() / chunks - from).toUtf8());
    }
    return body;
}

/// Presses a key in the box every 10 ms from another thread, as the window system queues keys
/// while the window is busy, and times each press to the first frame of the box painted after
/// the box has handled it.
class KeyClock : public QObject
{
public:
    explicit KeyClock(QWidget *box, QWidget *viewport)
        : m_box(box)
    {
        box->installEventFilter(this);
        viewport->installEventFilter(this);
    }
    ~KeyClock() override { stop(); }
    void start()
    {
        m_running = true;
        m_thread = std::thread([this] {
            int n = 0;
            while (m_running) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!m_armed || m_pending)
                    continue;
                const QChar ch = QChar(u'a' + n % 26);
                const int k = Qt::Key_A + n++ % 26;
                m_pressedAt = now();
                m_handled = false;
                m_pending = true;
                QApplication::postEvent(m_box,
                                        new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier, ch));
                QApplication::postEvent(m_box,
                                        new QKeyEvent(QEvent::KeyRelease, k, Qt::NoModifier, ch));
            }
        });
    }
    void stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    /// Keys are pressed only while armed (while the answer streams).
    void arm(bool on) { m_armed = on; }
    std::vector<double> times;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_box && e->type() == QEvent::KeyPress && m_pending)
            m_handled = true;
        else if (watched != m_box && e->type() == QEvent::Paint && m_pending && m_handled) {
            if (m_armed)
                times.push_back(double(now() - m_pressedAt) / 1e6);
            m_pending = false;
        }
        return false;
    }

private:
    static qint64 now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    QWidget *m_box;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_handled{false};
    std::atomic<qint64> m_pressedAt{0};
};

/// `size` characters of an improved question: numbered lines of about 90 characters.
QString improvedQuestion(qsizetype size)
{
    QString out;
    for (int i = 1; out.size() < size; ++i)
        out += QStringLiteral("%1. Which module reads the settings file, and how does it report "
                              "a value that fails the schema?\n")
                   .arg(i);
    out.truncate(size - 1);
    return out + QLatin1Char('?');
}

struct Run
{
    double cpu = 0;
    qint64 wallMs = 0;
    std::vector<double> keys;
};

void printRun(const char *what, Run run, bool equal)
{
    std::sort(run.keys.begin(), run.keys.end());
    const std::vector<double> &t = run.keys;
    std::printf("%s: CPU first chunk to done %.3f s (wall %lld ms); key to frame meanwhile: "
                "%zu keys, median %.2f ms, worst %.2f ms; final text %s\n",
                what, run.cpu, static_cast<long long>(run.wallMs), t.size(),
                t.empty() ? 0.0 : t[t.size() / 2], t.empty() ? 0.0 : t.back(),
                equal ? "equal" : "DIFFERENT");
    std::fflush(stdout);
}

/// Times one run that `start` begins: CPU and wall time from the controller's first `streamed`
/// signal until `busy` turns false and the window has painted, with keys pressed into `box`
/// meanwhile.
Run timeRun(QWidget &window, WorkspaceController *controller,
            void (WorkspaceController::*streamed)(), PlainTextBox *box,
            const std::function<void()> &start, const std::function<bool()> &busy)
{
    box->setFocus();
    KeyClock clock(box, box->viewport());
    QElapsedTimer wall;
    double cpuAtFirst = -1;
    const QMetaObject::Connection first = QObject::connect(controller, streamed, [&] {
        if (cpuAtFirst < 0) {
            cpuAtFirst = cpuSeconds();
            wall.start();
            clock.arm(true);
        }
    });
    clock.start();
    start();
    while (cpuAtFirst < 0 || busy())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    window.repaint(); // the frame that shows the pill back
    Run run;
    run.cpu = cpuSeconds() - cpuAtFirst;
    run.wallMs = wall.elapsed();
    clock.arm(false);
    clock.stop();
    QObject::disconnect(first);
    run.keys = clock.times;
    return run;
}

/// Enhance with a provider that sends a `size`-character question in events of `event` bytes.
int enhance(qsizetype size, qsizetype event)
{
    const QString question = improvedQuestion(size);
    const QByteArray utf8 = question.toUtf8();
    bench::LoopbackChat provider([&] {
        QByteArray body;
        for (qsizetype at = 0; at < utf8.size(); at += event)
            body += bench::chatChunk(utf8.mid(at, event));
        return body;
    });
    qputenv("QUILLMERE_OPENAI_BASE_URL", provider.baseUrl().toUtf8());
    const std::optional<QString> key = QStringLiteral("local-test-key");
    state::Container container({currentModelProvider.overrideWithValue(QStringLiteral("gpt-4o")),
                                openAIApiKeyProvider.overrideWithValue(key)});
    QWidget window;
    ContentPreview *ws = timing::showWorkspace(window, container);
    ws->questionController()->setText(QStringLiteral("Which module reads the settings?"));
    QApplication::processEvents();

    auto *pill = ws->findChild<QPushButton *>(QStringLiteral("enhanceButton"));
    const Run run = timeRun(
        window, ws->findChild<WorkspaceController *>(), &WorkspaceController::questionStreamed,
        ws->aiAnalysisController(), [ws] { ws->startEnhance(); },
        [ws, pill] { return ws->isEnhancing() || pill->text() != QStringLiteral("Enhance"); });
    const QString shown = container.read(questionContentProvider).value_or(QString());
    const QByteArray what = QStringLiteral("enhance, %1 characters in events of %2 bytes")
                                .arg(question.size())
                                .arg(event)
                                .toUtf8();
    printRun(what.constData(), run,
             shown == question && ws->questionController()->text() == question);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QLatin1String("enhance")) {
        const qsizetype size = args.size() > 2 ? args[2].toLongLong() : 256 * 1024;
        const qsizetype event = args.size() > 3 ? args[3].toLongLong() : 1024;
        return size > 0 && event > 0 ? enhance(size, event) : 2;
    }
    const qsizetype size = args.size() > 2 ? args[1].toLongLong() : 32 * 1024;
    std::vector<int> counts{400, 4000};
    if (args.size() > 2)
        counts = {args[2].toInt()};
    if (size <= 0 || counts[0] <= 0)
        return 2;
    const QString text = answer(size);
    int chunks = counts[0];
    bench::LoopbackChat provider([&] { return answerEvents(text, chunks); });
    qputenv("QUILLMERE_OPENAI_BASE_URL", provider.baseUrl().toUtf8());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.cpp"));
    if (!bench::writeDriverFile(path, "int main() { return 0; }\n"))
        return 1;
    auto m = std::make_shared<AIModel>();
    m->name = QStringLiteral("GPT-4o");
    m->modelCode = QStringLiteral("gpt-4o");
    const std::optional<QString> key = QStringLiteral("local-test-key");
    state::Container container(
        {aiModelsProvider.overrideWithValue({m}),
         currentModelProvider.overrideWithValue(m->modelCode),
         geminiApiKeyProvider.overrideWithValue(key), openAIApiKeyProvider.overrideWithValue(key),
         anthropicApiKeyProvider.overrideWithValue(key), xAIApiKeyProvider.overrideWithValue(key)});
    QWidget window;
    ContentPreview *ws = timing::showWorkspace(window, container);
    container.notifier(selectedFilesProvider).toggleFile(path);
    while (!container.read(generatedContentProvider))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    QPushButton *analyze = ws->findChild<QPushButton *>(QStringLiteral("analyzeButton"));
    auto *box = ws->questionController();
    auto *renderer = ws->analysisView()->findChild<LlmResponseRenderer *>();
    for (const int count : counts) {
        chunks = count;
        const Run run = timeRun(
            window, ws->findChild<WorkspaceController *>(), &WorkspaceController::analysisStreamed,
            box, [ws] { ws->startAnalyze(); },
            [&] {
                return container.read(isGeneratingProvider)
                       || analyze->text() != QStringLiteral("Analyze") || !renderer->showsAll();
            });
        QApplication::processEvents();
        const QString shown = container.read(aiAnalysisContentProvider).value_or(QString());
        const QByteArray what =
            QStringLiteral("%1 chunks (%2 characters)").arg(chunks).arg(text.size()).toUtf8();
        printRun(what.constData(), run, shown == text && renderer->text() == text);
        box->clear();
    }
    return 0;
}
