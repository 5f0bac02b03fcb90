// The keyboard and the accessibility layer in the running window, in both themes: every control
// shows its focus, the keyboard lands where the user is after each navigation, rows are what
// they look like to screen readers, and the whole journey works with the keyboard alone.
// With QUILLMERE_SNAPSHOT_DIR set, each focused control is saved as a PNG for looking at.

#include "my_app.h"
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "providers/custom_prompt_provider.h"
#include "providers/file_system_provider.h"
#include "providers/theme_provider.h"
#include "providers/workspace_content_provider.h"
#include "screens/ai_model_selection_screen.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/prompt_library_screen.h"
#include "screens/settings_screen.h"
#include "services/database.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/shell/app_shell.h"

#include "support/app_window_fixture.h"
#include "support/await.h"
#include "support/widget_lookup.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace quillmere;

namespace {

// Turns an 8-bit sRGB channel into linear light, the form the luminance weights need. For example,
// 255 gives 1.0 and 0 gives 0.0, and inputs up to about 10 of 255 take the linear branch.
double channel(int v)
{
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance from 0 to 1, with green weighted most. White gives 0.2126 + 0.7152 + 0.0722 =
// 1.0 and black gives 0.0.
double luminance(QRgb c)
{
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

/// The contrast ratio of two opaque colours, 1 to 21.
double contrast(QRgb a, QRgb b)
{
    // Argument order does not matter because of the max/min. The 0.05 offset keeps black finite:
    // white against black is (1.0 + 0.05) / (0 + 0.05) = 21, and a colour against itself is 1.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// How many pixels of `after` contrast with the same pixel of `before` by at least 3:1.
int indicatorPixels(const QImage &before, const QImage &after)
{
    // Both grabs go to RGB32 so pixel() returns opaque colours that compare alike whatever format
    // the grab had.
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    // Only the overlap of the two images is scanned, so images of different sizes are not read
    // past their edges. Each pixel pair counts once if it reaches 3:1.
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            if (contrast(a.pixel(x, y), b.pixel(x, y)) >= 3.0)
                ++count;
        }
    }
    return count;
}

// Label for failure messages: class name, object name and quoted accessible name. A null widget
// prints as "nothing", since the focus may be on no widget at all.
QString describe(const QWidget *w)
{
    return w ? QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() + u" \""_s
                   + w->accessibleName() + u'"'
             : u"nothing"_s;
}

// True only when the widget has an accessibility interface and that interface reports the checked
// state. A widget without one counts as unchecked.
bool reportsChecked(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface && iface->state().checked;
}

} // namespace

class KeyboardFocusTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::AppWindowFixture> m_app;
    // Taken from the fixture in each init and used only while m_app holds the running window.
    MyApp *m_root = nullptr;
    // One temporary folder lives as long as the test object and serves every test.
    // openProjectOnPick writes its files into it, and the fake folder picker answers with its
    // path.
    QTemporaryDir m_project;
    // Counts key presses sent through press and type since init. It appears in warnings and in the
    // journey's log lines.
    int m_presses = 0;
    // Descriptions of focused widgets that had no visible focus ring over them after a press. The
    // keyboard journey requires this list to end empty.
    QStringList m_unseenFocus;

    state::Container &c() { return m_root->container(); }
    // The shell's right pane holds the screen on show, and its object name tells which screen that
    // is.
    QWidget *pane() { return m_root->findChild<AppShell *>()->rightPane(); }
    QWidget *window() { return m_app->window(); }
    static QWidget *focused() { return QApplication::focusWidget(); }

    void navigate(const ContentScreenPtr &screen)
    {
        AppShellNavigationExtension::navigateTo(m_root, screen);
        // Navigation may show the new pane only after events run, so this polls until the pane's
        // object name equals the screen's type name.
        QTRY_VERIFY(pane() && pane()->objectName() == screen->typeName());
    }

    /// The visible widget of that object name (and accessible name, when given).
    QWidget *named(const QString &objectName, const QString &accessibleName = {})
    {
        // Returns the first visible match in findChildren order, skipping hidden widgets of the
        // same name. An empty accessible name matches any widget.
        for (auto *w : m_root->findChildren<QWidget *>(objectName)) {
            if (w->isVisible()
                && (accessibleName.isEmpty() || w->accessibleName() == accessibleName))
                return w;
        }
        return nullptr;
    }
    QWidget *withName(const QString &accessibleName)
    {
        // Matches on accessible name only, but only among visible widgets that take Tab focus, so
        // a widget the keyboard cannot reach is never returned.
        for (auto *w : m_root->findChildren<QWidget *>()) {
            if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus)
                && w->accessibleName() == accessibleName)
                return w;
        }
        return nullptr;
    }

    /// Where the keyboard lands can be seen: inside its scroll area's view.
    static void verifyInView(QWidget *control)
    {
        // Only the nearest QScrollArea ancestor is checked, and a control outside any scroll area
        // passes. The control's rectangle, mapped into viewport coordinates, must lie wholly
        // inside the viewport, so a half-visible control fails.
        for (QWidget *p = control->parentWidget(); p; p = p->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(p)) {
                const QRect shown(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
                QVERIFY2(area->viewport()->rect().contains(shown),
                         qPrintable(describe(control) + u" is scrolled out of view"_s));
                return;
            }
        }
    }

    void settle()
    {
        // Three rounds of event processing, each with a 10 ms wait, give chained deferred work
        // such as layout and repaint time to finish before a grab or a check.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }

    /// The window around `w` (6 px beyond its edges) as it is painted now.
    QImage around(QWidget *w, QRect *area)
    {
        // The area is fixed on the first call, while it is still null. The before and after grabs
        // then cover the same pixels, so indicatorPixels compares like with like. It is clipped to
        // the window, so a control near the edge gives a smaller grab.
        if (area->isNull())
            *area = QRect(w->mapTo(window(), QPoint(0, 0)), w->size())
                        .adjusted(-6, -6, 6, 6)
                        .intersected(window()->rect());
        return window()->grab(*area).toImage();
    }

    // The journey's keyboard: every press is counted, and after each the focus must show.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The key goes to the focus widget, or to the window when nothing has focus, so the first
        // press of a journey still reaches the app.
        QWidget *target = focused() ? focused() : window();
        QTest::keyClick(target, key, mods);
        ++m_presses;
        settle();
        noteFocusShown();
    }
    void type(const QString &text)
    {
        // Sends one click per character as a Latin-1 key code, so callers pass plain ASCII.
        // Settling and the focus-ring check happen once, after the last character.
        for (QChar ch : text) {
            QTest::keyClick(focused(), ch.toLatin1());
            ++m_presses;
        }
        settle();
        noteFocusShown();
    }
    void noteFocusShown()
    {
        // No focus widget records nothing.
        QWidget *f = focused();
        if (!f)
            return;
        auto *ring = m_root->findChild<QWidget *>(u"focusRing"_s);
        // The focus counts as shown only if a visible "focusRing" child overlaps the focused
        // control's rectangle, mapped into m_root coordinates.
        const QRect control(f->mapTo(m_root, QPoint(0, 0)), f->size());
        if (!ring || !ring->isVisible() || !ring->geometry().intersects(control))
            m_unseenFocus.append(describe(f));
    }
    /// Presses Tab (or Shift+Tab) until `reached` holds; fails when the focus stops moving.
    bool tabUntil(const std::function<bool(QWidget *)> &reached, bool backwards = false)
    {
        // Allows at most 80 presses. The goal is tested before each press, so a focus already
        // there returns true with no presses. A non-null focus that does not move after a press
        // fails at once with a warning. A null focus that stays null keeps trying until the limit.
        for (int i = 0; i < 80; ++i) {
            if (focused() && reached(focused()))
                return true;
            QWidget *before = focused();
            press(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            if (focused() == before && before) {
                qWarning("the focus stays on %s after %d key presses", qPrintable(describe(before)),
                         m_presses);
                return false;
            }
        }
        return false;
    }
    static std::function<bool(QWidget *)> isNamed(const QString &objectName)
    {
        // Each predicate captures its string by value, so it can outlive the argument it was built
        // from. isNamed tests the object name and isCalled the accessible name.
        return [objectName](QWidget *w) { return w->objectName() == objectName; };
    }
    static std::function<bool(QWidget *)> isCalled(const QString &accessibleName)
    {
        return [accessibleName](QWidget *w) { return w->accessibleName() == accessibleName; };
    }

    void openProjectOnPick()
    {
        // Writes two small files so the opened folder has entries to show. WriteOnly truncates, so
        // later calls leave the same two files. The fake picker then answers the next folder
        // request with this path.
        for (const char *name : {"alpha.txt", "beta.txt"}) {
            QFile f(QDir(m_project.path()).filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("text\n");
        }
        m_app->fakes().folderPicker->answers = {m_project.path()};
    }

    /// The control of the focus table's row `key`, on the screen it belongs to.
    QWidget *control(const QString &key)
    {
        // Keys have the form "screen/name". For example, "settings/themeRadio_Light" gives screen
        // "settings" and name "themeRadio_Light". Workspace keys match no branch and stay on the
        // screen already shown.
        const QString screen = key.section(u'/', 0, 0);
        const QString name = key.section(u'/', 1);
        if (screen == u"settings"_s) {
            // The tab comes from the name's prefix: keyButton gives the API keys tab, linkRow the
            // updates tab, and anything else the appearance tab. So "settingsTab_Updates" is
            // looked for on the appearance tab.
            const SettingsTab tab = name.startsWith(u"keyButton"_s) ? SettingsTab::apiKeys
                                    : name.startsWith(u"linkRow"_s) ? SettingsTab::updates
                                                                    : SettingsTab::appearance;
            c().set(selectedSettingsTabProvider, tab);
            AppShellNavigationExtension::navigateTo(m_root, SettingsScreen::create());
        } else if (screen == u"models"_s) {
            // The custom models come from the database once: the rows are made again then.
            c().read(aiModelsProvider);
            // Waits for the database read before navigating, so the screen is built after the rows
            // have been made again.
            test::await(AppDatabase::instance()->getAllCustomModels());
            settle();
            AppShellNavigationExtension::navigateTo(m_root, AIModelSelectionScreen::create());
            (void)QTest::qWaitFor([this] { return named(u"modelRow"_s) != nullptr; });
        } else if (screen == u"prompts"_s) {
            // Adds one prompt so the library shows a promptEntry row to focus.
            test::await(c().notifier(customPromptsProvider)
                            .addPrompt(CustomPrompt::create(u"Review"_s, u"Look"_s,
                                                            CustomPromptType::analysis)));
            AppShellNavigationExtension::navigateTo(m_root, PromptLibraryScreen::create());
            (void)QTest::qWaitFor([this] { return named(u"promptEntry"_s) != nullptr; });
        }
        settle();
        // The model screen opens scrolled to the row of the model in use, which has the keyboard.
        if (auto *row = qobject_cast<AIModelRow *>(focused()); row && name == u"modelRow"_s)
            return row;
        // Link rows are told apart by their "variant" property rather than by object name. The
        // first visible one in the pane is used.
        if (name == u"linkRow"_s) {
            for (auto *w : pane()->findChildren<QPushButton *>()) {
                if (w->isVisible() && w->property("variant").toString() == u"linkRow"_s)
                    return w;
            }
            return nullptr;
        }
        // A quoted name is an accessible name, and mid strips the quotes. For example, "\"Copy
        // question\"" (15 characters) gives mid(1, 13), which is "Copy question".
        if (name.startsWith(u'"'))
            return withName(name.mid(1, name.size() - 2));
        return named(name);
    }

private slots:
    void initTestCase_data()
    {
        // A global data column makes every test run once per theme, and QFETCH_GLOBAL reads it
        // inside the tests.
        QTest::addColumn<QString>("mode");
        QTest::addRow("light") << u"ThemeMode.light"_s;
        QTest::addRow("dark") << u"ThemeMode.dark"_s;
    }
    void init()
    {
        QFETCH_GLOBAL(QString, mode);
        QVERIFY(m_project.isValid());
        // Each test gets a fresh window fixture in the theme of the current global row, shown at
        // 1280 by 800.
        m_app = std::make_unique<test::AppWindowFixture>(mode, 0xFF3B82F6);
        m_app->start(QSize(1280, 800));
        m_root = m_app->root();
        QVERIFY(m_root);
        // Waits for the window to be active so setFocus really gives a focus widget and key clicks
        // reach it.
        QVERIFY(QTest::qWaitForWindowActive(window()));
        // The test object lives across tests, so the counters are reset here.
        m_presses = 0;
        m_unseenFocus.clear();
    }
    // Dropping the fixture closes the window, so the next init starts from a new app.
    void cleanup() { m_app.reset(); }

    void focusIndicator_eachControl_contrastsThreeToOne_data()
    {
        QTest::addColumn<QString>("key");
        // Each key names one control as "screen/name", and a quoted name is that control's
        // accessible name.
        for (const char *key : {
                 "workspace/settingsButton",
                 "workspace/chooseDirectoryButton",
                 "workspace/\"Copy question\"",
                 "workspace/enhanceButton",
                 "workspace/analyzeButton",
                 "workspace/questionBox",
                 "workspace/analysisBox",
                 "workspace/fileContentsBox",
                 "workspace/modelChip",
                 "workspace/\"Prompts Library\"",
                 "workspace/\"Reload file contents (Use if files changed)\"",
                 "settings/settingsBackButton",
                 "settings/settingsTab_Updates",
                 "settings/themeRadio_Light",
                 "settings/accentRow_Green",
                 "settings/linkRow",
                 "settings/keyButton",
                 "models/modelRow",
                 "models/backButton",
                 "prompts/createPromptButton",
                 "prompts/promptEntry",
             })
            QTest::addRow("%s", key) << QString::fromLatin1(key);
    }
    void focusIndicator_eachControl_contrastsThreeToOne()
    {
        QFETCH_GLOBAL(QString, mode);
        QFETCH(QString, key);
        QWidget *w = control(key);
        QVERIFY2(w, qPrintable(key));
        QVERIFY(w->focusPolicy() & Qt::TabFocus);
        // Focus is cleared first so the plain grab shows the control with no indicator.
        if (focused())
            focused()->clearFocus();
        settle();
        QRect area;
        const QImage plain = around(w, &area);
        w->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), w);
        settle();
        const QImage shown = around(w, &area);
        const QString dir = qEnvironmentVariable("QUILLMERE_SNAPSHOT_DIR");
        if (!dir.isEmpty()) {
            // Builds the file name from the theme and the key; the regex turns each run of other
            // characters into one underscore. For example, mode "ThemeMode.dark" and key
            // "workspace/\"Copy question\"" give "focus-dark-workspace_Copy_question_.png".
            QString file = u"focus-%1-%2.png"_s.arg(mode.section(u'.', 1), key);
            file.replace(QRegularExpression(u"[^A-Za-z0-9.-]+"_s), u"_"_s);
            shown.save(QDir(dir).filePath(file));
        }
        // At least a one-pixel line all round the control.
        const int needed = 2 * (w->width() + w->height());
        // For example, a 100 by 30 button needs 2 × (100 + 30) = 260 pixels that differ at 3:1
        // between the plain and focused grabs. Pixels in the margin beyond the control count too,
        // so a ring drawn outside it passes.
        const int found = indicatorPixels(plain, shown);
        QVERIFY2(found >= needed,
                 qPrintable(u"%1: %2 pixels at 3:1, %3 needed"_s.arg(key).arg(found).arg(needed)));
    }

    void fileTree_currentRowMoves_visibly()
    {
        // With the picker primed, Space on chooseDirectoryButton opens the project folder and the
        // file tree appears.
        openProjectOnPick();
        named(u"chooseDirectoryButton"_s)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_VERIFY(named(u"fileTree"_s));
        auto *tree = named(u"fileTree"_s);
        // The tree is focused before the first grab, so only the current-row marking changes
        // between the two grabs.
        tree->setFocus(Qt::TabFocusReason);
        settle();
        QRect area;
        const QImage first = around(tree, &area);
        QTest::keyClick(tree, Qt::Key_Down);
        settle();
        // Reuses the area from the first grab, so both images cover the same pixels. A 300 px wide
        // tree, for example, needs 600 changed pixels.
        const QImage second = around(tree, &area);
        QFETCH_GLOBAL(QString, mode);
        m_app->snapshot(u"focus-%1-tree.png"_s.arg(mode.section(u'.', 1)));
        // The row outline leaves one row and marks the next: two row outlines change.
        QVERIFY2(indicatorPixels(first, second) >= 2 * tree->width(),
                 qPrintable(QString::number(indicatorPixels(first, second))));
    }

    void rows_accessibleActions_chooseWithOneCheckedRowPerGroup_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("row");
        // Every row is tried with both the toggle and the press action in each theme: 2 actions ×
        // 4 rows × 2 themes gives 16 runs.
        for (const QString &action : {QAccessibleActionInterface::toggleAction(),
                                      QAccessibleActionInterface::pressAction()}) {
            for (const char *row :
                 {"themeRadio_Dark", "themeRadio_Light", "accentRow_Purple", "accentRow_Green"})
                QTest::addRow("%s %s", qPrintable(action), row)
                    << action << QString::fromLatin1(row);
        }
    }
    void rows_accessibleActions_chooseWithOneCheckedRowPerGroup()
    {
        QFETCH_GLOBAL(QString, mode);
        QFETCH(QString, action);
        QFETCH(QString, row);
        // The appearance tab is chosen before navigating, so the theme and accent rows are visible
        // for named().
        c().set(selectedSettingsTabProvider, SettingsTab::appearance);
        navigate(SettingsScreen::create());
        QWidget *w = named(row);
        QVERIFY(w);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY(iface);
        // Each row must present itself as a radio button and offer the action under test by name.
        QCOMPARE(iface->role(), QAccessible::RadioButton);
        QVERIFY(iface->actionInterface());
        QVERIFY(iface->actionInterface()->actionNames().contains(action));
        iface->actionInterface()->doAction(action);
        settle();
        // Theme rows are checked against themeProvider, and accent rows against the rgba of
        // accentColorProvider. A row name not ending in Dark or Green expects Light or Purple.
        const bool themeRow = row.startsWith(u"theme"_s);
        if (themeRow) {
            QTRY_COMPARE(c().read(themeProvider),
                         row.endsWith(u"Dark"_s) ? ThemeMode::dark : ThemeMode::light);
        } else {
            const QRgb colour = row.endsWith(u"Green"_s) ? kAccentGreen : kAccentPurple;
            QTRY_COMPARE(c().read(accentColorProvider).rgba(), colour);
        }
        settle();
        // Exactly one row of each group reports checked: the chosen one.
        QStringList checked;
        // Counts only visible push buttons in the pane whose names carry the group's prefix.
        // Comparing with a one-item list fails on no checked row as well as on several.
        for (auto *r : pane()->findChildren<QPushButton *>()) {
            const QString name = r->objectName();
            if (r->isVisible() && name.startsWith(themeRow ? u"themeRadio_"_s : u"accentRow_"_s)
                && reportsChecked(r))
                checked << name;
        }
        QCOMPARE(checked, QStringList{row});
    }

    void rows_rolesAndNames_forScreenReaders()
    {
        c().set(selectedSettingsTabProvider, SettingsTab::apiKeys);
        navigate(SettingsScreen::create());
        QStringList names;
        // Each key button must show one of the two labels, and its accessible name must start with
        // that label.
        for (auto *b : pane()->findChildren<QPushButton *>(u"keyButton"_s)) {
            QVERIFY(b->text() == u"Set Key"_s || b->text() == u"Update"_s);
            QVERIFY2(b->accessibleName().startsWith(b->text()), qPrintable(b->accessibleName()));
            names << b->accessibleName();
        }
        // Four buttons with four distinct names after removeDuplicates, so a screen reader can
        // tell them apart.
        QCOMPARE(names.size(), 4);
        names.removeDuplicates();
        QCOMPARE(names.size(), 4);
        // Each listed provider name must appear in some button's accessible name. It is searched
        // in the joined string, which is also the failure message.
        for (const char *brand : {"Google", "Anthropic", "OpenAI", "xAI"})
            QVERIFY2(names.join(u'|').contains(QString::fromLatin1(brand)),
                     qPrintable(names.join(u'|')));

        navigate(AIModelSelectionScreen::create());
        QTRY_VERIFY(named(u"modelRow"_s));
        // The QTRY above ensures a visible row exists, so constFirst has an element.
        auto *row = pane()->findChildren<AIModelRow *>().constFirst();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(row);
        QCOMPARE(iface->role(), QAccessible::ListItem);
        QCOMPARE(iface->text(QAccessible::Name), row->accessibleName());
        // The code is read before the action, because the action navigates to another screen.
        const QString code = row->model()->modelCode;
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(pane()->objectName(), u"CodeContextScreenContent"_s);
        // The press action alone must both return to the workspace and set the selected model.
        QCOMPARE(c().read(selectedModelProvider)->modelCode, code);
    }

    void navigation_focusLandsWhereTheUserIs_data()
    {
        // The control pressed with Space, the screen it opens, where the keyboard lands.
        QTest::addColumn<QStringList>("steps");
        // Steps are read in threes: the control to press, the pane's expected object name, and the
        // object name that should then have focus.
        QTest::addRow("settings and back") << QStringList{
            u"settingsButton"_s,     u"SettingsScreen"_s,           u"settingsTab_Appearance"_s,
            u"settingsBackButton"_s, u"CodeContextScreenContent"_s, u"questionBox"_s};
        QTest::addRow("models and back")
            << QStringList{u"modelChip"_s,  u"AIModelSelectionScreen"_s,   u"modelRow"_s,
                           u"backButton"_s, u"CodeContextScreenContent"_s, u"questionBox"_s};
        QTest::addRow("empty prompt library and back") << QStringList{
            u"\"Prompts Library\""_s, u"PromptLibraryScreen"_s,      u"createPromptButton"_s,
            u"backButton"_s,          u"CodeContextScreenContent"_s, u"questionBox"_s};
    }
    void navigation_focusLandsWhereTheUserIs()
    {
        QFETCH(QStringList, steps);
        // i + 2 < size skips a trailing group of fewer than three steps.
        for (qsizetype i = 0; i + 2 < steps.size(); i += 3) {
            const QString &by = steps[i];
            // A quoted step is looked up by accessible name, and any other by object name.
            QWidget *w = by.startsWith(u'"') ? withName(by.mid(1, by.size() - 2)) : named(by);
            QVERIFY2(w, qPrintable(by));
            w->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w, Qt::Key_Space);
            QTRY_COMPARE(pane()->objectName(), steps[i + 1]);
            settle();
            QVERIFY2(focused() && focused()->objectName() == steps[i + 2],
                     qPrintable(by + u" -> "_s + describe(focused())));
            // On the model screen, the row of the model in use.
            if (auto *row = qobject_cast<AIModelRow *>(focused()))
                QCOMPARE(row->model()->modelCode, c().read(currentModelProvider));
            // The control that took focus must also be inside its scroll area's view.
            verifyInView(focused());
        }
    }

    void modelScreen_modelInUseAtTheEnd_scrolledIntoView()
    {
        // The last model in the list is made the one in use, so its row sits at the end of the
        // model screen.
        const QString last = c().read(aiModelsProvider).back()->modelCode;
        c().set(currentModelProvider, last);
        settle();
        named(u"modelChip"_s)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused(), Qt::Key_Space);
        // A freshly created screen is used only to get the type name the pane should show.
        QTRY_COMPARE(pane()->objectName(), AIModelSelectionScreen::create()->typeName());
        settle();
        auto *row = qobject_cast<AIModelRow *>(focused());
        QVERIFY2(row, qPrintable(describe(focused())));
        QCOMPARE(row->model()->modelCode, last);
        verifyInView(row);
    }

    void promptSave_keepsTheKeyboardInTheFieldTheUserWasIn()
    {
        navigate(PromptLibraryScreen::create());
        named(u"createPromptButton"_s)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused(), Qt::Key_Space);
        // Create must put the keyboard straight into the name field.
        QTRY_COMPARE(describe(focused()), describe(named(u"promptName"_s)));
        QTest::keyClicks(focused(), u"Mine"_s);
        // Two Tabs from the name field must reach the template field, so exactly one tab stop lies
        // between them.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(describe(focused()), describe(named(u"promptTemplate"_s)));
        QTest::keyClicks(focused(), u"Text"_s);
        // The save button is focused directly, then Space saves.
        named(u"savePromptButton"_s)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_COMPARE(c().read(customPromptsProvider).size(), 1);
        // Waits for the editor to be rebuilt after saving. The keyboard must then be in the
        // template field, even though Space was pressed on the save button.
        QTRY_VERIFY(named(u"promptTemplate"_s) && named(u"savePromptButton"_s));
        settle();
        QCOMPARE(describe(focused()), describe(named(u"promptTemplate"_s)));
    }

    void openingAFolder_putsTheKeyboardInTheTree()
    {
        openProjectOnPick();
        named(u"chooseDirectoryButton"_s)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused(), Qt::Key_Space);
        // Opening a folder must move the keyboard into the tree with no further Tab.
        QTRY_COMPARE(describe(focused()), describe(named(u"fileTree"_s)));
    }

    void panes_areNoTabStops()
    {
        for (const ContentScreenPtr &screen :
             {SettingsScreen::create(), AIModelSelectionScreen::create(),
              PromptLibraryScreen::create()}) {
            // Each of the three screens is shown in turn, and the check covers every scroll area
            // under the root.
            navigate(screen);
            settle();
            for (auto *area : m_root->findChildren<QAbstractScrollArea *>()) {
                // A scrolled pane holds controls of its own; the boxes and views are controls.
                const bool pane = qobject_cast<QScrollArea *>(area) != nullptr;
                // Only visible QScrollArea panes must refuse Tab focus, and analysisView is exempt
                // by name. Other QAbstractScrollArea widgets such as text boxes are not checked.
                if (pane && area->isVisible() && area->objectName() != u"analysisView"_s)
                    QVERIFY2(!(area->focusPolicy() & Qt::TabFocus), qPrintable(describe(area)));
            }
        }
    }

    void journey_keyboardOnly_focusShownAtEveryStep()
    {
        QFETCH_GLOBAL(QString, mode);
        test::await(c().notifier(apiKeyProvider).setApiKey(u"gemini-key"_s, u"gemini"_s));
        openProjectOnPick();
        // Open a folder.
        QVERIFY(tabUntil(isNamed(u"chooseDirectoryButton"_s)));
        press(Qt::Key_Space);
        QTRY_VERIFY(named(u"fileTree"_s) && named(u"fileTree"_s)->isVisible());
        QVERIFY(tabUntil(isNamed(u"fileTree"_s)));
        // Tick both files.
        press(Qt::Key_Space);
        press(Qt::Key_Down);
        press(Qt::Key_Space);
        QTRY_COMPARE(c().read(selectedFilesProvider)->paths().size(), 2);
        // A question of two lines.
        QVERIFY(tabUntil(isNamed(u"questionBox"_s)));
        type(u"a"_s);
        // Shift+Return must insert a line break, so the question provider ends up holding "a\nb".
        press(Qt::Key_Return, Qt::ShiftModifier);
        type(u"b"_s);
        QCOMPARE(c().read(questionContentProvider), std::optional<QString>(u"a\nb"_s));
        qInfo("question typed after %d key presses", m_presses);
        // Analyze: its dialog opens and Escape closes it.
        QVERIFY(tabUntil(isNamed(u"analyzeButton"_s)));
        press(Qt::Key_Space);
        QTRY_VERIFY(ModalDialog::top(m_root));
        // The opened dialog must give the keyboard to one of its buttons.
        QVERIFY2(qobject_cast<QAbstractButton *>(focused()), qPrintable(describe(focused())));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!ModalDialog::top(m_root));
        // Settings: the light or dark theme, then the green accent.
        QVERIFY(tabUntil(isNamed(u"settingsButton"_s), true));
        press(Qt::Key_Space);
        QTRY_COMPARE(pane()->objectName(), u"SettingsScreen"_s);
        const bool dark = mode == u"ThemeMode.dark"_s;
        // The row of the theme not in use is chosen so the change can be seen: a dark run picks
        // Light and expects the light theme.
        QVERIFY(tabUntil(isNamed(dark ? u"themeRadio_Light"_s : u"themeRadio_Dark"_s)));
        press(Qt::Key_Space);
        QTRY_COMPARE(c().read(themeProvider), dark ? ThemeMode::light : ThemeMode::dark);
        settle();
        QVERIFY(tabUntil(isNamed(u"accentRow_Green"_s)));
        // Return, not Space, activates the accent row, so the journey covers both keys.
        press(Qt::Key_Return);
        QTRY_COMPARE(c().read(accentColorProvider).rgba(), kAccentGreen);
        QVERIFY(tabUntil(isNamed(u"settingsBackButton"_s), true));
        press(Qt::Key_Space);
        QTRY_COMPARE(pane()->objectName(), u"CodeContextScreenContent"_s);
        // The prompt library: a new prompt.
        QVERIFY(tabUntil(isCalled(u"Prompts Library"_s), true));
        press(Qt::Key_Space);
        QTRY_COMPARE(pane()->objectName(), u"PromptLibraryScreen"_s);
        QVERIFY(tabUntil(isNamed(u"createPromptButton"_s)));
        press(Qt::Key_Space);
        // Create has opened the editor, and Tab is pressed from there to the name field.
        QVERIFY(tabUntil(isNamed(u"promptName"_s)));
        type(u"P"_s);
        QVERIFY(tabUntil(isNamed(u"promptTemplate"_s)));
        type(u"T"_s);
        QVERIFY(tabUntil(isNamed(u"savePromptButton"_s), true));
        press(Qt::Key_Space);
        QTRY_COMPARE(c().read(customPromptsProvider).size(), 1);
        QCOMPARE(c().read(customPromptsProvider).constFirst()->name, u"P"_s);
        qInfo("keyboard journey: %d key presses", m_presses);
        // Every press and typing step of the journey must have left a visible ring over the focus.
        // A failure lists each unseen control.
        QVERIFY2(m_unseenFocus.isEmpty(), qPrintable(m_unseenFocus.join(u", "_s)));
    }
};

QTEST_MAIN(KeyboardFocusTest)
#include "keyboard_focus_test.moc"
