// The model selection screen and the prompt library inside the running window: opened through
// the shell's navigation, left the same way, in both themes. With QUILLMERE_SNAPSHOT_DIR set,
// each screen is also saved as a PNG for looking at.

#include "my_app.h"
#include "providers/ai_provider.h"
#include "providers/custom_prompt_provider.h"
#include "providers/prompt_view_state.h"
#include "providers/theme_provider.h"
#include "screens/ai_model_selection_screen.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/code_context_screen_content.h"
#include "screens/create_prompt_screen.h"
#include "screens/prompt_library_screen.h"
#include "services/database.h"
#include "widgets/scope/current_theme.h"
#include "widgets/shell/app_shell.h"

#include "support/app_window_fixture.h"
#include "support/await.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace quillmere;

class ModelAndPromptScreensTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::AppWindowFixture> m_app;
    // Taken from the fixture in each init and used only while m_app holds the window.
    MyApp *m_root = nullptr;

    state::Container &c() { return m_root->container(); }
    AppShell *shell() { return m_root->findChild<AppShell *>(); }
    QWidget *pane() { return shell()->rightPane(); }

    void snapshot(const QString &name) { m_app->snapshot(name); }

    void navigate(const ContentScreenPtr &screen)
    {
        AppShellNavigationExtension::navigateTo(m_root, screen);
        // Polls until the pane's object name equals the screen's type name, since the pane may
        // change only after events run.
        QTRY_VERIFY(pane() && pane()->objectName() == screen->typeName());
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addRow("light") << u"ThemeMode.light"_s;
        QTest::addRow("dark") << u"ThemeMode.dark"_s;
    }
    void init()
    {
        QFETCH_GLOBAL(QString, mode);
        // Each test gets a fresh window fixture in the current global row's theme, shown at 1200
        // by 800.
        m_app = std::make_unique<test::AppWindowFixture>(mode, 0xFF3B82F6);
        m_app->start(QSize(1200, 800));
        m_root = m_app->root();
        QVERIFY(m_root);
    }
    void cleanup() { m_app.reset(); }

    void modelScreen_fromShell_tapSelectsAndReturns()
    {
        QFETCH_GLOBAL(QString, mode);
        // The custom models are read when first needed; once read, the list keeps its records.
        c().read(aiModelsProvider);
        // Waits for the database read so the list holds its custom records before the screen is
        // built. The short wait after it lets the provider's update arrive.
        test::await(AppDatabase::instance()->getAllCustomModels());
        QTest::qWait(20);
        navigate(AIModelSelectionScreen::create());
        QTRY_VERIFY(!pane()->findChildren<AIModelRow *>().isEmpty());
        QTest::qWait(50);
        snapshot(u"h8-model-screen-%1.png"_s.arg(mode.section(u'.', 1)));
        // Returns the visible row with that model code, or null, so the QTRY below polls until the
        // row appears.
        const auto visibleRow = [this](const QString &code) -> AIModelRow * {
            for (auto *r : pane()->findChildren<AIModelRow *>()) {
                if (r->isVisible() && r->model()->modelCode == code)
                    return r;
            }
            return nullptr;
        };
        QTRY_VERIFY(visibleRow(u"claude-3-7-sonnet@20250219"_s));
        AIModelRow *row = visibleRow(u"claude-3-7-sonnet@20250219"_s);
        // A left click at (10, 10), inside the row.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
        // The click must go back to the workspace, set the selected model at once, and set the
        // model in use soon after.
        QTRY_COMPARE(pane()->objectName(), u"CodeContextScreenContent"_s);
        QCOMPARE(c().read(selectedModelProvider)->modelCode, u"claude-3-7-sonnet@20250219"_s);
        QTRY_COMPARE(c().read(currentModelProvider), u"claude-3-7-sonnet@20250219"_s);
        snapshot(u"h8-model-missing-key-%1.png"_s.arg(mode.section(u'.', 1)));

        // Coming back, the chosen row is the highlighted one.
        navigate(AIModelSelectionScreen::create());
        // Collects the codes of visible selected rows. Comparing with a one-item list requires
        // exactly one highlighted row.
        const auto highlighted = [this] {
            QStringList codes;
            for (auto *r : pane()->findChildren<AIModelRow *>()) {
                if (r->isSelected() && r->isVisible())
                    codes.append(r->model()->modelCode);
            }
            return codes;
        };
        QTRY_COMPARE(highlighted(), QStringList{u"claude-3-7-sonnet@20250219"_s});
        // The check is repeated after a short wait, so a highlight that shifts after first
        // settling still fails.
        QTest::qWait(20);
        QCOMPARE(highlighted(), QStringList{u"claude-3-7-sonnet@20250219"_s});
        QCOMPARE(c().read(selectedModelProvider)->modelCode, u"claude-3-7-sonnet@20250219"_s);
    }

    void promptLibrary_fromShell_createThenBack()
    {
        QFETCH_GLOBAL(QString, mode);
        const QString suffix = mode.section(u'.', 1);
        // Two prompts are stored first, so the newly created one makes the count 3.
        test::await(
            c().notifier(customPromptsProvider)
                .addPrompt(CustomPrompt::create(u"Code review"_s, u"Review {file_contents}"_s,
                                                CustomPromptType::analysis)));
        test::await(
            c().notifier(customPromptsProvider)
                .addPrompt(CustomPrompt::create(u"Sharper question"_s, u"Improve: {question}"_s,
                                                CustomPromptType::improver)));
        navigate(PromptLibraryScreen::create());
        snapshot(u"h8-prompt-library-idle-%1.png"_s.arg(suffix));

        test::button(pane(), u"Create Prompt"_s)->click();
        CreatePromptScreen *editor = nullptr;
        QTRY_VERIFY((editor = pane()->findChild<CreatePromptScreen *>()));
        editor->typeMenu()->setCurrentIndex(1);
        editor->nameField()->setText(u"Follow-up"_s);
        editor->templateField()->setPlainText(u"Rewrite "_s);
        // The placeholder button adds "{question}" to the template. The test expects "Rewrite " to
        // become "Rewrite {question}", checked at the end of the list below.
        test::button(editor, u"{question}"_s)->click();
        snapshot(u"h8-prompt-editor-new-%1.png"_s.arg(suffix));
        test::button(editor, u"Create Prompt"_s)->click();
        // After saving, the view state switches to editing, and the editor must hold the saved
        // prompt, with prompt() non-null.
        QTRY_VERIFY(c().read(currentPromptViewStateProvider).isEditing());
        QTRY_COMPARE(c().read(customPromptsProvider).size(), 3);
        QCOMPARE(c().read(customPromptsProvider).constLast()->prompt, u"Rewrite {question}"_s);
        QTRY_VERIFY(pane()->findChild<CreatePromptScreen *>()
                    && pane()->findChild<CreatePromptScreen *>()->prompt());
        snapshot(u"h8-prompt-editor-saved-%1.png"_s.arg(suffix));

        QToolButton *back = nullptr;
        // If several tool buttons are named Back, the last one found is clicked.
        for (auto *b : pane()->findChildren<QToolButton *>()) {
            if (b->accessibleName() == u"Back"_s)
                back = b;
        }
        QVERIFY(back);
        back->click();
        QTRY_COMPARE(pane()->objectName(), u"CodeContextScreenContent"_s);
        // The view state outlives the library: the saved prompt is open again on return.
        navigate(PromptLibraryScreen::create());
        QTRY_VERIFY(pane()->findChild<CreatePromptScreen *>());
        // The reopened editor shows the name typed before leaving.
        QCOMPARE(pane()->findChild<CreatePromptScreen *>()->nameField()->text(), u"Follow-up"_s);
    }
};

QTEST_MAIN(ModelAndPromptScreensTest)
#include "model_and_prompt_screens_test.moc"
