// Window-level widgets (dialogs, message bars, menus) built the way the host builds the window:
// main window -> engine view -> root, in the light theme with an orange accent.
#include "my_app.h"
#include "providers/theme_provider.h"
#include "providers/workspace_content_provider.h"
#include "screens/code_context_screen_content.h"
#include "services/database.h"
#include "widgets/file_tree/file_tree_view.h"
#include "widgets/kit/confirmation_dialog.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/scope/current_theme.h"
#include "widgets/shell/app_shell.h"

#include "support/app_window_fixture.h"
#include "support/widget_lookup.h"

#include <QCoroTask>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace quillmere;
using test::button;

namespace {
// The accent the fixture stores in init.
const QColor kOrange = QColor::fromRgba(0xFFF97316);
// A second accent used to check that widgets follow a change made while they are open.
const QColor kGreen = QColor::fromRgba(0xFF22C55E);

/// Whether some pixel of `image` is within `tolerance` of `colour` on every channel.
bool hasColour(const QImage &image, const QColor &colour, int tolerance = 6)
{
    // Converting to ARGB32 guarantees four bytes per pixel, so each scan line can be read as QRgb
    // values.
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            // Alpha is ignored and every colour channel must be within the tolerance: against
            // (100,100,100), a pixel (104,97,106) matches with differences 4, 3 and 6, while
            // (107,100,100) does not.
            if (std::abs(qRed(line[x]) - colour.red()) <= tolerance
                && std::abs(qGreen(line[x]) - colour.green()) <= tolerance
                && std::abs(qBlue(line[x]) - colour.blue()) <= tolerance)
                return true;
        }
    }
    // No pixel matched, which is also the result for an empty image.
    return false;
}

QImage look(QWidget *w)
{
    // grab renders the widget into a pixmap, so checks see the painted colours rather than style
    // settings.
    return w->grab().toImage();
}

// Minimal screen whose widget name and typeName are both "Elsewhere", so a test can tell when the
// shell has switched to it.
class NamedScreen final : public ContentScreen
{
public:
    QWidget *build(QWidget *parent) const override
    {
        auto *w = new QWidget(parent);
        w->setObjectName(QStringLiteral("Elsewhere"));
        return w;
    }
    QString typeName() const override { return QStringLiteral("Elsewhere"); }
};
} // namespace

class WindowScopeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::AppWindowFixture> m_app;
    MyApp *m_root = nullptr;

    // The root's provider container; valid only after init has set m_root.
    state::Container &c() { return m_root->container(); }
    FileTreeView *panel() { return m_root->findChild<FileTreeView *>(); }
    AppTheme theme(const QColor &accent, Brightness b) { return buildTheme(accent, b); }

    void snapshot(const QString &name) { m_app->snapshot(name); }

    void setAccent(const QColor &accent)
    {
        QCoro::waitFor(c().notifier(accentColorProvider).setAccentColor(accent));
    }

private slots:
    void init()
    {
        // The fixture stores the light theme and the orange accent, so the root starts with them
        // instead of the defaults.
        m_app =
            std::make_unique<test::AppWindowFixture>(QStringLiteral("ThemeMode.light"), 0xFFF97316);
        m_app->start(QSize(1100, 760));
        m_root = m_app->root();
        QVERIFY(m_root);
        // Confirms the stored values reached the current theme before any test runs.
        QCOMPARE(c().read(currentThemeProvider)->accent, kOrange);
        QVERIFY(!c().read(currentThemeProvider)->isDark());
    }
    void cleanup() { m_app.reset(); }

    void permissionDialog_lightOrange_cardTextAndButtonsInTheme()
    {
        panel()->_showPermissionDeniedDialog();
        auto *dialog = ModalDialog::top(panel());
        QVERIFY(dialog);
        // The dialog is parented to the root, inside the theme scope, and covers the whole root.
        QCOMPARE(dialog->parentWidget(), m_root); // inside the scope, over the whole root
        QCOMPARE(dialog->geometry(), m_root->rect());
        QWidget *card = dialog->content();
        snapshot(QStringLiteral("dialog-light-orange.png"));

        const AppTheme light = theme(kOrange, Brightness::light);
        // A pixel centred horizontally and 8 px below the card's top edge must be the light
        // surface colour.
        QCOMPARE(look(card).pixelColor(card->width() / 2, 8), light.colorScheme.surface);
        for (const char *name : {"dialogTitle", "permissionLead", "permissionSteps"}) {
            auto *label = card->findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(hasColour(look(label), light.colorScheme.onSurface), name);
        }
        for (const QString &text : {QStringLiteral("OK"), QStringLiteral("Quit App")}) {
            QImage b = look(button(card, text));
            QVERIFY2(hasColour(b, kOrange), qPrintable(text));
            // With a wider tolerance of 20, no pixel may be near the default accent from a first
            // start.
            QVERIFY2(!hasColour(b, QColor::fromRgba(0xFF60A5FA), 20), qPrintable(text));
        }
    }

    void permissionDialog_themeChangesWhileOpen_follows()
    {
        panel()->_showPermissionDeniedDialog();
        QWidget *card = ModalDialog::top(panel())->content();
        // The accent changes while the dialog is open; the card and its button must repaint with
        // it.
        setAccent(kGreen);
        QCOMPARE(look(card).pixelColor(card->width() / 2, 8),
                 theme(kGreen, Brightness::light).colorScheme.surface);
        QVERIFY(hasColour(look(button(card, QStringLiteral("OK"))), kGreen));
        QVERIFY(!hasColour(look(button(card, QStringLiteral("OK"))), kOrange, 20));

        // The switch to dark must reach the open card as well.
        QCoro::waitFor(c().notifier(themeProvider).setTheme(ThemeMode::dark));
        const AppTheme dark = theme(kGreen, Brightness::dark);
        QCOMPARE(look(card).pixelColor(card->width() / 2, 8), dark.colorScheme.surface);
        QVERIFY(hasColour(look(card->findChild<QLabel *>(QStringLiteral("dialogTitle"))),
                          dark.colorScheme.onSurface));
    }

    void messageBar_lightOrange_accentBackgroundFollowingTheme()
    {
        // The 60000 ms duration keeps the bar open for the whole test.
        showMessageBar(panel(), QStringLiteral("Project folder cleared"), {}, 60000);
        auto *bar = MessageBar::current(panel());
        QVERIFY(bar);
        QCOMPARE(bar->parentWidget(), m_root);
        QCOMPARE(bar->backgroundColor(), kOrange);
        snapshot(QStringLiteral("messagebar-light-orange.png"));
        // A pixel near the bar's left edge at mid-height shows the accent background.
        QCOMPARE(look(bar).pixelColor(6, bar->height() / 2), kOrange);
        QVERIFY(hasColour(look(bar->findChild<QLabel *>()), QColor(Qt::white)));

        // Changing the accent recolours the bar already on screen, both its stored colour and its
        // painted pixels.
        setAccent(kGreen);
        QCOMPARE(bar->backgroundColor(), kGreen);
        QCOMPARE(look(bar).pixelColor(6, bar->height() / 2), kGreen);
    }

    void navigateTo_fromInsideDialog_reachesTheShell()
    {
        bool answered = false;
        bool answer = true;
        // The coroutine runs until it awaits the answer, so the dialog already exists when this
        // line returns.
        auto asked = [](QWidget *context, bool *answered, bool *answer) -> QCoro::Task<> {
            *answer = co_await confirmAction(context, QStringLiteral("Leave?"),
                                             QStringLiteral("Open the other screen."),
                                             QStringLiteral("Leave"));
            *answered = true;
        }(panel(), &answered, &answer);
        auto *dialog = ModalDialog::top(panel());
        QVERIFY(dialog);
        QPushButton *leave = button(dialog, QStringLiteral("Leave"));
        int raises = 0;
        // Counts only the notifications whose new value is true.
        auto raised = c().listen(shouldCancelOperationsProvider,
                                 [&](bool, bool next) { raises += next ? 1 : 0; });
        // Navigation started from a button inside the dialog still reaches the shell.
        AppShellNavigationExtension::navigateTo(leave, std::make_shared<const NamedScreen>());
        QCOMPARE(c().read(currentContentProvider)->typeName(), QStringLiteral("Elsewhere"));
        // The workspace shown until then saw the raise (and lowered the flag again).
        QCOMPARE(raises, 1);
        QCOMPARE(m_root->home()->rightPane()->objectName(), QStringLiteral("Elsewhere"));
        // Cancelling closes the dialog, so the awaited confirmation returns false.
        button(dialog, QStringLiteral("Cancel"))->click();
        QCoro::waitFor(asked);
        QVERIFY(answered);
        QVERIFY(!answer);
    }

    void menu_parentedInsideScope_readsCurrentTheme()
    {
        QMenu menu(panel());
        // The menu is a separate popup window, yet currentTheme still finds the scope through its
        // parent panel.
        QCOMPARE(currentTheme(&menu)->accent, kOrange);
        setAccent(kGreen);
        QCOMPARE(currentTheme(&menu)->accent, kGreen);
    }
};

// Creates the application object these widget tests need and runs every private slot as a test.
QTEST_MAIN(WindowScopeTest)
#include "window_scope_test.moc"
