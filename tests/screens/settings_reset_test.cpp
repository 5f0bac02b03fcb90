// The system reset over the whole root, a real database file and a filled preference store.

#include "main_startup.h"
#include "models/custom_prompt.h"
#include "my_app.h"
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "providers/custom_prompt_provider.h"
#include "providers/workspace_content_provider.h"
#include "screens/code_context_screen_content.h"
#include "screens/settings_screen.h"
#include "widgets/scope/current_theme.h"

#include "support/await.h"
#include "support/settings_fixture.h"
#include "support/widget_lookup.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillmere;

namespace {

// Runs one raw SQL statement on the app database's connection and blocks until it finishes. A
// failing statement only logs its error text. The lambda still returns true either way, so callers
// confirm the effect by counting rows afterwards.
void exec(const QString &sql)
{
    const bool ok = test::await(AppDatabase::instance()->run([sql](QSqlDatabase &c) {
                        QSqlQuery q(c);
                        if (!q.exec(sql))
                            qWarning() << q.lastError().text();
                        return QVariant(true);
                    })).toBool();
    QVERIFY(ok);
}

// Returns the row count of the named table by blocking on the database's run(). It yields -1 when
// the query produces no row, for example when the table does not exist. The name is pasted into
// the SQL, so only table names written in this file are passed.
int count(const QString &table)
{
    return test::await(AppDatabase::instance()->run([table](QSqlDatabase &c) {
               QSqlQuery q(c);
               q.exec(u"SELECT COUNT(*) FROM "_s + table);
               return q.next() ? q.value(0) : QVariant(-1);
           }))
        .toInt();
}

/// The whole root (MyApp) in a window, its pane showing the settings screen.
struct ResetFixture
{
    // Order matters here. The database singleton and key protection are reset first, so each test
    // starts from a new database. The in-memory credential store is registered before fill()
    // writes any key. The data is filled before the container and MyApp exist, so the app starts
    // against populated storage.
    ResetFixture()
    {
        AppDatabase::resetInstanceForTesting();
        resetKeyProtectionForTesting();
        platform::registry().add<platform::CredentialStore>(
            u"keychain"_s, std::make_shared<test::MemoryCredentialStore>());
        fill();
        // Starts the pane on the settings screen with a light theme and red accent. The reset
        // tests can then see both change to the dark mode and 0xFF60A5FA accent that a reset
        // produces.
        container = std::make_unique<state::Container>(withScreenRoutes({
            currentContentProvider.overrideWithValue(SettingsScreen::create()),
            themeProvider.overrideWith(
                [](state::Ref &) { return std::make_shared<ThemeModeNotifier>(ThemeMode::light); }),
            accentColorProvider.overrideWith([](state::Ref &) {
                return std::make_shared<AccentColorNotifier>(QColor::fromRgba(kAccentRed));
            }),
        }));
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // MyApp is parented to the window, so Qt deletes it along with the window. It keeps a
        // reference to the container.
        root = new MyApp(*container, window.get());
        layout->addWidget(root);
        window->resize(1100, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Waits until startup has loaded the stored Gemini key into its provider. Later checks
        // then do not race with that first load.
        QTRY_COMPARE(c().read(geminiApiKeyProvider), std::optional<QString>(u"sk-g"_s));
        // A QPointer, so it turns null once the first shell is destroyed. The restart tests use
        // that to detect a new shell.
        firstHome = root->home();
        // Opens the System tab, where the reset row lives. This tab selection is also what the
        // first test later finds kept in the provider.
        screen()->findChild<QPushButton *>(u"settingsTab_System"_s)->click();
    }
    ~ResetFixture()
    {
        // The window, and with it MyApp, goes before the container that MyApp references. The
        // database is then reset so the next test's fixture starts clean.
        window.reset();
        container.reset();
        AppDatabase::resetInstanceForTesting();
    }

    void fill()
    {
        // Writes straight into the fake preference map. Two of these keys are expected to survive
        // a reset with new values, and the other two are expected to vanish.
        auto &prefs = platform.preferences().m_values;
        prefs[u"theme_mode"_s] = u"ThemeMode.light"_s;
        prefs[u"accent_color"_s] = qint64(kAccentRed);
        prefs[u"last_project_path"_s] = u"/tmp/project"_s;
        prefs[u"window_width"_s] = 900.0;
        test::await(AppDatabase::instance()->createPrompt(
            CustomPrompt(u"Mine"_s, u"Look at {file_contents}"_s, CustomPromptType::analysis)));
        test::await(AppDatabase::instance()->createPrompt(
            CustomPrompt(u"Better"_s, u"{question}"_s, CustomPromptType::improver)));
        // Adds one custom model, then two conversations with ids 5 and 6, each with one message.
        // The reset test expects every one of these rows to be gone.
        exec(u"INSERT INTO custom_models (name, description, model_code, context_window, "
             "is_experimental, created_at, updated_at) VALUES ('M', 'd', 'gemini-x', 1000, 1, "
             "100, 100)"_s);
        exec(u"INSERT INTO chat_conversations (id, title, model_code, created_at, updated_at) "
             "VALUES (5, 't', 'm', 1, 1), (6, 'u', 'm', 2, 2)"_s);
        exec(u"INSERT INTO chat_messages (conversation_id, role, content, timestamp) VALUES "
             "(5, 'user', 'a', 1), (6, 'model', 'b', 2)"_s);
        // Stores two API keys, so the api_keys table holds 2 rows. The cancel test compares
        // against that count.
        test::await(AppDatabase::instance()->setApiKey(u"gemini"_s, u"sk-g"_s));
        test::await(AppDatabase::instance()->setApiKey(u"xai"_s, u"sk-x"_s));
    }

    state::Container &c() { return *container; }
    // Returns null while no shell exists, which can happen between the old and new shell during a
    // restart.
    QWidget *screen() const { return root->home() ? root->home()->rightPane() : nullptr; }
    ModalDialog *top() const { return ModalDialog::top(root); }
    QString message() const
    {
        auto *bar = MessageBar::current(root);
        return bar ? bar->text() : QString();
    }
    // More than one widget may carry the name resetAppRow. The loop keeps the last one that is
    // visible within the window, then fails unless clicking it opens a modal dialog.
    void startReset()
    {
        QPushButton *row = nullptr;
        for (auto *b : screen()->findChildren<QPushButton *>(u"resetAppRow"_s)) {
            if (b->isVisibleTo(window.get()))
                row = b;
        }
        QVERIFY(row);
        row->click();
        QVERIFY(top());
    }

    test::FakePlatform platform;
    std::unique_ptr<state::Container> container;
    std::unique_ptr<QWidget> window;
    MyApp *root = nullptr;
    QPointer<AppShell> firstHome;
};
} // namespace

class SettingsResetTest : public QObject
{
    Q_OBJECT
private slots:
    // From the workspace, the left pane's settings button must be enabled. Clicking it must switch
    // the content to the settings screen and raise the cancel flag.
    void fileTreeSettingsButton_rootSuppliesScreen_enabledAndOpensIt()
    {
        ResetFixture f;
        AppShellNavigationExtension::navigateTo(f.screen(), CodeContextScreenContent::create());
        auto *button =
            f.root->home()->leftPane()->findChild<QAbstractButton *>(u"settingsButton"_s);
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        // The workspace lowers the flag as it reacts, so the raise itself is what is checked.
        bool raised = false;
        auto sub = f.c().listen(shouldCancelOperationsProvider,
                                [&raised](bool, bool next) { raised = raised || next; });
        button->click();
        QCOMPARE(f.c().read(currentContentProvider), SettingsScreen::create());
        QVERIFY(raised);
        // Opens on the tab chosen last.
        QTRY_COMPARE(f.screen()->objectName(), u"SettingsScreen"_s);
        // The fixture clicked System in this same container, so the provider still holds that tab.
        QCOMPARE(f.c().read(selectedSettingsTabProvider), SettingsTab::system);
    }

    void confirmation_texts_tenLinesAndButtons()
    {
        ResetFixture f;
        f.startReset();
        auto *card = f.top()->content();
        QCOMPARE(card->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"Reset All Settings?"_s);
        // Splitting on newlines gives ten entries: the intro line, a blank line, six bullets,
        // another blank line, and the closing question.
        QCOMPARE(card->findChild<QLabel *>(u"resetConfirmationText"_s)->text().split(u'\n'),
                 QStringList({u"This will reset all app settings to default values including:"_s,
                              QString(), u"• All API keys"_s, u"• Theme preferences"_s,
                              u"• Recent project history"_s, u"• Saved conversations"_s,
                              u"• Custom prompts"_s, u"• Custom models"_s, QString(),
                              u"The app will automatically restart. This action cannot be "
                              "undone. Continue?"_s}));
        QVERIFY(test::button(f.top(), u"Cancel"_s));
        QVERIFY(test::button(f.top(), u"Reset"_s));
        // Dismisses the dialog so the fixture tears down with no modal open.
        test::button(f.top(), u"Cancel"_s)->click();
    }

    void confirmation_notYes_nothingChanged_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("cancel") << u"Cancel"_s;
        // "barrier" is not a button label. The test routes it to a mouse click near the dialog's
        // top-left corner instead of a button press.
        QTest::addRow("click beside") << u"barrier"_s;
    }
    void confirmation_notYes_nothingChanged()
    {
        QFETCH(QString, how);
        ResetFixture f;
        f.startReset();
        if (how == "barrier"_L1)
            QTest::mouseClick(f.top(), Qt::LeftButton, {}, QPoint(3, 3));
        else
            test::button(f.top(), how)->click();
        QTRY_VERIFY(!f.top());
        // Gives any late work started by the dismissal 50 ms to show up before the counts are
        // read.
        QTest::qWait(50);
        // These are the counts fill() wrote: 2 prompts and 2 keys.
        QCOMPARE(count(u"custom_prompts"_s), 2);
        QCOMPARE(count(u"api_keys"_s), 2);
        QVERIFY(f.platform.preferences().m_values.contains(u"window_width"_s));
        QCOMPARE(f.c().read(themeProvider), ThemeMode::light);
        QCOMPARE(f.c().read(geminiApiKeyProvider), std::optional<QString>(u"sk-g"_s));
    }

    void reset_confirmed_firstStartStateAndFreshShell()
    {
        ResetFixture f;
        // Waits for both filled prompts to load into the provider, so promptsBefore holds the full
        // list.
        QTRY_COMPARE(f.c().read(customPromptsProvider).size(), 2);
        const auto promptsBefore = f.c().read(customPromptsProvider);
        f.startReset();
        test::button(f.top(), u"Reset"_s)->click();
        QTRY_COMPARE(f.message(), u"App reset complete. The app will now restart."_s);
        // A 3000 ms duration with no background colour marks a normal message. The error case
        // instead uses 4000 ms and the theme's error colour.
        QCOMPARE(MessageBar::current(f.root)->options().durationMs, 3000);
        QVERIFY(!MessageBar::current(f.root)->options().backgroundColor.isValid());
        // The restart: the old shell goes, a fresh one shows the workspace.
        QTRY_VERIFY_WITH_TIMEOUT(!f.firstHome, 10000);
        QTRY_VERIFY(f.root->home());
        QCOMPARE(f.c().read(currentContentProvider), CodeContextScreenContent::create());
        QTRY_COMPARE(f.root->home()->rightPane()->objectName(), u"CodeContextScreenContent"_s);

        for (const QString &table : {u"chat_conversations"_s, u"chat_messages"_s,
                                     u"custom_prompts"_s, u"custom_models"_s, u"api_keys"_s})
            QCOMPARE(count(table), 0);
        // After the reset only two keys remain, both rewritten: theme_mode becomes
        // "ThemeMode.dark" and accent_color becomes 0xFF60A5FA. window_width and last_project_path
        // are removed.
        QStringList keys = f.platform.preferences().m_values.keys();
        keys.sort();
        QCOMPARE(keys, QStringList({u"accent_color"_s, u"theme_mode"_s}));
        QCOMPARE(f.platform.preferences().m_values.value(u"theme_mode"_s).toString(),
                 u"ThemeMode.dark"_s);
        QCOMPARE(f.platform.preferences().m_values.value(u"accent_color"_s).toLongLong(),
                 qint64(0xFF60A5FA));
        // Every brand listed by aiBrands() must now read no key.
        for (const AIBrandInfo &info : aiBrands())
            QCOMPARE(f.c().read(apiKeyProviderOf(info.brand)), std::nullopt);
        QCOMPARE(f.c().read(themeProvider), ThemeMode::dark);
        QCOMPARE(f.c().read(accentColorProvider).rgba(), QRgb(0xFF60A5FA));
        // Shared state lives on: the tab, and the prompt list until the next start.
        QCOMPARE(f.c().read(selectedSettingsTabProvider), SettingsTab::system);
        // The prompt provider still holds the two old prompts, even though the table is empty.
        QCOMPARE(f.c().read(customPromptsProvider), promptsBefore);
    }

    // The completion message stays readable above the fresh shell for its whole 3 seconds.
    void reset_restart_messageAboveFreshShellUntilItEnds()
    {
        ResetFixture f;
        f.startReset();
        test::button(f.top(), u"Reset"_s)->click();
        QTRY_COMPARE(f.message(), u"App reset complete. The app will now restart."_s);
        QPointer<MessageBar> bar = MessageBar::current(f.root);
        bool freshShellShown = false;
        while (bar && bar->isVisible()) {
            QWidget *under = f.root->childAt(bar->mapTo(f.root, bar->rect().center()));
            QVERIFY2(under == bar || bar->isAncestorOf(under),
                     under ? under->metaObject()->className() : "nothing");
            freshShellShown = freshShellShown
                              || (f.root->home() && f.root->home() != f.firstHome.data()
                                  && f.root->home()->isVisible());
            QTest::qWait(50);
        }
        QVERIFY(freshShellShown);
    }

    // The user leaves settings while the reset runs. The data steps still finish, with the dark
    // theme and zero keys, but neither a message nor a restart follows.
    void reset_leaveDuringWait_stepsCompleteNoMessageNoRestart()
    {
        ResetFixture f;
        f.startReset();
        test::button(f.top(), u"Reset"_s)->click();
        QTRY_VERIFY(!f.top());
        AppShellNavigationExtension::navigateTo(f.screen(), CodeContextScreenContent::create());
        QTRY_COMPARE(f.c().read(themeProvider), ThemeMode::dark);
        QTRY_COMPARE(count(u"api_keys"_s), 0);
        // Waits 3 seconds so any pending message or restart would have had time to appear.
        QTest::qWait(3000);
        QVERIFY(f.message().isEmpty());
        QCOMPARE(f.root->home(), f.firstHome.data());
        QCOMPARE(f.c().read(currentContentProvider), CodeContextScreenContent::create());
    }

    void reset_databaseRefusesDelete_errorMessageNothingRolledBack()
    {
        ResetFixture f;
        // The trigger aborts every delete on custom_prompts with the text "refused by test". The
        // error message must carry that text through.
        exec(u"CREATE TRIGGER refuse_prompt_delete BEFORE DELETE ON custom_prompts "
             "BEGIN SELECT RAISE(ABORT, 'refused by test'); END"_s);
        f.startReset();
        test::button(f.top(), u"Reset"_s)->click();
        QTRY_VERIFY(f.message().startsWith(u"Error resetting app: "_s));
        QVERIFY2(f.message().contains(u"refused by test"_s), qPrintable(f.message()));
        auto *bar = MessageBar::current(f.root);
        // A 4000 ms duration and the theme's error colour mark this message as an error.
        QCOMPARE(bar->options().durationMs, 4000);
        QCOMPARE(bar->backgroundColor(), currentTheme(f.root)->colorScheme.error);
        // Done before the failure stays done; what follows it did not run.
        QVERIFY(f.platform.preferences().m_values.isEmpty());
        QCOMPARE(count(u"chat_conversations"_s), 0);
        QCOMPARE(count(u"custom_prompts"_s), 2);
        QCOMPARE(count(u"custom_models"_s), 1);
        QCOMPARE(f.c().read(themeProvider), ThemeMode::light);
        // Waits 2 seconds to show that a failed reset does not restart the app.
        QTest::qWait(2000);
        QCOMPARE(f.root->home(), f.firstHome.data());
    }
};

// QTEST_MAIN builds the application and runs each private slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SettingsResetTest)
#include "settings_reset_test.moc"
