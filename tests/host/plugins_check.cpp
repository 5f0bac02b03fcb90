/*
 * Checks how the host registers its native plugins and how its window manager reports on the
 * window. registerNativePlugins must put ten keys first, in a fixed order.
 * MainWindow::awakeFromNib must embed an EngineView as the central widget without moving the
 * window, and it must register window_manager in the process-wide registry. QtWindowManager must
 * tell listeners of a resize once, after the resizing settles, and of maximize, unmaximize and
 * close promptly. Its bounds must read back as they were set, animated or not.
 */
#include "main_window.h"
#include "plugins/plugins.h"
#include "plugins/qt_window_manager.h"

#include "engine_view.h"
#include "platform/registry.h"

#include <QCoroTask>
#include <QStandardPaths>
#include <QTest>

using namespace quillmere;

namespace {
// Appends a fixed name for each callback, so a test can compare the whole sequence of events with
// one list.
struct RecordingListener final : platform::WindowListener
{
    QStringList events;
    void onWindowResized() override { events << QStringLiteral("resized"); }
    void onWindowMoved() override { events << QStringLiteral("moved"); }
    void onWindowMaximize() override { events << QStringLiteral("maximize"); }
    void onWindowUnmaximize() override { events << QStringLiteral("unmaximize"); }
    void onWindowClose() override { events << QStringLiteral("close"); }
};
} // namespace

class HostPluginsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void registerNativePlugins_keys_inFixedOrder()
    {
        platform::Registry registry;
        QWidget window;
        host::registerNativePlugins(registry, window);
        // Only the first ten keys are fixed; any number of further entries may follow.
        QCOMPARE(registry.keys().mid(0, 10),
                 (QStringList{QStringLiteral("updater"), QStringLiteral("title_bar_styling"),
                              QStringLiteral("package_info"), QStringLiteral("app_directories"),
                              QStringLiteral("screen_info"), QStringLiteral("preferences"),
                              QStringLiteral("sqlite"), QStringLiteral("browser_launcher"),
                              QStringLiteral("window_manager"), QStringLiteral("window_size")}));
        QVERIFY(registry.get<platform::WindowManager>());
    }

    void awakeFromNib_embedsViewKeepsFrameAndRegisters()
    {
        // The process-wide registry is cleared before and after the test, so a window_manager left
        // by another test cannot pass the check and this test's entry does not leak.
        platform::registry().clear();
        {
            host::MainWindow window;
            const QRect frame = window.geometry();
            window.awakeFromNib();
            QVERIFY(qobject_cast<EngineView *>(window.centralWidget()));
            // awakeFromNib must leave the frame at the same place and size.
            QCOMPARE(window.geometry(), frame);
            QVERIFY(platform::registry().keys().contains(QStringLiteral("window_manager")));
        } // the view goes before its entry point runs
        platform::registry().clear();
    }

    void windowEvents_resize_reportedOnceWhenSettled()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        host::QtWindowManager wm(window);
        auto listener = std::make_shared<RecordingListener>();
        wm.addListener(listener);
        // Five resizes, from 910 to 950 wide, each processed at once, as a drag would send them.
        for (int w = 910; w <= 950; w += 10) {
            window.resize(w, 700);
            QCoreApplication::processEvents();
        }
        QVERIFY(listener->events.isEmpty()); // not settled yet
        // After the resizes stop, a single "resized" arrives for all five, within two seconds.
        QTRY_COMPARE_WITH_TIMEOUT(listener->events, QStringList{QStringLiteral("resized")}, 2000);
        // Bounds set without animation take effect at once and read back exactly.
        QCoro::waitFor(wm.setBounds(QRectF(40, 30, 1000, 720), false));
        QCOMPARE(QCoro::waitFor(wm.getBounds()), QRectF(40, 30, 1000, 720));
        QCoro::waitFor(wm.setBounds(QRectF(60, 50, 880, 640), true)); // animated: done when it ends
        QCOMPARE(QCoro::waitFor(wm.getBounds()), QRectF(60, 50, 880, 640));
    }

    void windowEvents_maximiseAndClose_reportedAtOnce()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        host::QtWindowManager wm(window);
        auto listener = std::make_shared<RecordingListener>();
        wm.addListener(listener);
        QCoro::waitFor(wm.maximize());
        QTRY_VERIFY(listener->events.contains(QStringLiteral("maximize")));
        QCoro::waitFor(wm.unmaximize());
        QTRY_VERIFY(listener->events.contains(QStringLiteral("unmaximize")));
        window.close();
        // Checked without QTRY: the listener must hear the close during window.close() itself.
        QVERIFY(listener->events.contains(QStringLiteral("close")));
    }
};

QTEST_MAIN(HostPluginsTest)
#include "plugins_check.moc"
