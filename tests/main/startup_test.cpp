/*
 * Tests the start-up routine `quillmere::main()` and `readStartupValues()` against fake platform
 * services. They check the recorded order of window manager, updater, title bar and console calls,
 * and the initial values in the root container's providers. Each init registers fresh fakes and a
 * console sink that appends to the fake window log, so a single list holds both platform calls and
 * console output; cleanup deletes the root widget and resets the database singleton. Two local
 * fakes replace single services: a preference store whose every read and write throws, and a
 * window manager whose show waits on a Gate until the test releases it.
 */
#include "main.h"
#include "main_startup.h"

#include "models/ai_model.h"
#include "my_app.h"
#include "platform/credential_store.h"
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "providers/theme_provider.h"
#include "screens/code_context_screen_content.h"
#include "screens/settings_screen.h"
#include "services/database.h"
#include "utils/console.h"
#include "widgets/scope/current_theme.h"
#include "widgets/shell/app_shell.h"
#include "widgets/shell/routes.h"

#include "support/fake_credential_stores.h"
#include "support/fake_finder_resolver.h"
#include "support/fake_platform.h"
#include "support/fake_window_platform.h"

#include <QCoroTask>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <coroutine>
#include <utility>
#include <vector>

using namespace quillmere;

namespace {
/// Preferences whose reads fail, as a corrupt store would.
class BrokenPreferenceStore final : public platform::PreferenceStore
{
public:
    // Being [[noreturn]] lets the non-void overrides below end without a return; every override
    // except keys throws, which drives start-up into its error paths for the theme, the accent and
    // the window state.
    [[noreturn]] static void fail() { throw std::runtime_error("store unreadable"); }
    std::optional<QString> getString(const QString &) const override { fail(); }
    std::optional<qint64> getInt(const QString &) const override { fail(); }
    std::optional<bool> getBool(const QString &) const override { fail(); }
    std::optional<double> getDouble(const QString &) const override { fail(); }
    void setString(const QString &, const QString &) override { fail(); }
    void setInt(const QString &, qint64) override { fail(); }
    void setBool(const QString &, bool) override { fail(); }
    void setDouble(const QString &, double) override { fail(); }
    void remove(const QString &) override { fail(); }
    void clear() override { fail(); }
    // keys alone returns an empty list instead of throwing.
    QStringList keys() const override { return {}; }
};

/// Opens once; coroutines waiting on it resume then.
struct Gate
{
    // Handles of coroutines suspended in GateWait, resumed in insertion order by release.
    std::vector<std::coroutine_handle<>> waiting;
    // Once true, later awaits on the gate complete without suspending.
    bool open = false;
    void release()
    {
        // Set before resuming, so a resumed coroutine that awaits this gate again passes straight
        // through instead of re-queuing.
        open = true;
        // std::exchange moves the list out and leaves the member empty before any handle runs, so
        // each stored handle is resumed exactly once and the loop never iterates a vector that a
        // resumed coroutine could change.
        for (auto h : std::exchange(waiting, {}))
            h.resume();
    }
};

// Awaitable for a Gate: await_ready skips suspension when the gate is already open; otherwise
// await_suspend stores the handle for release to resume, and await_resume yields nothing.
struct GateWait
{
    Gate *gate;
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> h) { gate->waiting.push_back(h); }
    void await_resume() const noexcept {}
};

/// The fake window manager, except that showing the window waits for a gate, as a real window
/// system can take its time.
class SlowShowWindowManager final : public platform::WindowManager
{
public:
    // Shares the fake window manager, so every forwarded call is logged in the same log as an
    // unwrapped one; the gate is held by reference and must outlive any pending show.
    SlowShowWindowManager(std::shared_ptr<test::FakeWindowManager> inner, Gate &gate)
        : m_inner(std::move(inner))
        , m_gate(gate)
    {}
    // Suspends until the gate is released and only then forwards, so "wm.show" is logged only
    // after release.
    QCoro::Task<> show() override
    {
        GateWait wait{&m_gate};
        co_await wait;
        co_await m_inner->show();
    }
    // Every method except show forwards to the inner fake unchanged.
    QCoro::Task<> ensureInitialized() override { return m_inner->ensureInitialized(); }
    QCoro::Task<> waitUntilReady() override { return m_inner->waitUntilReady(); }
    QCoro::Task<> setTitleBarStyle(platform::TitleBarStyle s, bool b) override
    {
        return m_inner->setTitleBarStyle(s, b);
    }
    QCoro::Task<bool> isFullScreen() override { return m_inner->isFullScreen(); }
    QCoro::Task<> setFullScreen(bool f) override { return m_inner->setFullScreen(f); }
    QCoro::Task<bool> isMaximized() override { return m_inner->isMaximized(); }
    QCoro::Task<> maximize() override { return m_inner->maximize(); }
    QCoro::Task<> unmaximize() override { return m_inner->unmaximize(); }
    QCoro::Task<bool> isMinimized() override { return m_inner->isMinimized(); }
    QCoro::Task<> restore() override { return m_inner->restore(); }
    QCoro::Task<> setSize(QSizeF s, bool a) override { return m_inner->setSize(s, a); }
    QCoro::Task<> center() override { return m_inner->center(); }
    QCoro::Task<> setMinimumSize(QSizeF s) override { return m_inner->setMinimumSize(s); }
    QCoro::Task<> setBackgroundColor(QColor c) override { return m_inner->setBackgroundColor(c); }
    QCoro::Task<> setSkipTaskbar(bool s) override { return m_inner->setSkipTaskbar(s); }
    QCoro::Task<> focus() override { return m_inner->focus(); }
    QCoro::Task<QRectF> getBounds() override { return m_inner->getBounds(); }
    QCoro::Task<> setBounds(QRectF b, bool a) override { return m_inner->setBounds(b, a); }
    void addListener(std::shared_ptr<platform::WindowListener> l) override
    {
        m_inner->addListener(std::move(l));
    }

private:
    std::shared_ptr<test::FakeWindowManager> m_inner;
    Gate &m_gate;
};

// Feed URL put in the environment by init; the expected updater and console lines embed it
// verbatim.
const QString kFeed = QStringLiteral("http://127.0.0.1:9/appcast.xml");

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<test::FakeWindowPlatform> m_window;
    std::shared_ptr<test::MemoryCredentialStore> m_keychain;

    /// The start-up's steps up to the start of the interface (later lines come from the UI).
    QStringList stepsUntilInterface() const
    {
        // Copy of the whole log, platform calls and console lines together.
        QStringList calls = m_window->log->calls;
        const auto end = calls.indexOf(QStringLiteral("titleBar.hideTitle"));
        // indexOf gives -1 when hideTitle is absent, and then the whole log is returned; otherwise
        // the cut keeps hideTitle itself, e.g. at index 22, mid(0, 23) returns 23 entries.
        return end < 0 ? calls : calls.mid(0, end + 1);
    }
    state::Container &rootContainer() const
    {
        // qobject_cast yields null when the root is not a MyApp, which the assertion catches in
        // debug builds.
        auto *root = qobject_cast<MyApp *>(appRoot());
        Q_ASSERT(root);
        return root->container();
    }

private slots:
    void init()
    {
        // Fresh fakes per test, so no log lines or stored values carry over from an earlier test.
        m_platform = std::make_unique<test::FakePlatform>();
        m_window = std::make_unique<test::FakeWindowPlatform>();
        m_keychain = std::make_shared<test::MemoryCredentialStore>();
        auto &r = platform::registry();
        // Registered before main runs, so start-up reads API keys through this in-memory store.
        r.add<platform::CredentialStore>(QStringLiteral("keychain"), m_keychain);
        r.add<platform::FinderResolver>(QStringLiteral("finder_resolver"),
                                        std::make_shared<test::FakeFinderResolver>());
        qputenv("QUILLMERE_UPDATE_FEED_URL", kFeed.toUtf8());
        auto log = m_window->log;
        // The sink routes console output into the window log with a "console: " prefix; cleanup
        // clears it before m_window is reset.
        setConsoleSink(
            [log](const QString &line) { log->add(QStringLiteral("console: ") + line); });
    }
    void cleanup()
    {
        // Deletes the root widget that main created, so the next test's appRoot starts empty.
        delete appRoot();
        setConsoleSink({});
        qunsetenv("QUILLMERE_UPDATE_FEED_URL");
        // Drops the database singleton so the next test opens one under its own fake directories.
        AppDatabase::resetInstanceForTesting();
        m_window.reset();
        m_platform.reset();
    }

    // A first start with nothing stored: the whole step sequence up to hideTitle and the default
    // provider values.
    void main_firstStart_runsStepsInOrderWithDefaults()
    {
        QCoro::waitFor(quillmere::main());
        QCOMPARE(
            stepsUntilInterface(),
            (QStringList{
                QStringLiteral("wm.ensureInitialized"), QStringLiteral("wm.waitUntilReady"),
                QStringLiteral("wm.setTitleBarStyle hidden buttons=1"),
                QStringLiteral("wm.isFullScreen"), QStringLiteral("wm.isMaximized"),
                QStringLiteral("wm.isMinimized"), QStringLiteral("wm.setSize 1280x800 animate=0"),
                QStringLiteral("wm.center"), QStringLiteral("wm.setMinimumSize 800x600"),
                QStringLiteral("wm.setBackgroundColor 00000000"),
                QStringLiteral("wm.setSkipTaskbar 0"),
                // The ready callback: shown, focused, nothing to restore on a first start.
                QStringLiteral("wm.show"), QStringLiteral("wm.focus"),
                QStringLiteral("wm.addListener"),
                QStringLiteral("console: [main] Preloaded API keys - Gemini: false, OpenAI: false, "
                               "Anthropic: false, xAI: false"),
                QStringLiteral("updater.setFeedURL ") + kFeed,
                QStringLiteral("updater.setScheduledCheckInterval 86400"),
                QStringLiteral("console: Auto Updater configured with URL: ") + kFeed
                    + QStringLiteral(" and automatic checks enabled"),
                QStringLiteral("titleBar.initialize"),
                QStringLiteral("titleBar.makeTitlebarTransparent"),
                QStringLiteral("titleBar.enableFullSizeContentView"),
                QStringLiteral("titleBar.hideTitle")}));
        // Exactly one window listener is registered by start-up.
        QCOMPARE(m_window->windowManager->listeners.size(), size_t(1));

        auto &c = rootContainer();
        QCOMPARE(c.read(themeProvider), ThemeMode::dark);
        // The default accent a first start must produce.
        QCOMPARE(c.read(accentColorProvider).rgba(), QRgb(0xFF60A5FA));
        QCOMPARE(c.read(currentModelProvider), QStringLiteral("gemini-2.5-flash-preview-04-17"));
        const ApiKeyMap keys = c.read(apiKeyProvider);
        QStringList names;
        // The map lists the four providers in this order, each with no key.
        for (const auto &[name, key] : keys.entries()) {
            names << name;
            QVERIFY(!key);
        }
        QCOMPARE(names, (QStringList{QStringLiteral("gemini"), QStringLiteral("openai"),
                                     QStringLiteral("anthropic"), QStringLiteral("xai")}));
        QVERIFY(c.read(currentThemeProvider)->isDark());
        QCOMPARE(appRoot()->windowTitle(), QStringLiteral("Lanternfold"));
        // The shell's right pane opens on the workspace, which only the root can name.
        QCOMPARE(c.read(currentContentProvider), CodeContextScreenContent::create());
        auto *shell = appRoot()->findChild<AppShell *>();
        QVERIFY(shell && shell->rightPane());
        QCOMPARE(shell->rightPane()->objectName(), QStringLiteral("CodeContextScreenContent"));
        // The file tree's settings button opens the settings screen, which the root supplies.
        QCOMPARE(c.read(settingsScreenProvider), SettingsScreen::create());
        // The settings button is enabled because the root has filled settingsScreenProvider.
        QVERIFY(
            shell->leftPane()->findChild<QWidget *>(QStringLiteral("settingsButton"))->isEnabled());
    }

    // Window events arriving right after start-up, as the window manager's own placement would
    // produce, must save none of the five window keys.
    void main_firstStart_windowPlacedByWindowManager_savesNoWindowKeys()
    {
        QCoro::waitFor(quillmere::main());
        auto &wm = *m_window->windowManager;
        QCOMPARE(wm.listeners.size(), size_t(1));
        wm.bounds = QRectF(320, 140, 1280, 800);
        wm.listeners.front()->onWindowMoved();
        wm.listeners.front()->onWindowResized();
        // Lets any queued save run before the keys are checked, so an asynchronous write would
        // still be caught.
        QTest::qWait(10);
        for (const char *key : {"window_maximized", "window_position_x", "window_position_y",
                                "window_width", "window_height"})
            QVERIFY2(!m_platform->preferences().m_values.contains(QLatin1String(key)), key);
    }

    void main_slowReadyCallback_interleavesWithLaterSteps()
    {
        Gate gate;
        // main then gets the gate-wrapped manager, whose show stays suspended until release.
        platform::registry().add<platform::WindowManager>(
            QStringLiteral("window_manager"),
            std::make_shared<SlowShowWindowManager>(m_window->windowManager, gate));
        // A stored maximised flag makes the ready callback maximise after focusing, giving a third
        // step to check after show.
        m_platform->preferences().setBool(QStringLiteral("window_maximized"), true);

        // waitFor returns while show is still suspended, which shows that main does not wait for
        // the ready callback to finish.
        QCoro::waitFor(quillmere::main());
        // The start-up went on while the window was still being shown.
        QStringList calls = m_window->log->calls;
        QVERIFY(!calls.contains(QStringLiteral("wm.show")));
        // The listener is added after the window set-up steps even though the window has not yet
        // been shown.
        QVERIFY(calls.indexOf(QStringLiteral("wm.addListener"))
                > calls.indexOf(QStringLiteral("wm.setSkipTaskbar 0")));
        QVERIFY(calls.contains(QStringLiteral("titleBar.hideTitle")));
        QVERIFY(appRoot());

        // release resumes show on this thread before returning, so the log read next already holds
        // the callback's steps.
        gate.release();
        calls = m_window->log->calls;
        const auto shown = calls.indexOf(QStringLiteral("wm.show"));
        QVERIFY2(shown > calls.indexOf(QStringLiteral("titleBar.hideTitle")),
                 qPrintable(calls.join(u'|')));
        // The callback's steps stay contiguous after the delay: show, focus, then maximize.
        QCOMPARE(calls.mid(shown, 3),
                 (QStringList{QStringLiteral("wm.show"), QStringLiteral("wm.focus"),
                              QStringLiteral("wm.maximize")}));
    }

    void main_storedValues_becomeInitialValues()
    {
        // The API key is stored through the database, not through the keychain fake.
        QCoro::waitFor(AppDatabase::instance()->setApiKey(QStringLiteral("openai"),
                                                          QStringLiteral("sk-test-123")));
        auto &prefs = m_platform->preferences();
        // The theme is stored as the enum's text form, which start-up parses back into
        // ThemeMode::light.
        prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("ThemeMode.light"));
        // The whole 32-bit value, alpha included, must reach both the accent provider and the
        // built theme unchanged.
        prefs.setInt(QStringLiteral("accent_color"), qint64(0x80F97316));
        prefs.setBool(QStringLiteral("window_maximized"), true);
        auto &wm = *m_window->windowManager;
        // The window starts in all three states, so start-up must query and leave each of them.
        wm.fullScreen = true;
        wm.maximized = true;
        wm.minimized = true;

        QCoro::waitFor(quillmere::main());
        const QStringList steps = stepsUntilInterface();
        // The window leaves full screen, maximised and minimised states before it is sized.
        const auto at = [&](const char *s) { return steps.indexOf(QString::fromLatin1(s)); };
        QVERIFY(at("wm.setFullScreen 0") > at("wm.isFullScreen"));
        QVERIFY(at("wm.unmaximize") > at("wm.isMaximized"));
        QVERIFY(at("wm.restore") > at("wm.isMinimized"));
        // The restore from minimised comes before the window is sized.
        QVERIFY(at("wm.restore") < at("wm.setSize 1280x800 animate=0"));
        // Restored maximised by the ready callback.
        QVERIFY(at("wm.maximize") > at("wm.focus"));
        // The preload line reports presence only, true for the one stored provider.
        QVERIFY(steps.contains(
            QStringLiteral("console: [main] Preloaded API keys - Gemini: false, OpenAI: true, "
                           "Anthropic: false, xAI: false")));
        // No log entry, console lines included, may contain the key text itself.
        for (const auto &line : m_window->log->calls)
            QVERIFY2(!line.contains(QStringLiteral("sk-test-123")), qPrintable(line));

        auto &c = rootContainer();
        QCOMPARE(c.read(themeProvider), ThemeMode::light);
        QCOMPARE(c.read(accentColorProvider).rgba(), QRgb(0x80F97316));
        QCOMPARE(c.read(apiKeyProvider).value(QStringLiteral("openai")),
                 std::optional<QString>(QStringLiteral("sk-test-123")));
        QVERIFY(!c.read(currentThemeProvider)->isDark());
        // The current theme is built from the stored accent, not the default.
        QCOMPARE(c.read(currentThemeProvider)->accent.rgba(), QRgb(0x80F97316));
    }

    void main_unreadableStoredData_logsAndStartsWithDefaults()
    {
        // The documents "folder" is a file: the database cannot be opened.
        const QString blocked = m_platform->dir() + QStringLiteral("/not-a-folder");
        // An empty file at the path given as the documents folder stops the database from creating
        // its file under it.
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        platform::registry().add<platform::AppDirectories>(
            QStringLiteral("app_directories"), std::make_shared<test::FakeAppDirectories>(blocked));
        // Every theme, accent and window-state read now throws.
        platform::registry().add<platform::PreferenceStore>(
            QStringLiteral("preferences"), std::make_shared<BrokenPreferenceStore>());
        QCoro::waitFor(quillmere::main());
        const QStringList calls = m_window->log->calls;
        // The first failure ends the reads: the others would fail the same way.
        QCOMPARE(
            calls.filter(QStringLiteral("console: [main] Error reading the stored API key")).size(),
            1);
        QCOMPARE(calls
                     .filter(QStringLiteral(
                         "console: [main] Error reading the stored API key of gemini: "))
                     .size(),
                 1);
        // The preload summary is still printed, with every provider absent.
        QVERIFY(calls.contains(
            QStringLiteral("console: [main] Preloaded API keys - Gemini: false, OpenAI: false, "
                           "Anthropic: false, xAI: false")));
        // Theme, accent and window-state failures are each logged once and do not stop start-up,
        // which still reaches hideTitle.
        QCOMPARE(
            calls.filter(QStringLiteral("console: [main] Error loading the theme mode: ")).size(),
            1);
        QCOMPARE(calls.filter(QStringLiteral("console: [main] Error loading the accent colour: "))
                     .size(),
                 1);
        QCOMPARE(calls.filter(QStringLiteral("console: Error restoring window state: ")).size(), 1);
        QVERIFY(calls.contains(QStringLiteral("titleBar.hideTitle")));
        auto &c = rootContainer();
        // After the failures the providers hold the first-start defaults.
        QCOMPARE(c.read(themeProvider), ThemeMode::dark);
        QCOMPARE(c.read(accentColorProvider).rgba(), QRgb(0xFF60A5FA));
    }

    void readStartupValues_lockedDatabase_triesOnceAndGoesOn()
    {
        const QString file = m_platform->dir() + QStringLiteral("/prompts.sqlite");
        {
            // A second connection named "other" to the same database file stands in for another
            // process holding it.
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            // Another process holds the file for as long as the start-up runs.
            QSqlQuery lock(db);
            // An exclusive transaction locks the file, so the start-up read sees a locked
            // database.
            QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            // Runs while the lock is held; it must return with every key absent rather than keep
            // retrying.
            const StartupValues values = QCoro::waitFor(readStartupValues());
            QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
            // Every provider's key must come back empty.
            for (const QString &provider : {u"gemini"_qs, u"openai"_qs, u"anthropic"_qs, u"xai"_qs})
                QVERIFY2(!values.keys.value(provider), qPrintable(provider));
        }
        // Called after the block ends, so db and lock are destroyed and the connection is no
        // longer in use when Qt removes it.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        const QStringList calls = m_window->log->calls;
        const QStringList errors =
            calls.filter(QStringLiteral("console: [main] Error reading the stored API key"));
        QCOMPARE(errors.size(), 1);
        // The single error line carries the SQLite lock message.
        QVERIFY2(errors.constFirst().contains(QLatin1String("locked")),
                 qPrintable(errors.constFirst()));
        QVERIFY(calls.contains(
            QStringLiteral("console: [main] Preloaded API keys - Gemini: false, OpenAI: false, "
                           "Anthropic: false, xAI: false")));
    }

    void myApp_themeChanges_rebuildCurrentThemeAtOnce()
    {
        QCoro::waitFor(quillmere::main());
        auto &c = rootContainer();
        // After the awaited accent change, the current theme is rebuilt before the next line with
        // the new primary colour.
        QCoro::waitFor(
            c.notifier(accentColorProvider).setAccentColor(QColor::fromRgba(0xFF22C55E)));
        QCOMPARE(c.read(currentThemeProvider)->colorScheme.primary.rgba(), QRgb(0xFF22C55E));
        // The application palette's highlight follows the accent as well.
        QCOMPARE(QApplication::palette().color(QPalette::Highlight).rgba(), QRgb(0xFF22C55E));
        QCoro::waitFor(c.notifier(themeProvider).setTheme(ThemeMode::light));
        QVERIFY(!c.read(currentThemeProvider)->isDark());
        // Only the platform brightness changes here; with an explicit light mode it must have no
        // effect.
        c.set(platformBrightnessProvider, Brightness::dark);
        QVERIFY(
            !c.read(currentThemeProvider)->isDark()); // light is light whatever the platform says
        // In system mode the theme follows the platform brightness, first dark, then light after
        // the next set.
        QCoro::waitFor(c.notifier(themeProvider).setTheme(ThemeMode::system));
        QVERIFY(c.read(currentThemeProvider)->isDark());
        c.set(platformBrightnessProvider, Brightness::light);
        QVERIFY(!c.read(currentThemeProvider)->isDark());
    }

    void myApp_shownThemeChange_fadesOldLookOut()
    {
        QCoro::waitFor(quillmere::main());
        QWidget *root = appRoot();
        root->resize(1000, 700);
        // The fade overlay appears only for a shown root, so the test waits until the window is
        // exposed.
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        // Overlays are QLabel direct children of the root; deeper labels are not counted.
        const auto overlays = [root] {
            return root->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
        };
        QVERIFY(overlays().isEmpty());
        QCoro::waitFor(rootContainer().notifier(themeProvider).setTheme(ThemeMode::light));
        // A theme change adds one overlay covering the whole root.
        QCOMPARE(overlays().size(), 1);
        QCOMPARE(overlays().first()->geometry(), root->rect());
        // Polls for up to 2000 ms until the overlay has removed itself.
        QTRY_VERIFY_WITH_TIMEOUT(overlays().isEmpty(), 2000);
    }
};

// Creates the application object these widget tests need and runs every private slot as a test.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
