// Screenshots of the workspace: a small project with files ticked, an analysis streamed from a
// provider answering on loopback, the four layouts, in the dark and the light theme; then a long
// answer at 800 x 600 scrolled to its end, in the default and the fullscreen analysis layout.
//
//   workspace_shots OUTPUT_PREFIX     writes OUTPUT_PREFIX-<theme>-<view>.png
//
// Run it under xvfb-run (or with QT_QPA_PLATFORM=offscreen).

#include "models/ai_model.h"
#include "my_app.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "providers/file_system_provider.h"
#include "providers/theme_provider.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/code_context_screen_content.h"
#include "screens/workspace.h"
#include "widgets/files/large_text_view.h"
#include "widgets/shell/app_shell.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVariant>

#include <QCoroTask>

#include "driver_files.h"
#include "loopback_chat.h"
#include "shot_support.h"

#include <cstdio>

using namespace quillmere;
using namespace quillmere::shots;

namespace {

/// A short Markdown analysis.
QByteArray analysisEvents()
{
    // Each of the three parts is wrapped as its own chat event, so the analysis arrives in three
    // pieces: a heading with prose, a list, and a code block.
    QByteArray body;
    for (const QByteArray &part :
         {QByteArray("## Purpose\n\nA tiny **calculator** library with a command-line front "
                     "end.\n\n"),
          QByteArray("## Key components\n\n- `add()` and `mul()` in `calc.cpp`\n- `main()` "
                     "parses the arguments\n\n"),
          QByteArray("```cpp\nint add(int a, int b);\n```\n")})
        body += bench::chatChunk(part);
    return body;
}

/// A long answer: a "File:" line with a long path, steps under headings, code, and a last
/// heading and paragraph that must show whole at the end.
QByteArray longAnalysisEvents()
{
    // The whole long answer goes out as a single chat event: eight steps, one code block and the
    // last heading.
    QByteArray text =
        "File: lib/src/features/authentication/presentation/widgets/login_form.dart\n\n";
    for (int i = 1; i <= 8; ++i)
        text += "## Step " + QByteArray::number(i)
                + "\n\nIt validates the e-mail address and the password, then hands both to the "
                  "sign-in service and waits for its answer.\n\n";
    text += "```dart\nvoid main() {\n  runApp(const LoginForm());\n}\n```\n\n";
    text += "### Last heading\n\nThe very last paragraph of the answer, which must show whole.";
    return bench::chatChunk(text);
}

void waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    // Polls for at most 10,000 ms, handling events for up to 20 ms per round, and returns either
    // way, so a caller goes on even when done never became true.
    while (!done() && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

/// The project's folder, or nothing when a file of it could not be written.
std::optional<QString> writeProject(const QString &root)
{
    // The calc/src folders are made first so that every file below can be written into them.
    QDir(root).mkpath(QStringLiteral("calc/src"));
    const auto put = [&](const QString &name, const QByteArray &text) {
        return bench::writeDriverFile(root + QStringLiteral("/calc/") + name, text);
    };
    // The && chain stops at the first write that fails, and the project is then reported as
    // missing.
    const bool written =
        put(QStringLiteral("README.md"), "# calc\n\nAdds and multiplies.\n")
        && put(QStringLiteral("src/calc.h"), "#pragma once\nint add(int a, int b);\nint mul(int "
                                             "a, int b);\n")
        && put(QStringLiteral("src/calc.cpp"), "#include \"calc.h\"\n\nint add(int a, int b) { "
                                               "return a + b; }\nint mul(int a, int b) { return a "
                                               "* b; }\n")
        && put(QStringLiteral("src/main.cpp"),
               "#include \"calc.h\"\n#include <cstdio>\n#include <cstdlib>\n\nint main(int argc, "
               "char **argv)\n{\n    if (argc < 3)\n        return 1;\n    std::printf(\"%d\\n\", "
               "add(std::atoi(argv[1]), std::atoi(argv[2])));\n}\n");
    if (!written)
        return std::nullopt;
    return root + QStringLiteral("/calc");
}

void shoot(ShotWriter &shots, QWidget &window, const QString &path)
{
    // Each shot waits 400 ms first so layout and painting can catch up before the window is
    // grabbed.
    settle(400);
    shots.save(window.grab(), path);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: workspace_shots OUTPUT_PREFIX\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    // The provider's lambda reads longAnswer by reference each time it is called, so setting it
    // before startAnalyze picks which answer the next request gets.
    bool longAnswer = false;
    bench::LoopbackChat provider(
        [&] { return longAnswer ? longAnalysisEvents() : analysisEvents(); });
    qputenv("QUILLMERE_OPENAI_BASE_URL", provider.baseUrl().toUtf8());
    // Registered once, before the theme loop, so both windows use the same preference store.
    platform::registry().add<platform::PreferenceStore>(QStringLiteral("preferences"),
                                                        std::make_shared<MemoryPreferences>());
    QTemporaryDir dir;
    const std::optional<QString> written = writeProject(dir.path());
    if (!written)
        return 1;
    const QString project = *written;
    ShotWriter shots;

    // Each theme gets its own container and window, both destroyed at the end of the pass, so the
    // light shots start from a fresh workspace.
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        const QString theme =
            mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        state::Container container(windowOverrides(mode, makeBuiltInModels()));
        MyApp root(container);
        root.resize(1400, 900);
        root.show();
        settle(400);
        container.notifier(projectDirectoryProvider).setState(project);
        // Blocks until the directory has loaded, so the tree is in place before the files below
        // are toggled.
        QCoro::waitFor(container.notifier(fileTreeProvider).loadDirectory(project));
        auto &selection = container.notifier(selectedFilesProvider);
        // Three source files are ticked; README.md stays unticked.
        for (const char *name : {"src/calc.h", "src/calc.cpp", "src/main.cpp"})
            selection.toggleFile(project + QLatin1Char('/') + QLatin1String(name));
        auto *ws = root.findChild<ContentPreview *>();
        waitUntil([&] { return !ws->fileContentController()->isEmpty(); });
        ws->questionController()->setPlainText(
            QStringLiteral("How would I add a subtraction command?"));
        // Names follow OUTPUT_PREFIX-theme-view; e.g. the prefix out gives out-dark-contents.png.
        shoot(shots, root, prefix + QLatin1Char('-') + theme + QStringLiteral("-contents.png"));

        for (auto *b : ws->findChildren<QPushButton *>()) {
            if (b->text() == QLatin1String("Open LLM") && b->menu()) {
                // The menu pops up just below the button's bottom-left corner. It is grabbed on
                // its own because a popup menu is a separate window that the main window's grab
                // does not contain.
                b->menu()->popup(b->mapToGlobal(QPoint(0, b->height())));
                settle(400);
                shots.save(b->menu()->grab(), prefix + QLatin1Char('-') + theme
                                                  + QStringLiteral("-open-llm-menu.png"));
                b->menu()->hide();
            }
        }
        // What the prompt dialog's "Analyze" starts, with the default prompt.
        ws->startAnalyze();
        // Waits until aiAnalysis() is set and generation has ended, so the shot shows the finished
        // answer.
        waitUntil([&] { return ws->aiAnalysis() && !container.read(isGeneratingProvider); });
        shoot(shots, root, prefix + QLatin1Char('-') + theme + QStringLiteral("-analysis.png"));

        // Each expansion toggle is undone before the next one, so each of the three full shots has
        // a single pane expanded.
        ws->_toggleQuestionExpansion();
        shoot(shots, root,
              prefix + QLatin1Char('-') + theme + QStringLiteral("-question-full.png"));
        ws->_toggleQuestionExpansion();
        ws->_toggleAiAnalysisExpansion();
        shoot(shots, root,
              prefix + QLatin1Char('-') + theme + QStringLiteral("-analysis-full.png"));
        ws->_toggleAiAnalysisExpansion();
        ws->_toggleFileContentExpansion();
        shoot(shots, root,
              prefix + QLatin1Char('-') + theme + QStringLiteral("-contents-full.png"));
        ws->_toggleFileContentExpansion();

        // A long answer at the window's minimum size, scrolled to its end.
        longAnswer = true;
        root.resize(800, 600);
        settle(400);
        ws->startAnalyze();
        waitUntil([&] { return !container.read(isGeneratingProvider); });
        settle(200);
        // The first pass keeps the default layout; the second turns on the fullscreen analysis
        // layout before scrolling.
        for (const bool full : {false, true}) {
            if (full)
                ws->_toggleAiAnalysisExpansion();
            settle(200);
            auto *area = qobject_cast<QAbstractScrollArea *>(ws->analysisView());
            // Scrolled to the bar's maximum so the shot shows the end of the answer, where the
            // last heading and paragraph sit.
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            shoot(shots, root,
                  prefix + QLatin1Char('-') + theme
                      + (full ? QStringLiteral("-answer-end-full-800x600.png")
                              : QStringLiteral("-answer-end-800x600.png")));
        }
        // Undoes the fullscreen toggle of the second pass and restores the short answer, so the
        // next theme starts as this one did.
        ws->_toggleAiAnalysisExpansion();
        longAnswer = false;
    }
    return shots.exitCode();
}
