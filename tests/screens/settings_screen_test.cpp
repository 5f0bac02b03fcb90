// The settings frame, the Appearance tab, the Updates tab and the Legal and About tabs.

#include "platform/software_updater.h"
#include "providers/workspace_content_provider.h"
#include "screens/code_context_screen_content.h"
#include "screens/settings_screen.h"
#include "widgets/kit/settings_kit.h"

#include "support/console_capture.h"
#include "support/settings_fixture.h"
#include "support/widget_lookup.h"

#include <QScrollArea>
#include <QTimer>

#include <QTest>
#include <coroutine>

using namespace Qt::StringLiterals;
using namespace quillmere;

namespace {

// A fake updater whose checkForUpdates first records the inBackground flag. It then either throws
// directly from the call (throwsOnCall) or returns run(). run() throws from inside the task for
// failsAtOnce and failsWithMarkup, or completes for returns. The screen must report both kinds of
// failure the same way.
class ScriptedUpdater final : public platform::SoftwareUpdater
{
public:
    enum class Mode { returns, failsAtOnce, throwsOnCall, failsWithMarkup };
    explicit ScriptedUpdater(Mode mode)
        : m_mode(mode)
    {}
    // The feed URL and interval setters do nothing in this fake.
    QCoro::Task<> setFeedURL(QString) override { co_return; }
    QCoro::Task<> setScheduledCheckInterval(int) override { co_return; }
    QCoro::Task<> checkForUpdates(bool inBackground) override
    {
        backgroundFlags.append(inBackground);
        if (m_mode == Mode::throwsOnCall)
            throw std::runtime_error("updater crashed");
        return run();
    }
    // Gets one entry per checkForUpdates call. A check started by the user is expected to record a
    // single false.
    QList<bool> backgroundFlags;

private:
    // The co_return makes this a coroutine, so its throw is stored in the task. The error then
    // surfaces where the task is awaited, not at the call.
    QCoro::Task<> run()
    {
        if (m_mode == Mode::failsAtOnce)
            throw std::runtime_error("feed unreachable");
        if (m_mode == Mode::failsWithMarkup)
            throw std::runtime_error("<img src=\"/etc/x.png\"><b>down</b> & out");
        co_return;
    }
    Mode m_mode;
};

// Collects the accessible names of the accentRow_ buttons inside accentCard, in findChildren
// order. The checked row gets a trailing "*". The result is empty if the card does not exist.
QStringList visibleAccentRows(QWidget *screen)
{
    QStringList labels;
    auto *card = screen->findChild<QWidget *>(QStringLiteral("accentCard"));
    if (!card)
        return labels;
    for (auto *row : card->findChildren<QPushButton *>()) {
        if (row->objectName().startsWith(QLatin1String("accentRow_")))
            labels.append(row->accessibleName()
                          + (row->isChecked() ? QStringLiteral("*") : QString()));
    }
    return labels;
}

// Returns the text of the current message bar, or an empty string when there is none.
QString lastMessage(QWidget *window)
{
    auto *bar = MessageBar::current(window);
    return bar ? bar->text() : QString();
}
} // namespace

class SettingsScreenTest : public QObject
{
    Q_OBJECT
private slots:
    // Each tab's text form is "SettingsTab." followed by its enumerator name.
    void settingsTabText_eachValue_prefixedName_data()
    {
        QTest::addColumn<SettingsTab>("tab");
        QTest::addColumn<QString>("text");
        QTest::addRow("appearance") << SettingsTab::appearance << u"SettingsTab.appearance"_s;
        QTest::addRow("apiKeys") << SettingsTab::apiKeys << u"SettingsTab.apiKeys"_s;
        QTest::addRow("updates") << SettingsTab::updates << u"SettingsTab.updates"_s;
        QTest::addRow("legal") << SettingsTab::legal << u"SettingsTab.legal"_s;
        QTest::addRow("about") << SettingsTab::about << u"SettingsTab.about"_s;
        QTest::addRow("system") << SettingsTab::system << u"SettingsTab.system"_s;
    }
    void settingsTabText_eachValue_prefixedName()
    {
        QFETCH(SettingsTab, tab);
        QFETCH(QString, text);
        QCOMPARE(settingsTabText(tab), text);
    }

    // On first opening, the sidebar has six settingsTab_ buttons in a fixed order. Only Appearance
    // has its dynamic "selected" property set.
    void sidebar_firstOpening_sixEntriesInOrderAppearanceSelected()
    {
        test::SettingsFixture f;
        QStringList labels;
        for (auto *b : f.screen()->findChildren<QPushButton *>()) {
            if (b->objectName().startsWith(QLatin1String("settingsTab_")))
                labels.append(b->text() + (b->property("selected").toBool() ? u"*"_s : u""_s));
        }
        QCOMPARE(labels, QStringList({u"Appearance*"_s, u"API Keys"_s, u"Updates"_s, u"System"_s,
                                      u"Legal"_s, u"About"_s}));
        QCOMPARE(f.find<QLabel>(u"sectionHeader"_s)->text(), QStringLiteral("Appearance"));
        auto *back = f.find<QWidget>(u"settingsBackButton"_s);
        QCOMPARE(back->accessibleName(), QStringLiteral("Back"));
        QCOMPARE(f.find<QLabel>(u"settingsTitle"_s)->text(), QStringLiteral("Settings"));
    }

    void sidebar_eachEntry_showsItsTab_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<SettingsTab>("tab");
        QTest::addRow("API Keys") << u"API Keys"_s << SettingsTab::apiKeys;
        QTest::addRow("Updates") << u"Updates"_s << SettingsTab::updates;
        QTest::addRow("System") << u"System"_s << SettingsTab::system;
        QTest::addRow("Legal") << u"Legal"_s << SettingsTab::legal;
        QTest::addRow("About") << u"About"_s << SettingsTab::about;
    }
    // Clicking each entry must update the provider and the header. It must also move the
    // "selected" property from Appearance to that entry.
    void sidebar_eachEntry_showsItsTab()
    {
        QFETCH(QString, label);
        QFETCH(SettingsTab, tab);
        test::SettingsFixture f;
        f.selectTab(label);
        QCOMPARE(f.c().read(selectedSettingsTabProvider), tab);
        QTRY_COMPARE(f.find<QLabel>(u"sectionHeader"_s)->text(), label);
        QVERIFY(f.find<QPushButton>(u"settingsTab_"_s + label)->property("selected").toBool());
        QVERIFY(!f.find<QPushButton>(u"settingsTab_Appearance"_s)->property("selected").toBool());
    }

    // The QPointer stays non-null only if the Updates content was not deleted. Clicking the
    // already selected tab must therefore keep the same widgets, still visible.
    void sidebar_tapSelectedEntry_contentUnchanged()
    {
        test::SettingsFixture f;
        f.selectTab(u"Updates"_s);
        QPointer<QWidget> content = f.find<QWidget>(u"checkForUpdatesRow"_s);
        QVERIFY(content);
        f.selectTab(u"Updates"_s);
        QCoreApplication::processEvents();
        QVERIFY(content);
        QVERIFY(content->isVisibleTo(f.window.get()));
    }

    void back_thenReopen_workspaceWithCancelFlagAndTabKept()
    {
        test::SettingsFixture f;
        f.selectTab(u"Updates"_s);
        // Clears the flag first, so a true value afterwards can only come from the back button.
        f.c().set(shouldCancelOperationsProvider, false);
        qobject_cast<QAbstractButton *>(f.find<QWidget>(u"settingsBackButton"_s))->click();
        QCOMPARE(f.c().read(currentContentProvider), CodeContextScreenContent::create());
        QVERIFY(f.c().read(shouldCancelOperationsProvider));
        QTRY_COMPARE(f.screen()->objectName(), QStringLiteral("CodeContextScreenContent"));
        AppShellNavigationExtension::navigateTo(f.shell, SettingsScreen::create());
        QTRY_COMPARE(f.screen()->objectName(), QStringLiteral("SettingsScreen"));
        // The reopened screen shows Updates, because the chosen tab lives in the provider and not
        // in the screen widget.
        QCOMPARE(f.find<QLabel>(u"sectionHeader"_s)->text(), QStringLiteral("Updates"));
    }

    void column_paneWidth_atMost800WithMarginsCentred_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addRow("narrow pane") << 900;
        QTest::addRow("wide pane") << 1800;
    }
    // The column width is min(800, frame width − 48), which leaves at least 24 px on each side.
    // For example, an 1800-wide window gives a column of 800. When the frame is narrower than 848,
    // the column is squeezed below 800.
    void column_paneWidth_atMost800WithMarginsCentred()
    {
        QFETCH(int, windowWidth);
        test::SettingsFixture f;
        f.selectTab(u"About"_s);
        f.window->resize(windowWidth, 700);
        auto *column = f.find<QWidget>(u"settingsColumn"_s);
        auto *frame = column->parentWidget();
        QTRY_COMPARE(column->width(), std::min(800, frame->width() - 48));
        if (frame->width() < 848)
            QVERIFY(column->width() < 800);
        // QRect::right() is x + width − 1, hence the extra −1. The left and right gaps must match
        // within 1 px, which keeps the column centred.
        const auto right = [&] { return frame->width() - column->geometry().right() - 1; };
        QTRY_VERIFY(std::abs(column->x() - right()) <= 1);
        QVERIFY(column->x() >= 24);
    }

    void linkRows_withAndWithoutSubtitle_fullRowHeight_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QStringList>("rows");
        QTest::addRow("Updates") << u"Updates"_s
                                 << QStringList{u"Check for Updates"_s, u"View Changelog"_s};
        QTest::addRow("Legal") << u"Legal"_s << QStringList{u"Privacy Policy"_s, u"Disclaimer"_s};
        QTest::addRow("System") << u"System"_s << QStringList{u"Reset App Settings"_s};
    }
    void linkRows_withAndWithoutSubtitle_fullRowHeight()
    {
        QFETCH(QString, tab);
        QFETCH(QStringList, rows);
        test::SettingsFixture f;
        f.selectTab(tab);
        QStringList seen;
        // Only the rows visible in the window count, in findChildren order. Each must be at least
        // 40 px high and reachable with Tab.
        for (auto *row : f.screen()->findChildren<LinkRow *>()) {
            if (!row->isVisibleTo(f.window.get()))
                continue;
            seen.append(row->accessibleName());
            // A row without a subtitle is as tall as its icon and title, never squeezed.
            QTRY_VERIFY2(row->height() >= 40, qPrintable(row->accessibleName()));
            QVERIFY(row->focusPolicy() & Qt::TabFocus);
        }
        QCOMPARE(seen, rows);
    }

    void linkRows_tint_titleAsAnyRowGlyphsTinted_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("errorTint");
        QTest::addRow("Check for Updates") << u"Updates"_s << u"Check for Updates"_s << false;
        QTest::addRow("View Changelog") << u"Updates"_s << u"View Changelog"_s << false;
        QTest::addRow("Privacy Policy") << u"Legal"_s << u"Privacy Policy"_s << false;
        QTest::addRow("Disclaimer") << u"Legal"_s << u"Disclaimer"_s << false;
        QTest::addRow("Reset App Settings") << u"System"_s << u"Reset App Settings"_s << true;
    }
    // The title uses the onSurface colour at Medium weight. The first and last layout items are
    // glyph labels, tinted with the error colour for the reset row and the primary colour for all
    // others.
    void linkRows_tint_titleAsAnyRowGlyphsTinted()
    {
        QFETCH(QString, tab);
        QFETCH(QString, row);
        QFETCH(bool, errorTint);
        test::SettingsFixture f;
        f.selectTab(tab);
        LinkRow *found = nullptr;
        // The lambda runs anew on each retry. It keeps the last visible LinkRow whose title
        // matches.
        QTRY_VERIFY([&] {
            for (auto *r : f.screen()->findChildren<LinkRow *>()) {
                if (r->isVisibleTo(f.window.get()) && r->title() == row)
                    found = r;
            }
            return found != nullptr;
        }());
        const auto &scheme = currentTheme(found)->colorScheme;
        auto *title = found->findChild<QLabel *>(u"linkTitle"_s);
        // ensurePolished applies the style before the palette and font are read.
        title->ensurePolished();
        QCOMPARE(title->palette().color(title->foregroundRole()), scheme.onSurface);
        QCOMPARE(title->font().weight(), QFont::Medium);
        const QColor glyph = errorTint ? scheme.error : scheme.primary;
        for (int at : {0, found->layout()->count() - 1}) {
            auto *mark = qobject_cast<QLabel *>(found->layout()->itemAt(at)->widget());
            QVERIFY(mark);
            mark->ensurePolished();
            QCOMPARE(mark->palette().color(mark->foregroundRole()), glyph);
        }
    }

    // Dark mode offers White as the fifth row, light mode offers Black, and system mode offers
    // only four rows. A stored white in light mode matches no row. A colour with alpha 0x80 also
    // matches no row, so the comparison includes alpha.
    void accentCard_modeAndAccent_rowsAndMark_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<QRgb>("accent");
        QTest::addColumn<QStringList>("rows");
        QTest::addRow("dark, blue")
            << ThemeMode::dark << kAccentBlue
            << QStringList{u"Purple"_s, u"Blue*"_s, u"Green"_s, u"Red"_s, u"White"_s};
        QTest::addRow("light, black")
            << ThemeMode::light << kAccentBlack
            << QStringList{u"Purple"_s, u"Blue"_s, u"Green"_s, u"Red"_s, u"Black*"_s};
        QTest::addRow("system: four rows")
            << ThemeMode::system << kAccentRed
            << QStringList{u"Purple"_s, u"Blue"_s, u"Green"_s, u"Red*"_s};
        QTest::addRow("light with a stored white: nothing marked")
            << ThemeMode::light << kAccentWhite
            << QStringList{u"Purple"_s, u"Blue"_s, u"Green"_s, u"Red"_s, u"Black"_s};
        QTest::addRow("alpha differs: nothing marked")
            << ThemeMode::dark << QRgb(0x8060A5FA)
            << QStringList{u"Purple"_s, u"Blue"_s, u"Green"_s, u"Red"_s, u"White"_s};
    }
    void accentCard_modeAndAccent_rowsAndMark()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(QRgb, accent);
        QFETCH(QStringList, rows);
        test::SettingsFixture f(mode, QColor::fromRgba(accent));
        QCOMPARE(visibleAccentRows(f.screen()), rows);
        auto *dark = f.find<QPushButton>(u"themeRadio_Dark"_s);
        auto *light = f.find<QPushButton>(u"themeRadio_Light"_s);
        // In system mode both the Dark and Light radios stay unchecked.
        QCOMPARE(dark->isChecked(), mode == ThemeMode::dark);
        QCOMPARE(light->isChecked(), mode == ThemeMode::light);
    }

    // Switching the mode swaps white and black, with the accent change notified before the mode
    // change. A red accent produces only the mode event. Clicking the already checked radio
    // produces no events.
    void themeRadio_choice_swapsAccentBeforeMode_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<QRgb>("accent");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("rows");
        QTest::addRow("dark white -> light: black first")
            << ThemeMode::dark << kAccentWhite << u"Light"_s
            << QStringList{u"accent ff000000"_s, u"mode light"_s}
            << QStringList{u"Purple"_s, u"Blue"_s, u"Green"_s, u"Red"_s, u"Black*"_s};
        QTest::addRow("light black -> dark: white first")
            << ThemeMode::light << kAccentBlack << u"Dark"_s
            << QStringList{u"accent ffffffff"_s, u"mode dark"_s}
            << QStringList{u"Purple"_s, u"Blue"_s, u"Green"_s, u"Red"_s, u"White*"_s};
        QTest::addRow("red stays red -> light")
            << ThemeMode::dark << kAccentRed << u"Light"_s << QStringList{u"mode light"_s}
            << QStringList{u"Purple"_s, u"Blue"_s, u"Green"_s, u"Red*"_s, u"Black"_s};
        QTest::addRow("red stays red -> dark")
            << ThemeMode::light << kAccentRed << u"Dark"_s << QStringList{u"mode dark"_s}
            << QStringList{u"Purple"_s, u"Blue"_s, u"Green"_s, u"Red*"_s, u"White"_s};
        QTest::addRow("system white -> light")
            << ThemeMode::system << kAccentWhite << u"Light"_s
            << QStringList{u"accent ff000000"_s, u"mode light"_s}
            << QStringList{u"Purple"_s, u"Blue"_s, u"Green"_s, u"Red"_s, u"Black*"_s};
        QTest::addRow("system black -> dark")
            << ThemeMode::system << kAccentBlack << u"Dark"_s
            << QStringList{u"accent ffffffff"_s, u"mode dark"_s}
            << QStringList{u"Purple"_s, u"Blue"_s, u"Green"_s, u"Red"_s, u"White*"_s};
        QTest::addRow("marked radio: nothing")
            << ThemeMode::dark << kAccentWhite << u"Dark"_s << QStringList{}
            << QStringList{u"Purple"_s, u"Blue"_s, u"Green"_s, u"Red"_s, u"White*"_s};
    }
    void themeRadio_choice_swapsAccentBeforeMode()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(QRgb, accent);
        QFETCH(QString, choice);
        QFETCH(QStringList, events);
        QFETCH(QStringList, rows);
        test::SettingsFixture f(mode, QColor::fromRgba(accent));
        QStringList seen;
        // Each listener appends in notification order. For example, black is logged as "accent
        // ff000000".
        auto a = f.c().listen(accentColorProvider, [&](const QColor &, const QColor &next) {
            seen.append(u"accent "_s + QString::number(next.rgba(), 16));
        });
        auto m = f.c().listen(themeProvider, [&](ThemeMode, ThemeMode next) {
            seen.append(u"mode "_s + themeModeName(next));
        });
        f.find<QPushButton>(u"themeRadio_"_s + choice)->click();
        // Compared without waiting, so both notifications must fire during the click itself.
        QCOMPARE(seen, events);
        QTRY_COMPARE(visibleAccentRows(f.screen()), rows);
        // The stored mode must read "ThemeMode." plus the current mode's name. The stored accent
        // is checked only when the accent was actually swapped, which gives two events.
        if (!events.isEmpty()) {
            // Stored as shown.
            QTRY_COMPARE(f.platform->preferences().m_values.value(u"theme_mode"_s).toString(),
                         "ThemeMode."_L1 + themeModeName(f.c().read(themeProvider)));
        }
        if (events.size() == 2) {
            QTRY_COMPARE(f.platform->preferences().m_values.value(u"accent_color"_s).toLongLong(),
                         qint64(f.c().read(accentColorProvider).rgba()));
        }
    }

    void accentRow_tap_setsColourAlsoWhenCurrent_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QRgb>("expected");
        QTest::addRow("Green") << u"Green"_s << kAccentGreen;
        QTest::addRow("Purple") << u"Purple"_s << kAccentPurple;
        QTest::addRow("current Blue is stored again") << u"Blue"_s << kAccentBlue;
    }
    // Clicking any row, including the one already marked, stores its colour again. Exactly one row
    // must then carry the mark.
    void accentRow_tap_setsColourAlsoWhenCurrent()
    {
        QFETCH(QString, row);
        QFETCH(QRgb, expected);
        test::SettingsFixture f;
        f.find<QPushButton>(u"accentRow_"_s + row)->click();
        QCOMPARE(f.c().read(accentColorProvider).rgba(), expected);
        QTRY_COMPARE(f.platform->preferences().m_values.value(u"accent_color"_s).toLongLong(),
                     qint64(expected));
        QTRY_COMPARE(visibleAccentRows(f.screen()).filter(u"*"_s), QStringList{row + u"*"_s});
    }

    void checkForUpdates_updaterOutcome_dialogsAndConsole_data()
    {
        QTest::addColumn<int>("mode"); // -1: no updater registered
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QString>("consoleLine");
        QTest::addRow("returns") << int(ScriptedUpdater::Mode::returns) << QString()
                                 << u"Checked for updates successfully"_s;
        QTest::addRow("fails at once") << int(ScriptedUpdater::Mode::failsAtOnce)
                                       << u"Error checking for updates: feed unreachable"_s
                                       << u"Error checking for updates: feed unreachable"_s;
        QTest::addRow("throws on the call") << int(ScriptedUpdater::Mode::throwsOnCall)
                                            << u"Error checking for updates: updater crashed"_s
                                            << u"Error checking for updates: updater crashed"_s;
        QTest::addRow("fails with markup")
            << int(ScriptedUpdater::Mode::failsWithMarkup)
            << u"Error checking for updates: <img src=\"/etc/x.png\"><b>down</b> & out"_s
            << u"Error checking for updates: <img src=\"/etc/x.png\"><b>down</b> & out"_s;
        QTest::addRow("no updater")
            << -1 << u"Failed to check for updates: the software updater is not registered"_s
            << QString();
    }
    // The updater is registered before the Updates tab opens. The test then waits until the
    // progress dialog is gone. Success leaves no dialog and no message. Each failure, and a
    // missing updater, leaves an "Error" dialog with plain-text content and a re-enabled row.
    void checkForUpdates_updaterOutcome_dialogsAndConsole()
    {
        QFETCH(int, mode);
        QFETCH(QString, errorText);
        QFETCH(QString, consoleLine);
        test::SettingsFixture f;
        std::shared_ptr<ScriptedUpdater> updater;
        if (mode >= 0) {
            updater = std::make_shared<ScriptedUpdater>(ScriptedUpdater::Mode(mode));
            platform::registry().add<platform::SoftwareUpdater>(u"updater"_s, updater);
        }
        f.selectTab(u"Updates"_s);
        test::ConsoleCapture console;
        auto *row = f.find<QPushButton>(u"checkForUpdatesRow"_s);
        QTRY_VERIFY(row);
        row->click();
        // Waits until no dialog is on top, or the top one is no longer the progress dialog.
        QTRY_VERIFY(!ModalDialog::top(f.window.get())
                    || ModalDialog::top(f.window.get())->content()->objectName()
                           != u"updateProgressDialog"_s);
        if (updater)
            QCOMPARE(updater->backgroundFlags, QList<bool>{false});
        if (!consoleLine.isEmpty())
            QVERIFY(console.contains(consoleLine));
        auto *dialog = ModalDialog::top(f.window.get());
        if (errorText.isEmpty()) {
            QVERIFY(!dialog);
            QVERIFY(lastMessage(f.window.get()).isEmpty());
            return;
        }
        QVERIFY(dialog);
        QCOMPARE(dialog->content()->objectName(), QStringLiteral("updateErrorDialog"));
        QCOMPARE(dialog->content()->findChild<QLabel *>(u"dialogTitle"_s)->text(),
                 QStringLiteral("Error"));
        bool found = false;
        for (auto *l : dialog->content()->findChildren<QLabel *>())
            found = found || (l->text() == errorText && l->textFormat() == Qt::PlainText);
        QVERIFY2(found, qPrintable(errorText));
        test::button(dialog, u"OK"_s)->click();
        QTRY_VERIFY(!ModalDialog::top(f.window.get()));
        QVERIFY(f.find<QPushButton>(u"checkForUpdatesRow"_s)->isEnabled());
    }

    // Gated never finishes on its own. checkForUpdates suspends and parks its handle until the
    // test resumes it. That keeps the progress dialog up while a click beside it and Escape are
    // tried.
    void progressDialog_clickBesideWhileChecking_staysOpenUntilAnswer()
    {
        test::SettingsFixture f;
        // Answers only when the test resumes it.
        struct Gated final : platform::SoftwareUpdater
        {
            std::coroutine_handle<> waiting;
            struct Wait
            {
                Gated *self;
                // Returning false forces a suspension. await_suspend then stores the handle in the
                // updater for the test to resume.
                bool await_ready() const noexcept { return false; }
                void await_suspend(std::coroutine_handle<> h) { self->waiting = h; }
                void await_resume() const noexcept {}
            };
            QCoro::Task<> setFeedURL(QString) override { co_return; }
            QCoro::Task<> setScheduledCheckInterval(int) override { co_return; }
            QCoro::Task<> checkForUpdates(bool) override
            {
                Wait wait{this};
                co_await wait;
            }
        };
        auto updater = std::make_shared<Gated>();
        platform::registry().add<platform::SoftwareUpdater>(u"updater"_s, updater);
        f.selectTab(u"Updates"_s);
        f.find<QPushButton>(u"checkForUpdatesRow"_s)->click();
        auto *dialog = ModalDialog::top(f.window.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->content()->objectName(), QStringLiteral("updateProgressDialog"));
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClick(dialog, Qt::Key_Escape);
        // The same dialog must still be on top after both dismissal attempts.
        QCOMPARE(ModalDialog::top(f.window.get()), dialog);
        QVERIFY(updater->waiting);
        // Resuming finishes the check, after which the progress dialog must close.
        updater->waiting.resume();
        QTRY_VERIFY(!ModalDialog::top(f.window.get()));
    }

    void openChangelog_launcher_consoleOnly_data()
    {
        QTest::addColumn<bool>("canOpen");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("opened");
        QTest::addRow("opens") << true << true << false << QString() << 1;
        QTest::addRow("cannot open") << false << true << false
                                     << u"Could not launch https://site.test/changelog.html"_s << 0;
        QTest::addRow("browser does not start")
            << true << false << false << u"Could not launch https://site.test/changelog.html"_s
            << 0;
        QTest::addRow("launcher fails")
            << true << true << true << u"Error launching URL: launcher broke"_s << 0;
    }
    // The changelog URL is QUILLMERE_SITE_URL plus "/changelog.html". asked records every URL
    // requested, and opened records only the ones that opened. Each failure writes its own console
    // line, and none of them shows a message bar.
    void openChangelog_launcher_consoleOnly()
    {
        QFETCH(bool, canOpen);
        QFETCH(bool, starts);
        QFETCH(bool, failure);
        QFETCH(QString, line);
        QFETCH(int, opened);
        // Set before the fixture is built. It is removed at the end so other tests do not see it.
        qputenv("QUILLMERE_SITE_URL", "https://site.test");
        test::SettingsFixture f;
        f.browser->canOpen = canOpen;
        f.browser->starts = starts;
        f.browser->failure = failure;
        f.selectTab(u"Updates"_s);
        test::ConsoleCapture console;
        f.find<QPushButton>(u"viewChangelogRow"_s)->click();
        QTRY_COMPARE(f.browser->asked,
                     QList<QUrl>{QUrl(QStringLiteral("https://site.test/changelog.html"))});
        QCOMPARE(f.browser->opened.size(), opened);
        if (!line.isEmpty())
            QTRY_VERIFY(console.contains(line));
        QVERIFY(lastMessage(f.window.get()).isEmpty());
        qunsetenv("QUILLMERE_SITE_URL");
    }

    void legalRow_cannotOpen_messageFourSeconds_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("handler"); // true: a handler exists, but the browser fails to start
        QTest::addRow("privacy") << u"Privacy Policy"_s << u"/privacy-policy.html"_s
                                 << u"Could not open Privacy Policy URL"_s << false;
        QTest::addRow("disclaimer") << u"Disclaimer"_s << u"/disclaimer.html"_s
                                    << u"Could not open Disclaimer URL"_s << false;
        QTest::addRow("privacy, browser does not start")
            << u"Privacy Policy"_s << u"/privacy-policy.html"_s
            << u"Could not open Privacy Policy URL"_s << true;
        QTest::addRow("disclaimer, browser does not start")
            << u"Disclaimer"_s << u"/disclaimer.html"_s << u"Could not open Disclaimer URL"_s
            << true;
    }
    // The first fixture's browser fails, either because no handler exists or because one exists
    // but does not start. Both give the same 4000 ms default-coloured message, with the URL asked
    // once and nothing opened. The second fixture uses the default browser, which opens the URL
    // without a message.
    void legalRow_cannotOpen_messageFourSeconds()
    {
        QFETCH(QString, row);
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(bool, handler);
        qputenv("QUILLMERE_SITE_URL", "https://site.test");
        {
            test::SettingsFixture f;
            f.browser->canOpen = handler;
            f.browser->starts = false;
            f.selectTab(u"Legal"_s);
            f.find<QPushButton>(u"legalRow_"_s + row)->click();
            QTRY_COMPARE(lastMessage(f.window.get()), message);
            auto *bar = MessageBar::current(f.window.get());
            QCOMPARE(bar->options().durationMs, 4000);
            QVERIFY(!bar->options().backgroundColor.isValid());
            QCOMPARE(f.browser->asked, QList<QUrl>{QUrl(u"https://site.test"_s + path)});
            QVERIFY(f.browser->opened.isEmpty());
        }
        {
            test::SettingsFixture f;
            f.selectTab(u"Legal"_s);
            f.find<QPushButton>(u"legalRow_"_s + row)->click();
            QTRY_COMPARE(f.browser->opened, QList<QUrl>{QUrl(u"https://site.test"_s + path)});
            QVERIFY(lastMessage(f.window.get()).isEmpty());
        }
        qunsetenv("QUILLMERE_SITE_URL");
    }

    void aboutTab_eachShowing_loadingThenVersion()
    {
        test::SettingsFixture f;
        // Package info is registered after the fixture but before About is shown. The screen
        // therefore finds it when it asks for the version.
        platform::registry().add<platform::PackageInfo>(u"package_info"_s,
                                                        std::make_shared<test::FakePackageInfo>());
        f.selectTab(u"About"_s);
        QCOMPARE(f.find<QLabel>(u"aboutTitle"_s)->text(), QStringLiteral("Tessbrook"));
        // The placeholder shows first, and the version replaces it once the info arrives.
        QCOMPARE(f.find<QLabel>(u"versionLine"_s)->text(), QStringLiteral("Loading version..."));
        QTRY_COMPARE(f.find<QLabel>(u"versionLine"_s)->text(), QStringLiteral("Version 2.1.0+7"));
        QVERIFY(!f.find<QLabel>(u"rightsNotice"_s)->text().isEmpty());
        f.selectTab(u"Legal"_s);
        f.selectTab(u"About"_s);
        // Leaving and returning rebuilds the About content, so the label is looked up again. It
        // must restart from "Loading version..." and fetch the version anew.
        QTRY_VERIFY(f.find<QLabel>(u"versionLine"_s));
        QCOMPARE(f.find<QLabel>(u"versionLine"_s)->text(), QStringLiteral("Loading version..."));
        QTRY_COMPARE(f.find<QLabel>(u"versionLine"_s)->text(), QStringLiteral("Version 2.1.0+7"));
    }

    // With no package info registered, the line still shows the loading text after 50 ms.
    void aboutTab_noPackageInformation_keepsLoading()
    {
        test::SettingsFixture f;
        f.selectTab(u"About"_s);
        QTest::qWait(50);
        QCOMPARE(f.find<QLabel>(u"versionLine"_s)->text(), QStringLiteral("Loading version..."));
    }
};

// QTEST_MAIN builds the application and runs each private slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SettingsScreenTest)
#include "settings_screen_test.moc"
