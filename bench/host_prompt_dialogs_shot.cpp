// Starts the real application offscreen with a fresh data folder, saves one prompt of each kind,
// opens the analysis and enhancement dialogs (editor and library views) in the light and dark
// themes and saves each window as a PNG.
//
//   QT_QPA_PLATFORM=offscreen host_prompt_dialogs_shot OUT_DIR [PREFIX]

#include "app_delegate.h"
#include "main_window.h"

#include "my_app.h"
#include "providers/custom_prompt_provider.h"
#include "providers/theme_provider.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/prompts/prompt_dialogs.h"
#include "widgets/scope/provider_scope.h"

#include "shot_support.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace quillmere;
using namespace quillmere::shots;

int main(int argc, char **argv)
{
    // The temporary home is in place before the QApplication exists and lives until main returns,
    // so the application starts on a fresh data folder.
    QTemporaryDir home;
    useTemporaryHome(home);
    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: host_prompt_dialogs_shot OUT_DIR [PREFIX]\n");
        return 2;
    }
    // OUT_DIR is used as given and not created here; without a PREFIX the files start with
    // "prompt-dialogs".
    const QDir out(args.at(1));
    const QString prefix = args.size() > 2 ? args.at(2) : QStringLiteral("prompt-dialogs");

    host::AppDelegate delegate(application);
    host::MainWindow window;
    window.awakeFromNib();
    window.resize(1280, 800);
    window.show();
    settle(1000);
    auto *root = window.findChild<MyApp *>();
    // Without an application root there is no container to add prompts to, so the run ends with
    // status 1 and saves no image.
    if (!root) {
        std::fputs("host_prompt_dialogs_shot: the window shows no application root\n", stderr);
        return 1;
    }
    auto &container = containerOf(root);
    auto &prompts = container.notifier(customPromptsProvider);
    // Each save is awaited with waitFor, so both prompts, one analysis and one improver, are
    // stored before any dialog opens and can appear in the library views.
    QCoro::waitFor(prompts.addPrompt(CustomPrompt::create(
        QStringLiteral("Security review"),
        QStringLiteral("Review the code for security issues.\n\nFile: {fileName}\n{content}"),
        CustomPromptType::analysis)));
    QCoro::waitFor(prompts.addPrompt(CustomPrompt::create(
        QStringLiteral("Sharper question"), QStringLiteral("Rewrite {question} using {analysis}."),
        CustomPromptType::improver)));

    ShotWriter shots;
    // Each shot settles first, then grabs the whole window into OUT_DIR/PREFIX-NAME.png, for
    // example "prompt-dialogs-analysis-dark.png".
    const auto shoot = [&](const QString &name) {
        settle();
        shots.save(window.grab(),
                   out.filePath(prefix + QLatin1Char('-') + name + QStringLiteral(".png")));
    };
    // Dark first, then light; per theme the analysis dialog and then the enhancement dialog are
    // each shot in the editor view and then in the library view, eight images in all.
    for (const auto mode : {ThemeMode::dark, ThemeMode::light}) {
        QCoro::waitFor(container.notifier(themeProvider).setTheme(mode));
        const QString theme =
            mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const bool analysis : {true, false}) {
            ModalDialog *dialog =
                analysis ? showPromptDialog(root, [] {}) : showImproverPromptDialog(root, [] {});
            const QString kind = analysis ? QStringLiteral("analysis") : QStringLiteral("enhance");
            shoot(kind + QLatin1Char('-') + theme);
            buttonIn(dialog, QStringLiteral("Prompt Library"), false)->click();
            shoot(kind + QStringLiteral("-library-") + theme);
            // The dialog is closed with no result and the window settled before the next dialog
            // opens, so one dialog never shows in another's image.
            dialog->done(std::nullopt);
            settle();
        }
    }
    // The exit status comes from the writer that performed every save.
    return shots.exitCode();
}
