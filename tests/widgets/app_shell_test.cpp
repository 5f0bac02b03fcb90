/*
 * Tests AppShell: a left pane whose width is an optional sidebar width, a 1-pixel divider, a
 * 6-pixel drag handle over it, and a right pane that shows the widget of the current content
 * screen. Until the first layout there is no width. The first layout picks a quarter of the
 * window, and drags and later resizes keep it between 150 and 60% of the window. Navigation first
 * raises shouldCancelOperationsProvider and then sets currentContentProvider. Routes look up
 * screens through screenProviderOf. Fixture starts the pane on the workspace screen at 1280x800,
 * and NamedScreen builds a bare widget, with an optional text box set as its first focus.
 */
#include "providers/workspace_content_provider.h"
#include "screens/code_context_screen_content.h"
#include "widgets/shell/app_shell.h"
#include "widgets/shell/routes.h"

#include "support/console_capture.h"
#include "support/fake_platform.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

using namespace quillmere;

namespace {
/// A screen named `name`; with a focus box, its first focus is a text box named `name` + "Box".
class NamedScreen final : public ContentScreen
{
public:
    // m_name names both the built widget and typeName. With focusBox set, a QLineEdit named m_name
    // + "Box" is registered as the first focus; the route test looks for that box's name.
    explicit NamedScreen(QString name, bool focusBox = false)
        : m_name(std::move(name))
        , m_focusBox(focusBox)
    {}
    QWidget *build(QWidget *parent) const override
    {
        auto *w = new QWidget(parent);
        w->setObjectName(m_name);
        if (m_focusBox) {
            auto *box = new QLineEdit(w);
            box->setObjectName(m_name + QStringLiteral("Box"));
            setFirstFocus(w, box);
        }
        return w;
    }
    QString typeName() const override { return m_name; }

private:
    QString m_name;
    bool m_focusBox;
};

// Members are built in declaration order: the platform first, then the container, then the shell,
// which takes the container and so must come after it.
struct Fixture
{
    Fixture()
    {
        // The shell is shown at 1280x800, so the first layout gives a 320-pixel sidebar, as the
        // later tests assume.
        shell.resize(1280, 800);
        shell.show();
    }
    test::FakePlatform platform;
    // The root supplies the workspace as the pane's first screen.
    state::Container container{
        {currentContentProvider.overrideWithValue(CodeContextScreenContent::create())}};
    AppShell shell{container, [](QWidget *parent) { return new QWidget(parent); }};
};
} // namespace

class AppShellTest : public QObject
{
    Q_OBJECT
private slots:
    void layoutSidebarWidth_firstLayout_quarterOfWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("expected");
        // 1280 / 4 = 320 and 800 / 4 = 200 stay inside the bounds, while 500 / 4 = 125 is raised
        // to 150.
        QTest::addRow("1280") << 1280.0 << 320.0;
        QTest::addRow("minimum window width 800") << 800.0 << 200.0;
        QTest::addRow("narrow: lower bound 150") << 500.0 << 150.0;
        // At 200, 60% is 120, below the lower bound; the lower bound of 150 still wins.
        QTest::addRow("below 250: lower bound wins") << 200.0 << 150.0;
    }
    void layoutSidebarWidth_firstLayout_quarterOfWidth()
    {
        QFETCH(double, width);
        QFETCH(double, expected);
        // std::nullopt means no stored width yet, which is the first-layout case.
        QCOMPARE(AppShell::layoutSidebarWidth(std::nullopt, width), expected);
    }

    void resize_firstLayout_placesPanesDividerAndHandle()
    {
        test::FakePlatform platform;
        state::Container container;
        AppShell shell(container, [](QWidget *parent) { return new QWidget(parent); });
        // Before any layout the width is empty; it is only filled once the shown window is laid
        // out.
        QVERIFY(!shell.sidebarWidth());
        shell.resize(1280, 800);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        QCOMPARE(shell.sidebarWidth(), std::optional<double>(320));
        QCOMPARE(shell.leftPane()->geometry(), QRect(0, 0, 320, 800));
        auto *divider = shell.findChild<QWidget *>(QStringLiteral("shellDivider"));
        // The divider is 1 pixel wide at x = 320, just right of the 320-pixel pane. The handle
        // spans 6 pixels from 320 - 3 = 317.
        QCOMPARE(divider->geometry(), QRect(320, 0, 1, 800));
        QCOMPARE(shell.dragHandle()->geometry(), QRect(317, 0, 6, 800));
        QCOMPARE(shell.dragHandle()->cursor().shape(), Qt::SizeHorCursor);
        QCOMPARE(QAccessible::queryAccessibleInterface(shell.dragHandle())->text(QAccessible::Name),
                 QStringLiteral("Resize Sidebar"));
    }

    void dragBy_beyondBounds_clampsAndMovesBackAtOnce_data()
    {
        QTest::addColumn<double>("drag");
        QTest::addColumn<double>("clamped");
        // At 1280 wide the bounds are 150 and 0.6 * 1280 = 768, and an inside drag gives 320 + 40
        // = 360.
        QTest::addRow("left stops at 150") << -1000.0 << 150.0;
        QTest::addRow("right stops at 60 percent") << 2000.0 << 768.0;
        QTest::addRow("inside the range") << 40.0 << 360.0;
    }
    void dragBy_beyondBounds_clampsAndMovesBackAtOnce()
    {
        QFETCH(double, drag);
        QFETCH(double, clamped);
        Fixture f;
        f.shell.resize(1280, 800);
        f.shell.dragBy(drag);
        QCOMPARE(*f.shell.sidebarWidth(), clamped);
        // The stored value is the clamped one, so a drag back moves the border at once.
        f.shell.dragBy(drag < 0 ? 10 : -10);
        QCOMPARE(*f.shell.sidebarWidth(), clamped + (drag < 0 ? 10 : -10));
    }

    void dragHandle_mouseDrag_resizesLeftPane()
    {
        Fixture f;
        f.shell.resize(1280, 800);
        f.shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.shell));
        QWidget *handle = f.shell.dragHandle();
        // Pressing at x = 3 and moving to x = 53 drags by 50 pixels, so the width goes from 320 to
        // 370, and the left pane follows.
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 100));
        QTest::mouseMove(handle, QPoint(53, 100));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(QCursor::pos()));
        QTRY_COMPARE(*f.shell.sidebarWidth(), 370.0);
        QCOMPARE(f.shell.leftPane()->width(), 370);
    }

    void resize_narrowerThanPane_shrinksAndDoesNotGrowBack()
    {
        Fixture f;
        f.shell.resize(1280, 800);
        // Starting from 320, a drag of 380 gives 700, which is inside the 768 bound at 1280 wide.
        f.shell.dragBy(380); // 700
        QCOMPARE(*f.shell.sidebarWidth(), 700.0);
        // At 1000 wide the upper bound is 600, so the stored width is cut to 600. Growing back to
        // 1280 keeps 600, because 700 is not remembered.
        f.shell.resize(1000, 800);
        QCOMPARE(*f.shell.sidebarWidth(), 600.0);
        f.shell.resize(1280, 800);
        QCOMPARE(*f.shell.sidebarWidth(), 600.0);
    }

    // Each navigateTo raises the flag before it changes the pane. A listener receives the previous
    // and next values, and the events list records both kinds in order.
    void navigateTo_everyCall_raisesFlagThenSetsPane()
    {
        Fixture f;
        f.shell.resize(1280, 800);
        QCOMPARE(f.shell.rightPane()->objectName(), QStringLiteral("CodeContextScreenContent"));

        QStringList events;
        auto flagSub = f.container.listen(shouldCancelOperationsProvider, [&](bool, bool next) {
            events << QStringLiteral("flag %1").arg(next);
        });
        auto paneSub = f.container.listen(
            currentContentProvider, [&](const ContentScreenPtr &, const ContentScreenPtr &next) {
                events << QStringLiteral("pane ") + next->typeName();
            });
        auto settings = std::make_shared<const NamedScreen>(QStringLiteral("Settings"));
        AppShellNavigationExtension::navigateTo(f.shell.leftPane(), settings);
        AppShellNavigationExtension::navigateTo(f.shell.leftPane(), settings);
        // The workspace lowers the flag; back to the workspace raises it again.
        f.container.set(shouldCancelOperationsProvider, false);
        events.clear();
        AppShellNavigationExtension::navigateTo(f.shell.leftPane(),
                                                CodeContextScreenContent::create());
        QCOMPARE(events, (QStringList{QStringLiteral("flag 1"),
                                      QStringLiteral("pane CodeContextScreenContent")}));
        // Screens from CodeContextScreenContent::create() compare equal, so navigating to the
        // workspace again logs no pane event. Only the raise is logged, followed by the shown
        // workspace lowering the flag.
        AppShellNavigationExtension::navigateTo(f.shell.leftPane(),
                                                CodeContextScreenContent::create());
        // The workspace now shown sees the raise and lowers the flag.
        QCOMPARE(events.mid(2), (QStringList{QStringLiteral("flag 1"), QStringLiteral("flag 0")}));
    }

    void navigateTo_newScreen_replacesRightPaneWidget()
    {
        Fixture f;
        f.shell.resize(1280, 800);
        // The QPointer becomes null once the replaced workspace widget is deleted; that may happen
        // later, so QTRY waits for it.
        QPointer<QWidget> workspace = f.shell.rightPane();
        AppShellNavigationExtension::navigateTo(
            f.shell.leftPane(), std::make_shared<const NamedScreen>(QStringLiteral("Prompts")));
        QCOMPARE(f.shell.rightPane()->objectName(), QStringLiteral("Prompts"));
        QTRY_VERIFY(workspace.isNull());
        // The workspace reacted to the raise before it went and lowered the flag.
        QCOMPARE(f.container.read(shouldCancelOperationsProvider), false);
        AppShellNavigationExtension::navigateTo(
            f.shell.leftPane(), std::make_shared<const NamedScreen>(QStringLiteral("Settings")));
        // No workspace listens now: the flag stays raised for the next one.
        QCOMPARE(f.container.read(shouldCancelOperationsProvider), true);
    }

    void navigateToRoute_bound_showsItsScreenWithFirstFocus_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addRow("workspace") << Route::workspace;
        QTest::addRow("models") << Route::models;
        QTest::addRow("prompts") << Route::prompts;
        QTest::addRow("settings") << Route::settings;
    }
    // Each route is bound to a screen with a focus box. Navigating must return true, raise the
    // flag at least once, make that screen current, build its widget in the right pane, and focus
    // its box. The window must be active for the focus to land.
    void navigateToRoute_bound_showsItsScreenWithFirstFocus()
    {
        QFETCH(Route, route);
        Fixture f;
        f.shell.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.shell));
        const ContentScreenPtr screen =
            std::make_shared<const NamedScreen>(QStringLiteral("Routed"), true);
        f.container.set(screenProviderOf(route), screen);
        bool raised = false;
        auto flagSub = f.container.listen(shouldCancelOperationsProvider,
                                          [&](bool, bool next) { raised = raised || next; });

        QVERIFY(navigateTo(f.shell.leftPane(), route));
        QVERIFY(raised);
        QCOMPARE(f.container.read(currentContentProvider), screen);
        QCOMPARE(f.shell.rightPane()->objectName(), QStringLiteral("Routed"));
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("RoutedBox"));
    }

    void navigateToRoute_unbound_keepsPaneAndSaysSo()
    {
        Fixture f;
        test::ConsoleCapture console;
        // The fixture binds no models screen, so navigation fails and logs a line, and the
        // workspace stays current.
        QVERIFY(!navigateTo(f.shell.leftPane(), Route::models));
        QCOMPARE(f.container.read(currentContentProvider), CodeContextScreenContent::create());
        QVERIFY(console.contains(QStringLiteral("[navigation] No models screen is registered")));
    }
};

QTEST_MAIN(AppShellTest)
#include "app_shell_test.moc"
