// The screens of the right pane at the window's minimum size (800 x 600), with the file panel at
// its default width and at its widest, and after the window grew to 1600 x 1000 and shrank back:
// every button, radio mark and model text lies inside what can be seen or scrolled to, and no two
// controls overlap. At that size every model name, every statistics figure and every long address
// shows whole, a label that cannot fit shows its icon alone, and a first start on a small screen
// keeps the whole window on it. Dialogs hold the keyboard. With QUILLMERE_SNAPSHOT_DIR set, each
// screen is also saved as a PNG.

#include "main.h"
#include "main_startup.h"
#include "my_app.h"
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "providers/custom_prompt_provider.h"
#include "providers/file_system_provider.h"
#include "providers/prompt_view_state.h"
#include "providers/theme_provider.h"
#include "screens/ai_model_selection_screen.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/code_context_screen_content.h"
#include "screens/prompt_library_screen.h"
#include "screens/settings_screen.h"
#include "widgets/kit/eliding_button.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/kit/style_kit.h"
#include "widgets/kit/wrapped_label.h"
#include "widgets/prompts/prompt_dialogs.h"
#include "widgets/shell/app_shell.h"

#include "support/await.h"
#include "support/fake_window_platform.h"
#include "support/settings_fixture.h"
#include "support/widget_lookup.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace quillmere;

namespace {

// This name is long enough to be cut in the prompt library list. initTestCase adds it as the first
// prompt, and the elision test looks it up by accessible name.
const QString kLongPromptName =
    u"Security review of every file in the project, one by one, with each finding and its fix"_s;

// Returns the built-in models plus three custom Google models whose last field, the id, is 7, 8
// and 9. customRow looks rows up by that id: 7 for the code and edit tests, and 8 for the delete
// dialog.
QList<AIModelPtr> modelsWithCustom()
{
    QList<AIModelPtr> models = makeBuiltInModels();
    models.append(std::make_shared<const AIModel>(AIModel{
        u"My Gemini experiment with a rather long name"_s,
        u"A tuned Gemini for code reviews of large projects with many files"_s, AIBrand::google,
        u"gemini-2.0-flash-thinking-exp-01-21"_s, 1048576, u"EXPERIMENTAL"_s, 7}));
    models.append(std::make_shared<const AIModel>(AIModel{u"Second custom"_s, u"Another one"_s,
                                                          AIBrand::google, u"gemini-1.5-pro-002"_s,
                                                          2000000, std::nullopt, 8}));
    // A stored code far longer than any row.
    models.append(std::make_shared<const AIModel>(AIModel{
        u"Gemini 2.5 Pro Experimental (team build)"_s,
        u"The team's own build of the experimental Pro model, tuned for reviews"_s, AIBrand::google,
        u"gemini-2.5-pro-exp-"_s + QString(3000, u'x'), 1000000, u"EXPERIMENTAL"_s, 9}));
    return models;
}

// Decides which widgets the layout checks treat as controls. These are buttons, line and text
// edits, combo boxes, model rows and prompt entries, plus any widget whose object name is
// radioMark, modelCode or contextSize.
bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QPlainTextEdit *>(w)
           || qobject_cast<const AIModelRow *>(w) || qobject_cast<const PromptListEntry *>(w)
           || w->objectName() == u"radioMark"_s || w->objectName() == u"modelCode"_s
           || w->objectName() == u"contextSize"_s;
}

// Builds the text used in failure messages: class name, object name, then the accessible name in
// quotes. When the accessible name is empty, it falls back to a button's or label's text. For
// example, a QPushButton named keyButton with text "Set" gives QPushButton keyButton "Set".
QString describe(const QWidget *w)
{
    QString name = w->accessibleName();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && name.isEmpty())
        name = b->text();
    if (const auto *l = qobject_cast<const QLabel *>(w); l && name.isEmpty())
        name = l->text();
    return QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() + u" \""
           + name + u'"';
}

/// Whether `control` lies inside every ancestor up to `pane`, where a scroll area's content
/// counts as inside when its scroll bars reach all of it.
bool reachable(const QWidget *control, const QWidget *pane)
{
    // r starts in the control's own coordinates, and each step of the loop translates it into the
    // parent's coordinates.
    QRect r = control->rect();
    for (const QWidget *w = control; w != pane; w = w->parentWidget()) {
        const QWidget *p = w->parentWidget();
        // Reaching a top-level widget without meeting pane means the control is not inside the
        // pane at all.
        if (!p)
            return false;
        r.translate(w->pos());
        const auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget());
        // When p is a scroll area's viewport, w is the scrolled content, and overX and overY say
        // how far it exceeds the viewport. For example, content 900 px high in a 500 px viewport
        // gives overY 400, so the vertical bar's maximum must be at least 400.
        if (area && area->viewport() == p) {
            const int overX = w->width() - p->width();
            const int overY = w->height() - p->height();
            // A bar switched off keeps its range, but nobody can move it.
            const auto reaches = [](Qt::ScrollBarPolicy policy, const QScrollBar *bar, int over) {
                return over <= 0 || (policy != Qt::ScrollBarAlwaysOff && bar->maximum() >= over);
            };
            if (!reaches(area->horizontalScrollBarPolicy(), area->horizontalScrollBar(), overX)
                || !reaches(area->verticalScrollBarPolicy(), area->verticalScrollBar(), overY))
                return false;
            // Scrolled into view, it shows as much of itself as the viewport holds.
            r = QRect(QPoint(0, 0), r.size().boundedTo(p->size()));
        } else if (!p->rect().contains(r)) {
            return false;
        }
    }
    return true;
}

/// The part of `w` that is on screen, in the coordinates of `pane`.
QRect shownRect(const QWidget *w, const QWidget *pane)
{
    // Unlike reachable, this clips the rectangle at each level instead of failing. Content
    // scrolled out of a viewport is cut away, and a widget wholly hidden yields an empty
    // rectangle, which intersects nothing in the overlap check. The walk stops at pane or at a
    // top-level widget.
    QRect r = w->rect();
    for (const QWidget *c = w; c != pane && c->parentWidget(); c = c->parentWidget()) {
        r.translate(c->pos());
        r &= c->parentWidget()->rect();
    }
    return r;
}

/// Whether `label` shows all of its text, every line within its width and height.
void verifyWhole(const QLabel *label)
{
    // contentsRect leaves out the label's margins. A plain label is judged on one line: its size
    // hint's width must fit.
    const QRect room = label->contentsRect();
    const auto *wrapped = dynamic_cast<const WrappedLabel *>(label);
    if (!wrapped) {
        QVERIFY2(label->sizeHint().width() <= room.width(), qPrintable(label->text()));
        return;
    }
    // The shown lines, joined, must give back the exact text, so nothing was dropped or replaced
    // by an ellipsis. Each trimmed line must fit the width. The lines together must fit the
    // height, with half a pixel of slack for fractional metrics; for example, three lines of 17.0
    // px need at least 50.5 px of room. A failing QVERIFY here returns only from this helper,
    // which is why callers check QTest::currentTestFailed afterwards.
    const QStringList lines = wrapped->shownLines();
    QCOMPARE(lines.join(QString()), label->text());
    const QFontMetricsF metrics(wrapped->shownFont());
    for (const QString &line : lines)
        QVERIFY2(metrics.horizontalAdvance(line.trimmed()) <= room.width(), qPrintable(line));
    QVERIFY2(lines.size() * metrics.height() <= room.height() + 0.5, qPrintable(label->text()));
}

/// The bounding box of the pixels `button`'s style paints for its menu arrow.
QRect menuArrowRect(QPushButton *button)
{
    // Paints the button's bevel twice into transparent images, once with the HasMenu feature and
    // once without. Only the arrow differs between the two, so the union of differing pixels
    // bounds it. The result is empty if the style paints no arrow.
    const auto paint = [button](bool withMenu) {
        QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QStyleOptionButton option;
        option.initFrom(button);
        option.features = withMenu ? QStyleOptionButton::HasMenu : QStyleOptionButton::None;
        QPainter p(&image);
        button->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, button);
        return image;
    };
    const QImage with = paint(true);
    const QImage without = paint(false);
    QRect box;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QStringList layoutProblems(QWidget *pane)
{
    // Only controls visible within the pane and of non-zero size are checked. Each must be
    // reachable, and every pair is tested for overlap, skipping pairs where one contains the
    // other, such as a model row and its own buttons.
    QList<QWidget *> controls;
    for (QWidget *w : pane->findChildren<QWidget *>()) {
        if (isControl(w) && w->isVisibleTo(pane) && !w->size().isEmpty())
            controls.append(w);
    }
    QStringList problems;
    for (QWidget *c : std::as_const(controls)) {
        if (!reachable(c, pane))
            problems << describe(c) + u" cannot be reached"_s;
    }
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls.at(i);
            QWidget *b = controls.at(j);
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            if (shownRect(a, pane).intersects(shownRect(b, pane)))
                problems << describe(a) + u" overlaps "_s + describe(b);
        }
    }
    return problems;
}

} // namespace

// One window, container and root are built in initTestCase and shared by every test function. Each
// function therefore sets the window size and navigates itself, and cleanup closes any dialog left
// open.
class WindowSizesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<state::Container> m_container;
    // The window is the parent of m_root, so resetting it also deletes the root; m_root is not
    // owned separately.
    std::unique_ptr<QWidget> m_window;
    MyApp *m_root = nullptr;
    // The models passed to the container are kept so tests can compare the number of rows shown
    // against them.
    QList<AIModelPtr> m_models;

    state::Container &c() { return *m_container; }
    // The shell and its right pane are searched for on every call, since navigation replaces the
    // pane.
    AppShell *shell() { return m_root->findChild<AppShell *>(); }
    QWidget *pane() { return shell()->rightPane(); }

    void navigate(const ContentScreenPtr &screen)
    {
        AppShellNavigationExtension::navigateTo(m_root, screen);
        // Waits until the pane's object name equals the screen's typeName, meaning the new screen
        // is in place.
        QTRY_VERIFY(pane() && pane()->objectName() == screen->typeName());
    }

    /// With QUILLMERE_SNAPSHOT_DIR set, saves the window there as NAME.png.
    void snapshot(const QString &name)
    {
        // The grab is of m_root, not the outer window.
        if (const QString dir = qEnvironmentVariable("QUILLMERE_SNAPSHOT_DIR"); !dir.isEmpty())
            QVERIFY(m_root->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    /// The shown row of the custom model with database id `id`, or null.
    AIModelRow *customRow(qint64 id)
    {
        for (auto *row : pane()->findChildren<AIModelRow *>()) {
            // Rows that are hidden are skipped, so a lookup returns only the one on show.
            if (row->model()->id == id && !row->isHidden())
                return row;
        }
        return nullptr;
    }

    void useTheme(ThemeMode mode)
    {
        // The theme is switched only when it differs, so rows that keep the mode skip the wait.
        if (c().read(themeProvider) != mode) {
            test::await(c().notifier(themeProvider).setTheme(mode));
            // The old look fades out over 200 ms.
            QTest::qWait(260);
        }
    }

    /// The window at 800 x 600 with the panel at its default or widest width, or at 320 px
    /// (`panel320`); `regrown` first grows the window to 1600 x 1000.
    void applyLayout(const QString &layout)
    {
        if (layout == u"regrown"_s) {
            m_window->resize(1600, 1000);
            QTest::qWait(50);
        }
        m_window->resize(800, 600);
        QTest::qWait(50);
        // The widest case asks for far more than any width the panel can take, so the drag stops
        // at the panel's maximum; the tests expect 480. The default case is a quarter of 800, that
        // is 200. The drag is the difference from the current width, with no width counted as 0; a
        // panel already at 200 is dragged by 0.
        const double target = layout == u"widest"_s     ? 1e6
                              : layout == u"panel320"_s ? 320
                                                        : 0.25 * m_window->width();
        shell()->dragBy(target - shell()->sidebarWidth().value_or(0));
        QTest::qWait(80);
    }

    /// The workspace, opened at 1280 x 800, in `layout`.
    void showWorkspace(const QString &layout)
    {
        // The workspace is opened at 1280 x 800 before the layout shrinks it, so every case starts
        // from the same size.
        m_window->resize(1280, 800);
        navigate(CodeContextScreenContent::create());
        applyLayout(layout);
        QTest::qWait(50);
    }

    static void addThemes()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addRow("dark") << ThemeMode::dark;
        QTest::addRow("light") << ThemeMode::light;
    }

    /// The window at 800 x 600 with the panel at its default and its widest, in both themes.
    static void addLayoutsAndThemes()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<ThemeMode>("mode");
        for (const QString &layout : {u"default"_s, u"widest"_s}) {
            QTest::addRow("%s dark", qPrintable(layout)) << layout << ThemeMode::dark;
            QTest::addRow("%s light", qPrintable(layout)) << layout << ThemeMode::light;
        }
    }

private slots:
    void initTestCase()
    {
        // The fake platform must exist before the database and registry are set up, and it lives
        // until cleanupTestCase.
        m_platform = std::make_unique<test::FakePlatform>();
        AppDatabase::resetInstanceForTesting();
        resetKeyProtectionForTesting();
        platform::registry().add<platform::CredentialStore>(
            u"keychain"_s, std::make_shared<test::MemoryCredentialStore>());
        platform::registry().add<platform::PackageInfo>(u"package_info"_s,
                                                        std::make_shared<test::FakePackageInfo>());
        m_models = modelsWithCustom();
        // Each brand's key provider is overridden with a value, so the screens show the state for
        // brands that have a key.
        const std::optional<QString> key = u"local-test-key"_s;
        m_container = std::make_unique<state::Container>(withScreenRoutes({
            geminiApiKeyProvider.overrideWithValue(key),
            openAIApiKeyProvider.overrideWithValue(key),
            anthropicApiKeyProvider.overrideWithValue(key),
            xAIApiKeyProvider.overrideWithValue(key),
            aiModelsProvider.overrideWithValue(m_models),
            currentContentProvider.overrideWithValue(CodeContextScreenContent::create()),
        }));
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_root = new MyApp(*m_container, m_window.get());
        layout->addWidget(m_root);
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The long analysis prompt is added first and the improver prompt second. The library test
        // takes index 1 as the improver, so this order matters. QTRY_COMPARE waits until both are
        // in the list.
        test::await(
            c().notifier(customPromptsProvider)
                .addPrompt(CustomPrompt::create(
                    kLongPromptName, u"Review the code for security issues.\n\n{file_contents}"_s,
                    CustomPromptType::analysis)));
        test::await(c().notifier(customPromptsProvider)
                        .addPrompt(CustomPrompt::create(u"Sharper question"_s,
                                                        u"Rewrite {question} using {analysis}."_s,
                                                        CustomPromptType::improver)));
        QTRY_COMPARE(c().read(customPromptsProvider).size(), 2);
    }
    void cleanupTestCase()
    {
        // The window, and with it the root, goes before the container it was built on. The
        // database is reset before the fake platform is released.
        m_window.reset();
        m_container.reset();
        AppDatabase::resetInstanceForTesting();
        m_platform.reset();
    }
    void cleanup()
    {
        // After each test function, every open dialog is closed without a result until none is on
        // top, so the next function starts with none.
        while (auto *dialog = ModalDialog::top(m_root))
            dialog->done(std::nullopt);
    }

    void screens_minimumWindow_controlsReachableAndApart_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<ThemeMode>("mode");
        // Rows cover every settings tab, the model list and three prompt library views, each in
        // the default, widest and regrown layouts and both themes.
        QStringList screens;
        for (const auto &entry : settingsSidebarEntries())
            screens << u"settings-"_s + entry.label;
        screens << u"models"_s << u"library-improver"_s << u"library-analysis"_s
                << u"library-new"_s;
        for (const QString &screen : std::as_const(screens)) {
            for (const QString &layout : {u"default"_s, u"widest"_s, u"regrown"_s}) {
                QTest::addRow("%s %s dark", qPrintable(screen), qPrintable(layout))
                    << screen << layout << ThemeMode::dark;
                QTest::addRow("%s %s light", qPrintable(screen), qPrintable(layout))
                    << screen << layout << ThemeMode::light;
            }
        }
    }
    void screens_minimumWindow_controlsReachableAndApart()
    {
        QFETCH(QString, screen);
        QFETCH(QString, layout);
        QFETCH(ThemeMode, mode);
        useTheme(mode);
        m_window->resize(1280, 800);
        navigate(CodeContextScreenContent::create());
        if (screen.startsWith(u"settings-"_s)) {
            // Drops the nine characters of "settings-" to leave the tab label.
            const QString label = screen.mid(9);
            for (const auto &entry : settingsSidebarEntries()) {
                if (entry.label == label)
                    c().set(selectedSettingsTabProvider, entry.tab);
            }
            navigate(SettingsScreen::create());
        } else if (screen == u"models"_s) {
            navigate(AIModelSelectionScreen::create());
            // Waits until every model has its row, so the checks see the full list.
            QTRY_VERIFY(pane()->findChildren<AIModelRow *>().size() == m_models.size());
        } else {
            const CustomPromptList prompts = c().read(customPromptsProvider);
            if (screen == u"library-new"_s)
                c().set(currentPromptViewStateProvider, PromptViewState::creating());
            else
                c().set(
                    currentPromptViewStateProvider,
                    PromptViewState::editing(prompts.at(screen == u"library-improver"_s ? 1 : 0)));
            navigate(PromptLibraryScreen::create());
        }
        applyLayout(layout);
        // Every layout, including regrown, must end at the minimum 800 x 600.
        QCOMPARE(m_window->size(), QSize(800, 600));
        if (layout == u"widest"_s)
            QCOMPARE(*shell()->sidebarWidth(), 480.0);

        snapshot(
            u"%1-%2-%3"_s.arg(screen, layout, mode == ThemeMode::dark ? u"dark"_s : u"light"_s));
        const QStringList problems = layoutProblems(pane());
        // The problems are logged one per line before the check fails, so every one shows, not
        // only the first.
        if (!problems.isEmpty())
            qWarning().noquote() << problems.join(u'\n');
        QVERIFY(problems.isEmpty());
    }

    // The widest panel leaves the pane at its narrowest. The description must stay whole, while
    // the code label is cut with an ellipsis. Its accessible name and tooltip still carry the
    // whole code.
    void modelRows_narrowPane_codeElidedWithWholeTextInTooltipAndName()
    {
        m_window->resize(1280, 800);
        navigate(AIModelSelectionScreen::create());
        applyLayout(u"widest"_s);
        AIModelRow *custom = customRow(7);
        QVERIFY(custom);
        auto *description = custom->findChild<QLabel *>(u"modelDescription"_s);
        QVERIFY(description);
        QCOMPARE(description->accessibleName(), custom->model()->description);
        QCOMPARE(description->text(), custom->model()->description);
        auto *code = custom->findChild<QLabel *>(u"modelCode"_s);
        // QTRY is used because the code may be elided only after layout settles.
        QTRY_VERIFY(code->text().endsWith(QChar(0x2026)));
        QCOMPARE(code->accessibleName(), custom->model()->modelCode);
        QCOMPARE(code->toolTip(), literalToolTip(custom->model()->modelCode));
    }

    void modelRows_minimumWindow_wholeNamesAndDescriptionsWithoutSidewaysScroll_data()
    {
        addLayoutsAndThemes();
    }
    void modelRows_minimumWindow_wholeNamesAndDescriptionsWithoutSidewaysScroll()
    {
        QFETCH(QString, layout);
        QFETCH(ThemeMode, mode);
        useTheme(mode);
        m_window->resize(1280, 800);
        navigate(AIModelSelectionScreen::create());
        QTRY_COMPARE(pane()->findChildren<AIModelRow *>().size(), m_models.size());
        applyLayout(layout);
        for (AIModelRow *row : pane()->findChildren<AIModelRow *>()) {
            for (const auto &[name, whole] :
                 {std::pair{u"modelName"_s, row->model()->name},
                  std::pair{u"modelDescription"_s, row->model()->description}}) {
                auto *label = row->findChild<QLabel *>(name);
                QVERIFY(label);
                // The label's text must be the whole name or description, never shortened.
                QCOMPARE(label->text(), whole);
                // Every line it wraps into has room.
                QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                         qPrintable(whole));
                // The label must have width and lie within its row.
                QVERIFY2(label->width() > 0 && row->rect().contains(label->geometry()),
                         qPrintable(whole));
            }
        }
        auto *scroll = pane()->findChild<QScrollArea *>(u"modelScroll"_s);
        QVERIFY(scroll);
        // A horizontal maximum of 0 means nothing in the list needs sideways scrolling.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        // The custom rows, the long stored code last.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        snapshot(
            u"models-custom-%1-%2"_s.arg(layout, mode == ThemeMode::dark ? u"dark"_s : u"light"_s));
    }

    void apiKeys_panelAt320_columnNeedsNoSidewaysScroll_data() { addThemes(); }
    void apiKeys_panelAt320_columnNeedsNoSidewaysScroll()
    {
        QFETCH(ThemeMode, mode);
        useTheme(mode);
        m_window->resize(1280, 800);
        c().set(selectedSettingsTabProvider, SettingsTab::apiKeys);
        navigate(SettingsScreen::create());
        applyLayout(u"panel320"_s);
        // The drag lands exactly on 320.
        QCOMPARE(*shell()->sidebarWidth(), 320.0);
        auto *scroll = pane()->findChild<QScrollArea *>(u"settingsScroll"_s);
        QVERIFY(scroll);
        snapshot(u"api-keys-panel320-%1"_s.arg(mode == ThemeMode::dark ? u"dark"_s : u"light"_s));
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        // Steps show whole in the card, addresses broken over lines.
        const auto steps = pane()->findChildren<QLabel *>(u"keyStep"_s);
        // Each step label must have the height its wrapped text needs at its width, and must lie
        // within its parent; so must every key button.
        QCOMPARE(steps.size(), 20);
        for (QLabel *step : steps) {
            QVERIFY2(step->height() >= step->heightForWidth(step->width()),
                     qPrintable(step->text()));
            QVERIFY(step->parentWidget()->rect().contains(step->geometry()));
        }
        for (auto *button : pane()->findChildren<QPushButton *>(u"keyButton"_s))
            QVERIFY(button->parentWidget()->rect().contains(button->geometry()));
    }

    void workspace_minimumWindow_figuresWholeAndNoIconWithEllipsis_data() { addLayoutsAndThemes(); }
    void workspace_minimumWindow_figuresWholeAndNoIconWithEllipsis()
    {
        QFETCH(QString, layout);
        QFETCH(ThemeMode, mode);
        useTheme(mode);
        // Contents of 47,416 characters: five-digit token figures.
        c().set(generatedContentProvider,
                std::optional<QString>(QString(47412, u'a') + u"\nend"_s));
        showWorkspace(layout);
        snapshot(
            u"workspace-%1-%2"_s.arg(layout, mode == ThemeMode::dark ? u"dark"_s : u"light"_s));

        const auto values = pane()->findChildren<WrappedLabel *>(u"statsValue"_s);
        // The workspace is expected to show four statistics values.
        QCOMPARE(values.size(), 4);
        QStringList texts;
        for (WrappedLabel *value : values) {
            texts << value->text();
            verifyWhole(value);
            // A failure inside verifyWhole only leaves that helper, so the test stops here instead
            // of going on.
            if (QTest::currentTestFailed())
                return;
            QVERIFY(value->isVisibleTo(pane()) && reachable(value, pane()));
        }
        // The content holds one newline, hence 2 lines. 47416 divided by 1024 is about 46.30,
        // shown as 46.3 KB.
        QCOMPARE(texts, (QStringList{u"2"_s, u"47416"_s, u"10669 - 13039"_s, u"46.3 KB"_s}));

        int shown = 0;
        // A visible eliding button may never show only an ellipsis. When its shown text differs
        // from its text, it needs a tooltip and an accessible name. When it shows no text, its
        // icon must be there. At least six must be visible.
        for (ElidingButton *button : pane()->findChildren<ElidingButton *>()) {
            if (!button->isVisibleTo(pane()))
                continue;
            ++shown;
            const QString text = button->shownText();
            const QString whole = button->accessibleName();
            QVERIFY2(text != QString(QChar(0x2026)), qPrintable(whole));
            if (text != button->text()) {
                QVERIFY2(!button->toolTip().isEmpty(), qPrintable(whole));
                QVERIFY(!whole.isEmpty());
            }
            if (text.isEmpty())
                QVERIFY(!button->icon().isNull());
        }
        QVERIFY(shown >= 6);
        // The generated content is cleared for the tests that follow.
        c().set(generatedContentProvider, std::optional<QString>());
    }

    void workspace_minimumWindow_statsTitlesWholeAndMenuArrowInsideButton_data()
    {
        addLayoutsAndThemes();
    }
    void workspace_minimumWindow_statsTitlesWholeAndMenuArrowInsideButton()
    {
        QFETCH(QString, layout);
        QFETCH(ThemeMode, mode);
        useTheme(mode);
        showWorkspace(layout);

        const QStringList names{u"Lines"_s, u"Chars"_s, u"Tokens (Est.)"_s, u"Size"_s};
        int titles = 0;
        // Title labels are found by accessible name. WrappedLabel instances are skipped, so only
        // the four titles are counted.
        for (QLabel *title : pane()->findChildren<QLabel *>()) {
            if (!names.contains(title->accessibleName()) || dynamic_cast<WrappedLabel *>(title))
                continue;
            ++titles;
            const QString name = title->accessibleName();
            const QRect room = title->contentsRect();
            // Wrapped, its longest word fits and its lines have the height they need.
            QVERIFY2(title->minimumSizeHint().width() <= room.width(), qPrintable(name));
            if (title->wordWrap())
                QVERIFY2(title->heightForWidth(title->width()) <= title->height(),
                         qPrintable(name));
            else
                QVERIFY2(title->sizeHint().width() <= room.width(), qPrintable(name));
            QVERIFY(reachable(title, pane()));
        }
        QCOMPARE(titles, names.size());

        QPushButton *openLlm = nullptr;
        for (auto *button : pane()->findChildren<QPushButton *>()) {
            if (button->text() == u"Open LLM"_s)
                openLlm = button;
        }
        QVERIFY(openLlm && openLlm->menu());
        // The arrow's box must fall inside the pill's rounded outline, whose corner radius is half
        // the button's height.
        const QRect arrow = menuArrowRect(openLlm);
        QVERIFY(!arrow.isEmpty());
        // Inside the pill's rounded outline, at its right end, centred top to bottom.
        const QRect pill = openLlm->rect();
        const qreal radius = pill.height() / 2.0;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(pill), radius, radius);
        QVERIFY2(outline.contains(QRectF(arrow)), qPrintable(u"%1,%2 %3x%4"_s.arg(arrow.x())
                                                                 .arg(arrow.y())
                                                                 .arg(arrow.width())
                                                                 .arg(arrow.height())));
        QVERIFY(arrow.left() > pill.center().x());
        QVERIFY2(std::abs(arrow.center().y() - pill.center().y()) <= 1,
                 qPrintable(QString::number(arrow.center().y())));
    }

    void fileTree_minimumWindow_emptyStateTextsAndButtonWhole_data() { addLayoutsAndThemes(); }
    void fileTree_minimumWindow_emptyStateTextsAndButtonWhole()
    {
        QFETCH(QString, layout);
        QFETCH(ThemeMode, mode);
        useTheme(mode);
        showWorkspace(layout);
        snapshot(
            u"empty-files-%1-%2"_s.arg(layout, mode == ThemeMode::dark ? u"dark"_s : u"light"_s));

        // The empty page is searched for from the root, not the pane.
        auto *page = m_root->findChild<QWidget *>(u"emptyPage"_s);
        QVERIFY(page && page->isVisible());
        const QStringList texts{u"No Project Loaded"_s, u"Choose a project directory"_s};
        const QStringList names{u"emptyHeading"_s, u"emptyLine"_s};
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto *label = page->findChild<QLabel *>(names[i]);
            QVERIFY(label);
            QCOMPARE(label->text(), texts[i]);
            verifyWhole(label);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(page->rect().contains(label->geometry()));
        }
        auto *choose = page->findChild<QPushButton *>(u"chooseDirectoryButton"_s);
        QVERIFY(choose);
        QCOMPARE(choose->text(), u"Choose Directory"_s);
        // The button must be at least as wide as its text needs, so "Choose Directory" is not cut.
        QVERIFY2(choose->sizeHint().width() <= choose->width(),
                 qPrintable(u"%1 > %2"_s.arg(choose->sizeHint().width()).arg(choose->width())));
        QVERIFY(page->rect().contains(choose->geometry()));
    }

    void promptDialogs_longName_elidedWithWholeNameInTooltip_data() { addThemes(); }
    void promptDialogs_longName_elidedWithWholeNameInTooltip()
    {
        QFETCH(ThemeMode, mode);
        useTheme(mode);
        m_window->resize(1280, 800);
        navigate(CodeContextScreenContent::create());
        applyLayout(u"default"_s);
        // The analysis prompt dialog opens with its library shown. After a 200 ms wait, the entry
        // for the long prompt must end in an ellipsis and still show more than ten characters.
        ModalDialog *dialog = showPromptDialog(m_root, [] {});
        auto *card = qobject_cast<PromptDialog *>(dialog->content());
        card->showLibrary();
        QTest::qWait(200);
        ElidingButton *entry = nullptr;
        for (auto *b : card->findChildren<ElidingButton *>()) {
            if (b->accessibleName() == kLongPromptName && b->isVisibleTo(card))
                entry = b;
        }
        QVERIFY(entry);
        QVERIFY2(entry->shownText().endsWith(QChar(0x2026)), qPrintable(entry->shownText()));
        QVERIFY(entry->shownText().size() > 10);
        entry->grab(); // painted: the cut text hands its tooltip over
        QCOMPARE(entry->toolTip(), literalToolTip(kLongPromptName));
    }

    void firstStart_smallScreen_wholeWindowOnScreen_data()
    {
        // Each row gives the screen, its free area and the window size expected on a first start.
        // On the two small screens the window fills the free area; on the large one it keeps 1280
        // x 800.
        QTest::addColumn<QRectF>("screen");
        QTest::addColumn<QRectF>("free");
        QTest::addColumn<QSizeF>("size");
        QTest::addRow("800 x 600")
            << QRectF(0, 0, 800, 600) << QRectF(0, 0, 800, 600) << QSizeF(800, 600);
        QTest::addRow("1024 x 768 with a bar")
            << QRectF(0, 0, 1024, 768) << QRectF(0, 25, 1024, 743) << QSizeF(1024, 743);
        QTest::addRow("large screen: 1280 x 800 centred")
            << QRectF(0, 0, 1920, 1080) << QRectF(0, 25, 1920, 1055) << QSizeF(1280, 800);
    }
    void firstStart_smallScreen_wholeWindowOnScreen()
    {
        QFETCH(QRectF, screen);
        QFETCH(QRectF, free);
        QFETCH(QSizeF, size);
        test::FakeWindowPlatform window;
        window.screenInfo->screens = {platform::Display{screen, free, 1.0}};
        // The window starts at 200 x 100, so any other size afterwards comes from the startup
        // logic.
        window.windowManager->bounds = QRectF(0, 0, 200, 100);
        // QCoro::waitFor runs the startup wait to completion before the bounds are read.
        QCoro::waitFor(
            platform::waitUntilReadyToShow(window.windowManager, mainWindowOptions(), {}));
        const QRectF bounds = window.windowManager->bounds;
        QCOMPARE(bounds.size(), size);
        QVERIFY2(free.contains(bounds), qPrintable(u"%1,%2 %3x%4"_s.arg(bounds.x())
                                                       .arg(bounds.y())
                                                       .arg(bounds.width())
                                                       .arg(bounds.height())));
        // The window must be centred in the free area. For example, 1024 x 743 free from y 25 has
        // its centre at 512, 396.5.
        QCOMPARE(bounds.center(), free.center());
    }

    void dialog_open_tabCyclesInsideAndPageIgnoresKeysAndActions()
    {
        m_window->resize(1280, 800);
        navigate(AIModelSelectionScreen::create());
        applyLayout(u"default"_s);
        AIModelRow *custom = nullptr;
        QTRY_VERIFY((custom = customRow(7)));
        auto *edit = custom->findChild<QToolButton *>(u"editModel"_s);
        edit->setFocus();
        // Pressing Space on the focused edit button opens the model's edit dialog.
        QTest::keyClick(edit, Qt::Key_Space);
        ModalDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = ModalDialog::top(m_root)));
        QTest::qWait(50);
        snapshot(u"model-edit-dialog"_s);

        // There are 24 Tab presses, and every third one (i = 2, 5, 8 and so on) is Shift+Tab, so
        // focus moves both ways. After every press, focus must still be inside the dialog.
        for (int i = 0; i < 24; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QVERIFY2(dialog->isAncestorOf(focus), qPrintable(describe(focus)));
            QTest::keyClick(focus, Qt::Key_Tab, i % 3 == 2 ? Qt::ShiftModifier : Qt::NoModifier);
        }
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));

        // Behind the barrier: neither a key nor an accessibility action opens Settings.
        auto *settings = m_root->findChild<QToolButton *>(u"settingsButton"_s);
        QVERIFY(settings);
        // Both the key and the accessibility press action go to the settings button while the
        // dialog is open. The pane must stay on the model screen and the dialog must stay open.
        QTest::keyClick(settings, Qt::Key_Space);
        auto *action = QAccessible::queryAccessibleInterface(settings)->actionInterface();
        QVERIFY(action);
        action->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(50);
        QCOMPARE(pane()->objectName(), u"AIModelSelectionScreen"_s);
        QVERIFY(!dialog->isDone());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!ModalDialog::top(m_root));
        // Once closed the page answers again, and the keyboard is back on the edit button.
        QCOMPARE(QApplication::focusWidget(), edit);
        QTest::keyClick(settings, Qt::Key_Space);
        QTRY_COMPARE(pane()->objectName(), u"SettingsScreen"_s);
    }

    void appearance_themeChosenByKey_focusStaysOnItsRadio()
    {
        // Dark is set first, with the same wait as useTheme, so choosing Light is a real change.
        test::await(c().notifier(themeProvider).setTheme(ThemeMode::dark));
        QTest::qWait(260);
        m_window->resize(1280, 800);
        c().set(selectedSettingsTabProvider, SettingsTab::appearance);
        navigate(SettingsScreen::create());
        QPushButton *light = nullptr;
        QTRY_VERIFY((light = pane()->findChild<QPushButton *>(u"themeRadio_Light"_s)));
        light->setFocus(Qt::TabFocusReason);
        QTest::keyClick(light, Qt::Key_Space);
        QTRY_COMPARE(c().read(themeProvider), ThemeMode::light);
        // The tab is made again for the new mode; the keyboard stays on the chosen radio.
        QTRY_VERIFY(QApplication::focusWidget()
                    && QApplication::focusWidget()->objectName() == u"themeRadio_Light"_s
                    && QApplication::focusWidget() != light);
        QVERIFY(pane()->isAncestorOf(QApplication::focusWidget()));
    }

    void promptDialogs_minimumWindow_controlsReachableAndApart_data()
    {
        // The four rows cover the analysis and enhancement dialogs, each in its editor and its
        // library view. Analysis uses showPromptDialog and enhancement uses
        // showImproverPromptDialog.
        QTest::addColumn<bool>("analysis");
        QTest::addColumn<bool>("library");
        QTest::addRow("analysis editor") << true << false;
        QTest::addRow("analysis library") << true << true;
        QTest::addRow("enhancement editor") << false << false;
        QTest::addRow("enhancement library") << false << true;
    }
    void promptDialogs_minimumWindow_controlsReachableAndApart()
    {
        QFETCH(bool, analysis);
        QFETCH(bool, library);
        m_window->resize(1280, 800);
        navigate(CodeContextScreenContent::create());
        applyLayout(u"default"_s);
        ModalDialog *dialog =
            analysis ? showPromptDialog(m_root, [] {}) : showImproverPromptDialog(m_root, [] {});
        auto *card = qobject_cast<PromptDialog *>(dialog->content());
        if (library)
            card->showLibrary();
        QTest::qWait(200);
        snapshot(u"%1-dialog-%2"_s.arg(analysis ? u"analysis"_s : u"enhancement"_s,
                                       library ? u"library"_s : u"editor"_s));
        // The layout checks run on the card inside the dialog, which must itself lie within the
        // dialog.
        const QStringList problems = layoutProblems(card);
        if (!problems.isEmpty())
            qWarning().noquote() << problems.join(u'\n');
        QVERIFY(problems.isEmpty());
        QVERIFY(dialog->rect().contains(card->geometry()));
    }

    void dialog_enterOnFocusedButton_pressesIt()
    {
        m_window->resize(1280, 800);
        navigate(AIModelSelectionScreen::create());
        AIModelRow *custom = nullptr;
        QTRY_VERIFY((custom = customRow(8)));
        // The delete dialog is opened for the custom model with id 8. Pressing Return with Cancel
        // focused must close the dialog.
        showDeleteCustomModelDialog(custom, custom->model());
        ModalDialog *dialog = ModalDialog::top(m_root);
        QVERIFY(dialog);
        QPushButton *cancel = test::button(dialog, u"Cancel"_s);
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
        QTRY_VERIFY(!ModalDialog::top(m_root));
    }
};

QTEST_MAIN(WindowSizesTest)
#include "window_sizes_test.moc"
