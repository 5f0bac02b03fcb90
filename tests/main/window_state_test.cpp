/*
 * Tests window-state saving and restoring and the updater set-up from main.h against fake platform
 * and window services. restoreWindowState reads the stored keys and fits the geometry to the fake
 * screen. WindowManagerListener writes keys as the fake window manager's state changes.
 * StartupHoldListener holds saves back until the window settles, and SettingsPreferenceStore
 * groups a burst of writes. Each test builds its own fakes on the stack, sets fields such as
 * bounds, maximized or boundsError, calls listener methods directly, then checks the stored
 * values, the recorded calls or the console lines.
 */
#include "main.h"
#include "platform/settings_preference_store.h"

#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_window_platform.h"

#include <QCoroTask>
#include <QTest>

#include <limits>

using namespace quillmere;

namespace {
// Preference keys shared by the restore and save code.
const QString kMax = QStringLiteral("window_maximized");
const QString kX = QStringLiteral("window_position_x");
const QString kY = QStringLiteral("window_position_y");
const QString kW = QStringLiteral("window_width");
const QString kH = QStringLiteral("window_height");
} // namespace

class WindowStateTest : public QObject
{
    Q_OBJECT
private slots:
    void restoreWindowState_storedKeys_appliesOrNot_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QStringList>("expected");
        // Nothing stored means no window call at all.
        QTest::addRow("first start: nothing stored") << QVariantMap{} << QStringList{};
        // A stored maximised flag gives only maximize, and the stored geometry is not applied.
        QTest::addRow("maximised wins over geometry")
            << QVariantMap{{kMax, true}, {kX, 10.0}, {kY, 20.0}, {kW, 900.0}, {kH, 700.0}}
            << QStringList{QStringLiteral("wm.maximize")};
        // Without a height the geometry is incomplete, so nothing is applied.
        QTest::addRow("three of four keys")
            << QVariantMap{{kMax, false}, {kX, 10.0}, {kY, 20.0}, {kW, 900.0}} << QStringList{};
        QTest::addRow("all four keys")
            << QVariantMap{{kMax, false}, {kX, 10.0}, {kY, 40.0}, {kW, 900.0}, {kH, 700.0}}
            << QStringList{QStringLiteral("wm.setBounds 10,40 900x700 animate=1")};
        // The fake screen's free area is 0,25 1920x1055 (see the next row); x is clamped to 0 and
        // the bottom edge is aligned with 25+1055 = 1080, so y = 1080 - 650.5 = 429.5.
        QTest::addRow("off every screen: moved onto the screen")
            << QVariantMap{{kX, -5000.0}, {kY, 9000.0}, {kW, 1000.0}, {kH, 650.5}}
            << QStringList{QStringLiteral("wm.setBounds 0,429.5 1000x650.5 animate=1")};
        // A window larger than the screen takes the whole free area.
        QTest::addRow("larger than the screen: fitted to its free area")
            << QVariantMap{{kX, 10.0}, {kY, 20.0}, {kW, 100000.0}, {kH, 100000.0}}
            << QStringList{QStringLiteral("wm.setBounds 0,25 1920x1055 animate=1")};
        // The right edge 1500+800 = 2300 exceeds 1920, so x becomes 1920-800 = 1120 and y stays
        // 100.
        QTest::addRow("partly off the screen's edge: moved in")
            << QVariantMap{{kX, 1500.0}, {kY, 100.0}, {kW, 800.0}, {kH, 600.0}}
            << QStringList{QStringLiteral("wm.setBounds 1120,100 800x600 animate=1")};
    }
    // Writes each row straight into the fake's values, bypassing the setters.
    void restoreWindowState_storedKeys_appliesOrNot()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QStringList, expected);
        test::FakePlatform platform;
        test::FakeWindowPlatform window;
        for (auto it = stored.begin(); it != stored.end(); ++it)
            platform.preferences().m_values[it.key()] = it.value();
        QCoro::waitFor(restoreWindowState());
        QCOMPARE(window.log->calls, expected);
    }

    // Each row damages one of four otherwise valid geometry values.
    void restoreWindowState_damagedGeometry_ignoredWithConsoleLine_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("line");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addRow("not a number") << kW << std::numeric_limits<double>::quiet_NaN()
                                      << QStringLiteral("window_width holds nan");
        QTest::addRow("infinite") << kX << inf << QStringLiteral("window_position_x holds inf");
        // 3e9 lies beyond the int range, whose maximum is 2147483647.
        QTest::addRow("beyond an int")
            << kY << 3e9 << QStringLiteral("window_position_y holds 3e+09");
        QTest::addRow("negative size") << kH << -10.0 << QStringLiteral("window_height holds -10");
        QTest::addRow("zero size") << kW << 0.0 << QStringLiteral("window_width holds 0");
    }
    void restoreWindowState_damagedGeometry_ignoredWithConsoleLine()
    {
        QFETCH(QString, key);
        QFETCH(double, value);
        QFETCH(QString, line);
        test::FakePlatform platform;
        test::FakeWindowPlatform window;
        test::ConsoleCapture console;
        auto &stored = platform.preferences().m_values;
        stored[kX] = 10.0;
        stored[kY] = 20.0;
        stored[kW] = 900.0;
        stored[kH] = 700.0;
        // Overwrites one valid value with the row's damaged one.
        stored[key] = value;
        QCoro::waitFor(restoreWindowState());
        // No window call is made, and exactly one console line names the key and its value.
        QCOMPARE(window.log->calls, QStringList{});
        QCOMPARE(console.lines(),
                 QStringList{QStringLiteral("Ignoring stored window geometry: ") + line});
    }

    void saveWindowState_unmaximiseStillReportingMaximisedFrame_geometryKeysKept()
    {
        test::FakePlatform platform;
        test::FakeWindowPlatform window;
        auto &prefs = platform.preferences();
        auto &wm = *window.windowManager;
        // A plain listener without a start-up hold, so each event saves at once.
        WindowManagerListener listener;

        wm.bounds = QRectF(100, 50, 1000, 700);
        listener.onWindowResized();
        wm.maximized = true;
        // Maximised frame; the resize that follows must not overwrite the saved geometry.
        wm.bounds = QRectF(0, 25, 1920, 1055);
        listener.onWindowMaximize();
        listener.onWindowResized();

        // The window manager reports the state first, the new frame with the resize after it.
        wm.maximized = false;
        // The bounds still report the maximised frame here, yet x and width keep the earlier 100
        // and 1000.
        listener.onWindowUnmaximize();
        QCOMPARE(prefs.getBool(kMax), std::optional<bool>(false));
        QCOMPARE(prefs.getDouble(kX), std::optional<double>(100));
        QCOMPARE(prefs.getDouble(kW), std::optional<double>(1000));

        // The resize that brings the restored frame writes y and height.
        wm.bounds = QRectF(100, 50, 1000, 700);
        listener.onWindowResized();
        QCOMPARE(prefs.getDouble(kY), std::optional<double>(50));
        QCOMPARE(prefs.getDouble(kH), std::optional<double>(700));
    }

    void startupHold_windowEventsBeforeSettling_saveNothingButClose()
    {
        test::FakePlatform platform;
        test::FakeWindowPlatform window;
        auto &prefs = platform.preferences();
        auto &wm = *window.windowManager;
        // The hold wraps a listener and blocks its saves until released.
        auto listener =
            std::make_shared<StartupHoldListener>(std::make_shared<WindowManagerListener>());

        // The window manager places the window and the restore maximises it.
        wm.bounds = QRectF(320, 140, 1280, 800);
        listener->onWindowMoved();
        listener->onWindowResized();
        wm.maximized = true;
        wm.bounds = QRectF(0, 25, 1920, 1055);
        listener->onWindowMaximize();
        // Move, resize and maximise events during the hold wrote nothing.
        QVERIFY(prefs.m_values.isEmpty());

        // The hold ends only after the window settles; QTRY polls for up to 5000 ms.
        listener->releaseOnceSettled();
        QTRY_VERIFY_WITH_TIMEOUT(!listener->isHolding(), 5000);
        // After the hold, events save again; only the maximised flag is written and no width
        // appears.
        listener->onWindowMaximize();
        QCOMPARE(prefs.getBool(kMax), std::optional<bool>(true));
        QVERIFY(!prefs.getDouble(kW));
    }

    void startupHold_startedMaximised_firstUnmaximiseKeepsGeometryKeys()
    {
        test::FakePlatform platform;
        test::FakeWindowPlatform window;
        auto &prefs = platform.preferences();
        auto &wm = *window.windowManager;
        prefs.setBool(kMax, true);
        // Width saved in an earlier session, before the window was maximised.
        prefs.setDouble(kW, 1000);
        auto listener =
            std::make_shared<StartupHoldListener>(std::make_shared<WindowManagerListener>());
        wm.maximized = true;
        wm.bounds = QRectF(0, 25, 1920, 1055);
        listener->releaseOnceSettled();
        QTRY_VERIFY_WITH_TIMEOUT(!listener->isHolding(), 5000);

        wm.maximized = false; // the frame follows with the resize
        // The first unmaximise keeps the stored width because the frame is still the maximised
        // one.
        listener->onWindowUnmaximize();
        QCOMPARE(prefs.getBool(kMax), std::optional<bool>(false));
        QCOMPARE(prefs.getDouble(kW), std::optional<double>(1000));
        wm.bounds = QRectF(320, 140, 1280, 800);
        // The following resize brings the restored frame and writes its width.
        listener->onWindowResized();
        QCOMPARE(prefs.getDouble(kW), std::optional<double>(1280));
    }

    void startupHold_close_savesAtOnce()
    {
        test::FakePlatform platform;
        test::FakeWindowPlatform window;
        window.windowManager->bounds = QRectF(10, 20, 900, 700);
        StartupHoldListener listener(std::make_shared<WindowManagerListener>());
        // Closing saves at once, even while the hold is active.
        listener.onWindowClose();
        QCOMPARE(platform.preferences().getDouble(kW), std::optional<double>(900));
    }

    // Resizing sends a save per step: a burst of them writes the preferences file once, and the
    // last geometry is on disk when the application ends.
    void saveWindowState_burstOf100_fileWrittenOnceLastGeometryKept()
    {
        test::FakePlatform platform;
        test::FakeWindowPlatform window;
        const QString file = QDir(platform.dir()).filePath(QStringLiteral("preferences.ini"));
        // A real settings-file store registered in place of the fake, so file writes can be
        // counted.
        auto prefs = std::make_shared<platform::SettingsPreferenceStore>(file);
        platform::registry().add<platform::PreferenceStore>(QStringLiteral("preferences"), prefs);
        WindowManagerListener listener;
        for (int i = 1; i <= 100; ++i) {
            // On the last pass i = 100, so the final frame is 900x700.
            window.windowManager->bounds = QRectF(10, 20, 800 + i, 600 + i);
            listener.onWindowResized();
        }
        QCOMPARE(prefs->getDouble(kW), std::optional<double>(900));
        // Polls until the store has flushed its pending values.
        QTRY_VERIFY(!prefs->pending());
        // A hundred saves give a single file write.
        QCOMPARE(prefs->fileWrites(), 1);

        window.windowManager->bounds = QRectF(30, 40, 1000, 750);
        listener.onWindowMoved();
        // Replacing the registry entry lets resetting prefs drop the store, whose last pending
        // save must then reach the file.
        platform::registry().add<platform::PreferenceStore>(
            QStringLiteral("preferences"), std::make_shared<test::FakePreferenceStore>());
        prefs.reset(); // the application ends
        const platform::SettingsPreferenceStore reopened(file);
        // The move saved just before the store ended is what a fresh store reads back.
        QCOMPARE(reopened.getDouble(kX), std::optional<double>(30));
        QCOMPARE(reopened.getDouble(kW), std::optional<double>(1000));
        QCOMPARE(reopened.getDouble(kH), std::optional<double>(750));
        QCOMPARE(reopened.getBool(kMax), std::optional<bool>(false));
    }

    void saveWindowState_maximiseThenUnmaximise_keepsGeometryWhileMaximised()
    {
        test::FakePlatform platform;
        test::FakeWindowPlatform window;
        auto &prefs = platform.preferences();
        auto &wm = *window.windowManager;
        WindowManagerListener listener;

        wm.bounds = QRectF(100, 50, 1000, 700);
        listener.onWindowMoved();
        QCOMPARE(prefs.getBool(kMax), std::optional<bool>(false));
        QCOMPARE(prefs.getDouble(kX), std::optional<double>(100));
        QCOMPARE(prefs.getDouble(kY), std::optional<double>(50));
        QCOMPARE(prefs.getDouble(kW), std::optional<double>(1000));
        QCOMPARE(prefs.getDouble(kH), std::optional<double>(700));

        wm.maximized = true;
        // A maximised frame is not stored as geometry; the width stays 1000.
        wm.bounds = QRectF(0, 0, 1920, 1080);
        listener.onWindowMaximize();
        QCOMPARE(prefs.getBool(kMax), std::optional<bool>(true));
        QCOMPARE(prefs.getDouble(kW), std::optional<double>(1000));

        wm.maximized = false;
        // Unmaximising takes the restored frame the window manager reports and saves it.
        wm.bounds = QRectF(120, 60, 1010, 710);
        listener.onWindowUnmaximize();
        QCOMPARE(prefs.getBool(kMax), std::optional<bool>(false));
        QCOMPARE(prefs.getDouble(kX), std::optional<double>(120));
        QCOMPARE(prefs.getDouble(kH), std::optional<double>(710));
    }

    void saveWindowState_boundsFail_printsAndKeepsEarlierWrites()
    {
        test::FakePlatform platform;
        test::FakeWindowPlatform window;
        test::ConsoleCapture console;
        // Makes the fake's bounds query fail with this message.
        window.windowManager->boundsError = QStringLiteral("no window");
        WindowManagerListener().onWindowResized();
        QCOMPARE(console.lines(),
                 QStringList{QStringLiteral("Error saving window state: no window")});
        // The maximised flag was written before the bounds failed and stays stored; the position
        // was never written.
        QCOMPARE(platform.preferences().getBool(kMax), std::optional<bool>(false));
        QVERIFY(!platform.preferences().getDouble(kX));
    }

    void restoreWindowState_noWindowManager_printsError()
    {
        // With no window manager registered, restoring must print one error line instead of
        // calling anything.
        test::FakePlatform platform; // registers no window manager
        test::ConsoleCapture console;
        QCoro::waitFor(restoreWindowState());
        QCOMPARE(console.matching(QStringLiteral("Error restoring window state: ")).size(), 1);
    }

    void setupAutoUpdater_feed_configuresOrWarns_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("line");
        const QString feed = QStringLiteral("http://127.0.0.1:9/appcast.xml");
        QTest::addRow("configured")
            << feed << QString()
            << QStringList{QStringLiteral("updater.setFeedURL ") + feed,
                           QStringLiteral("updater.setScheduledCheckInterval 86400")}
            << QStringLiteral("Auto Updater configured with URL: ") + feed
                   + QStringLiteral(" and automatic checks enabled");
        // The placeholder feed disables updates: no updater call and a single warning line.
        QTest::addRow("placeholder feed")
            << QStringLiteral("https://example.invalid/YOUR_APPCAST.xml") << QString()
            << QStringList{}
            << QStringLiteral(
                   "Warning: Auto-update feed URL is not set in main. Update checks disabled.");
        // setFeedURL fails, so the interval is never set and the error text is printed.
        QTest::addRow("updater fails") << feed << QStringLiteral("boom")
                                       << QStringList{QStringLiteral("updater.setFeedURL ") + feed}
                                       << QStringLiteral("Error configuring auto updater: boom");
    }
    void setupAutoUpdater_feed_configuresOrWarns()
    {
        QFETCH(QString, feed);
        QFETCH(QString, error);
        QFETCH(QStringList, calls);
        QFETCH(QString, line);
        test::FakePlatform platform;
        test::FakeWindowPlatform window;
        test::ConsoleCapture console;
        window.updater->feedError = error;
        // Set only for this call and unset right after, so other tests see no feed variable.
        qputenv("QUILLMERE_UPDATE_FEED_URL", feed.toUtf8());
        QCoro::waitFor(setupAutoUpdater());
        qunsetenv("QUILLMERE_UPDATE_FEED_URL");
        QCOMPARE(window.log->calls, calls);
        QCOMPARE(console.lines(), QStringList{line});
    }

    void builtInSettings_noEnvironment_pointAtOwnSite()
    {
        qunsetenv("QUILLMERE_UPDATE_FEED_URL");
        qunsetenv("QUILLMERE_SITE_URL");
        // With neither variable set, the built-in feed and site URLs are used.
        QCOMPARE(updateFeedUrl(), QStringLiteral("https://quillmere.example/appcast.xml"));
        QCOMPARE(makerSiteBaseUrl(), QStringLiteral("https://quillmere.example"));
        // The site variable overrides the built-in site base URL.
        qputenv("QUILLMERE_SITE_URL", "http://127.0.0.1:8080");
        QCOMPARE(makerSiteBaseUrl(), QStringLiteral("http://127.0.0.1:8080"));
        qunsetenv("QUILLMERE_SITE_URL");
    }
};

// Creates a QCoreApplication without widgets, which is enough for these tests.
QTEST_GUILESS_MAIN(WindowStateTest)
#include "window_state_test.moc"
