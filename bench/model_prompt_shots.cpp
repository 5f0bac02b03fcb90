// Screenshots of the model selection screen (with its edit and delete dialogs), the prompt
// library (empty, idle) and the prompt editor (new and existing prompt of both kinds, with the
// delete dialog), in the dark and the light theme, inside the application root.
//
//   QT_QPA_PLATFORM=offscreen model_prompt_shots OUT_DIR     writes OUT_DIR/<theme>-<view>.png
//   QT_QPA_PLATFORM=offscreen model_prompt_shots OUT_DIR NAME
//       stores a prompt and a custom Gemini model named NAME in the database, reads them back as
//       a start does, and writes OUT_DIR/<theme>-stored-name-{models,library}.png

#include "models/ai_model.h"
#include "my_app.h"
#include "platform/app_directories.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "providers/custom_prompt_provider.h"
#include "providers/prompt_view_state.h"
#include "providers/theme_provider.h"
#include "screens/ai_model_selection_screen.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/code_context_screen_content.h"
#include "screens/create_prompt_screen.h"
#include "screens/prompt_library_screen.h"
#include "services/database.h"
#include "utils/task_errors.h"
#include "widgets/kit/hinted_fields.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/shell/app_shell.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <QCoroTask>

#include "shot_support.h"

#include <cstdio>

using namespace quillmere;
using namespace quillmere::shots;

namespace {

// Returns the first widget of type T below root that is visible, searching the whole subtree in
// findChildren order, or nullptr when none of them is visible.
template<typename T>
T *visible(QWidget *root)
{
    for (auto *w : root->findChildren<T *>()) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

/// Shots of the model screen and the library with a prompt and a custom model named `name`,
/// both stored in the database before the window reads them.
int storedNameShots(const QDir &out, const QString &name)
{
    // One writer collects every save made in both themes, so the exit code at the end covers all
    // of them.
    ShotWriter shots;
    AppDatabasePtr db = AppDatabase::instance();
    // The prompt is stored before any window exists, so the window finds it in the database the
    // way it would on a start; waitFor blocks until the store finishes.
    QCoro::waitFor(db->createPrompt(*CustomPrompt::create(
        name, QStringLiteral("Summarise {file_contents}"), CustomPromptType::analysis)));
    // The custom model is written with plain SQL; model_code, context_window and both timestamps
    // are fixed values, and only the name varies.
    QCoro::waitFor(db->run([name](QSqlDatabase &c) {
        QSqlQuery q(c);
        q.prepare(QStringLiteral(
            "INSERT INTO custom_models (name, description, model_code, context_window, "
            "is_experimental, created_at, updated_at) VALUES (?, ?, 'gemini-custom', 1000000, 0, "
            "0, 0)"));
        // The two bindings fill the two question marks in order, so NAME becomes both the name and
        // the description.
        q.addBindValue(name);
        q.addBindValue(name);
        // The lambda hands back whether the insert ran, wrapped in a QVariant; the result of
        // waitFor is not looked at.
        return QVariant(q.exec());
    }));
    // Each theme gets a fresh container and window, so nothing read in the dark pass carries into
    // the light one except the database rows.
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        const QString theme =
            mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        // No model list is passed here, unlike main, which passes the built-in list plus one
        // custom model.
        state::Container container(windowOverrides(mode, std::nullopt));
        MyApp root(container);
        root.resize(1280, 800);
        root.show();
        // A longer settle after the first show than the one each shot does.
        settle(600);
        // Each shot settles, then grabs the whole window; the file name is theme, "-stored-name-"
        // and the view, e.g. dark-stored-name-models.png.
        const auto shoot = [&](const QString &view) {
            settle();
            shots.save(root.grab(), out.filePath(theme + QStringLiteral("-stored-name-") + view
                                                 + QStringLiteral(".png")));
        };
        AppShellNavigationExtension::navigateTo(&root, AIModelSelectionScreen::create());
        settle();
        // The screen is scrolled to its end before the models shot; if no widget of that name is
        // found, the shot shows the screen as it opened.
        if (auto *screen = root.findChild<QWidget *>(QStringLiteral("AIModelSelectionScreen"))) {
            auto *scroll = visible<QScrollArea>(screen);
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
        shoot(QStringLiteral("models"));
        AppShellNavigationExtension::navigateTo(&root, PromptLibraryScreen::create());
        shoot(QStringLiteral("library"));
        // Only when the stored prompt came back through the provider does the editor open on it
        // for a third, library-editing shot.
        const CustomPromptList prompts = container.read(customPromptsProvider);
        if (!prompts.isEmpty()) {
            container.set(currentPromptViewStateProvider,
                          PromptViewState::editing(prompts.first()));
            shoot(QStringLiteral("library-editing"));
        }
    }
    return shots.exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    // The temporary home lives until main returns and is set up before the application object is
    // made.
    QTemporaryDir home;
    useTemporaryHome(home);
    QApplication app(argc, argv);
    // A wrong argument count exits with 2 before anything is drawn.
    if (argc != 2 && argc != 3) {
        std::fputs("usage: model_prompt_shots OUT_DIR [NAME]\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    registerTemporaryPlatform(home);
    // With a NAME the run makes only the stored-name shots and skips everything below.
    if (argc == 3)
        return storedNameShots(out, QString::fromLocal8Bit(argv[2]));

    QList<AIModelPtr> models = makeBuiltInModels();
    // The long name shows how the model rows and dialogs cut a name.
    const auto custom = std::make_shared<const AIModel>(AIModel{
        QStringLiteral("My Gemini experiment with a rather long name"),
        QStringLiteral("A tuned Gemini for code reviews"), AIBrand::google,
        QStringLiteral("gemini-2.0-flash-exp"), 1048576, QStringLiteral("EXPERIMENTAL"), 7});
    models.append(custom);
    // Lives outside the theme loop: prompts are added in the dark pass only, and the light pass
    // finds them again through its own, new container.
    bool promptsAdded = false;
    ShotWriter shots;

    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        const QString theme =
            mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        state::Container container(windowOverrides(mode, models));
        MyApp root(container);
        root.resize(1280, 800);
        root.show();
        settle(600);
        const auto shoot = [&](const QString &name) {
            settle();
            shots.save(root.grab(),
                       out.filePath(theme + QLatin1Char('-') + name + QStringLiteral(".png")));
        };

        // Model selection: the top, the custom row at the bottom, and its two dialogs.
        AppShellNavigationExtension::navigateTo(&root, AIModelSelectionScreen::create());
        // Lets the screen lay out before the selection is set and the first shot is taken.
        settle();
        // The gpt-4o row is the selected one.
        container.set(selectedModelProvider, models.at(4));
        shoot(QStringLiteral("models-top"));
        // Every model shot and dialog below is skipped when the screen widget is not found.
        if (auto *screen = root.findChild<QWidget *>(QStringLiteral("AIModelSelectionScreen"))) {
            auto *scroll = visible<QScrollArea>(screen);
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            shoot(QStringLiteral("models-bottom"));
            showEditCustomModelDialog(screen, custom);
            shoot(QStringLiteral("model-edit"));
            // Every line edit in the topmost dialog is cleared before Save is clicked, so the next
            // shot shows the dialog with its empty-field errors.
            if (auto *save = buttonIn(&root, QStringLiteral("Save Changes"))) {
                for (auto *line : ModalDialog::top(&root)->findChildren<QLineEdit *>())
                    line->clear();
                save->click();
                shoot(QStringLiteral("model-edit-errors"));
            }
            // Closing the edit dialog with no result first makes ModalDialog::top return the
            // delete dialog opened next.
            ModalDialog::top(&root)->done(std::nullopt);
            showDeleteCustomModelDialog(screen, custom);
            shoot(QStringLiteral("model-delete"));
            ModalDialog::top(&root)->done(std::nullopt);
        }

        // The prompt library: empty (first run only), then with prompts.
        AppShellNavigationExtension::navigateTo(&root, PromptLibraryScreen::create());
        settle();
        // The notifier is taken again in each pass because each pass has its own container.
        auto &prompts = container.notifier(customPromptsProvider);
        // Only the first pass shows the library before any prompt exists; the two prompts added
        // below are one of each kind.
        if (!promptsAdded) {
            shoot(QStringLiteral("library-empty"));
            startDetached(prompts.addPrompt(CustomPrompt::create(
                              QStringLiteral("Security review of every file in the project"),
                              QStringLiteral("Review the code for security issues.\nList each "
                                             "finding with its file and line.\n\n{content}"),
                              CustomPromptType::analysis)),
                          QStringLiteral("adding prompt"));
            startDetached(prompts.addPrompt(CustomPrompt::create(
                              QStringLiteral("Sharper question"),
                              QStringLiteral("Rewrite {question} using {analysis}."),
                              CustomPromptType::improver)),
                          QStringLiteral("adding prompt"));
            promptsAdded = true;
        }
        // The adds run detached, so this polls every 50 ms until both prompts are listed, for at
        // most 10 seconds; on timeout the shot is taken with whatever the list holds.
        QElapsedTimer wait;
        wait.start();
        while (container.read(customPromptsProvider).size() < 2 && wait.elapsed() < 10000)
            settle(50);
        shoot(QStringLiteral("library-idle"));
        container.set(currentPromptViewStateProvider, PromptViewState::creating());
        shoot(QStringLiteral("editor-new-analysis"));
        if (auto *editor = visible<CreatePromptScreen>(&root)) {
            // Index 1 of the type menu is the one this run names as the improver shot.
            editor->typeMenu()->setCurrentIndex(1);
            shoot(QStringLiteral("editor-new-improver"));
            // The name field is still empty here, so clicking Create yields the name error shown
            // in the next shot.
            buttonIn(editor, QStringLiteral("Create Prompt"))->click();
            shoot(QStringLiteral("editor-new-name-error"));
        }
        const CustomPromptList list = container.read(customPromptsProvider);
        // One shot per listed prompt, named by its kind; a later prompt of the same kind
        // overwrites the earlier shot's file.
        for (const CustomPromptPtr &prompt : list) {
            container.set(currentPromptViewStateProvider, PromptViewState::editing(prompt));
            const QString kind = prompt->type == CustomPromptType::improver
                                     ? QStringLiteral("improver")
                                     : QStringLiteral("analysis");
            shoot(QStringLiteral("editor-edit-") + kind);
        }
        // The editor now shows the last prompt from the loop above, and that prompt is the one the
        // Delete dialog refers to.
        if (auto *editor = visible<CreatePromptScreen>(&root)) {
            editor->templateField()->setFocus();
            shoot(QStringLiteral("editor-edit-focused"));
            buttonIn(editor, QStringLiteral("Delete"))->click();
            shoot(QStringLiteral("prompt-delete"));
            // The delete dialog is closed with no result.
            ModalDialog::top(&root)->done(std::nullopt);
            settle();
        }
        // A narrow pane: the chips wrap and the names are cut.
        root.resize(820, 640);
        settle();
        shoot(QStringLiteral("editor-narrow"));
        // Leaves the editor idle before the container and window of this pass are destroyed.
        container.set(currentPromptViewStateProvider, PromptViewState::idle());
    }
    return shots.exitCode();
}
