#include "main.h"

#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_window_platform.h"

#include <QCoroTask>
#include <QTest>

using namespace quillmere;

namespace {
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
        QTest::addRow("first start: nothing stored") << QVariantMap{} << QStringList{};
        QTest::addRow("maximised wins over geometry")
            << QVariantMap{{kMax, true}, {kX, 10.0}, {kY, 20.0}, {kW, 900.0}, {kH, 700.0}}
            << QStringList{QStringLiteral("wm.maximize")};
        QTest::addRow("three of four keys")
            << QVariantMap{{kMax, false}, {kX, 10.0}, {kY, 20.0}, {kW, 900.0}} << QStringList{};
        QTest::addRow("all four keys")
            << QVariantMap{{kMax, false}, {kX, 10.0}, {kY, 20.0}, {kW, 900.0}, {kH, 700.0}}
            << QStringList{QStringLiteral("wm.setBounds 10,20 900x700 animate=1")};
        QTest::addRow("off every screen, applied as stored")
            << QVariantMap{{kX, -5000.0}, {kY, 9000.0}, {kW, 1000.0}, {kH, 650.5}}
            << QStringList{QStringLiteral("wm.setBounds -5000,9000 1000x650.5 animate=1")};
    }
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
        wm.bounds = QRectF(0, 0, 1920, 1080);
        listener.onWindowMaximize();
        QCOMPARE(prefs.getBool(kMax), std::optional<bool>(true));
        QCOMPARE(prefs.getDouble(kW), std::optional<double>(1000));

        wm.maximized = false;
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
        window.windowManager->boundsError = QStringLiteral("no window");
        WindowManagerListener().onWindowResized();
        QCOMPARE(console.lines(),
                 QStringList{QStringLiteral("Error saving window state: no window")});
        QCOMPARE(platform.preferences().getBool(kMax), std::optional<bool>(false));
        QVERIFY(!platform.preferences().getDouble(kX));
    }

    void restoreWindowState_noWindowManager_printsError()
    {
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
        QTest::addRow("placeholder feed")
            << QStringLiteral("https://example.invalid/YOUR_APPCAST.xml") << QString()
            << QStringList{}
            << QStringLiteral(
                   "Warning: Auto-update feed URL is not set in main. Update checks disabled.");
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
        QCOMPARE(updateFeedUrl(), QStringLiteral("https://quillmere.example/appcast.xml"));
        QCOMPARE(makerSiteBaseUrl(), QStringLiteral("https://quillmere.example"));
        qputenv("QUILLMERE_SITE_URL", "http://127.0.0.1:8080");
        QCOMPARE(makerSiteBaseUrl(), QStringLiteral("http://127.0.0.1:8080"));
        qunsetenv("QUILLMERE_SITE_URL");
    }
};

QTEST_GUILESS_MAIN(WindowStateTest)
#include "window_state_test.moc"
