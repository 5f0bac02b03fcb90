// The workspace: contents and statistics, restore, the cancel flag, Clear, Copy, Open LLM, the
// layouts, and Analyze and Enhance against a scripted provider on loopback.

#include "main_startup.h"
#include "screens/ai_model_selection_screen.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/code_context_screen_content.h"
#include "screens/prompt_library_screen.h"
#include "screens/workspace.h"
#include "widgets/files/file_chip.h"
#include "widgets/files/file_chip_strip.h"
#include "widgets/kit/brand_mark.h"
#include "widgets/kit/elided_label.h"
#include "widgets/kit/wrapped_label.h"
#include "widgets/markdown/llm_response_renderer.h"
#include "widgets/markdown/markdown_view.h"
#include "widgets/scope/current_theme.h"
#include "widgets/shell/app_shell.h"

#include "platform/browser_launcher.h"
#include "platform/registry.h"
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "providers/custom_prompt_provider.h"
#include "providers/file_system_provider.h"
#include "providers/workspace_content_provider.h"
#include "support/console_capture.h"
#include "support/fake_http_server.h"
#include "widgets/files/large_text_view.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/plain_text_box.h"
#include "widgets/kit/style_kit.h"
#include "widgets/scope/provider_scope.h"

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>

#include <stdexcept>

using namespace quillmere;
using namespace Qt::StringLiterals;
using quillmere::test::FakeHttpServer;
using quillmere::test::ScriptedResponse;

namespace {

// Builds a model entry with only its display name and model code set. The init override hands two
// of these to the models provider, so the model chip and the selection tests can expect the name
// "GPT-4o" for the current code "gpt-4o".
AIModelPtr model(const char *name, const QString &code)
{
    auto m = std::make_shared<AIModel>();
    m->name = QString::fromUtf8(name);
    m->modelCode = code;
    return m;
}

// Wraps raw bytes into one server-sent chat-completions event without escaping them, so the caller
// must pass bytes that are already valid inside a JSON string. For example, the C++ literal
// "\\n\\nSome **bold**" puts a backslash and an n on the wire, and JSON decoding turns them into
// the real newlines the analyze test expects.
QByteArray chat(const QByteArray &content)
{
    // The blank line after the data line ends the event; without it the next chunk would be read
    // as part of this one.
    return "data: {\"id\":\"c1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + content
           + "\"}}]}\n\n";
}

/// One chat-completions event carrying `content` exactly, whatever its characters.
QByteArray chatExact(const QString &content)
{
    // Unlike chat, the JSON writer escapes every character, so carriage returns, separators, tabs,
    // quotes and surrogate pairs arrive exactly as given.
    const QJsonObject delta{{u"content"_s, content}};
    const QJsonObject choice{{u"index"_s, 0}, {u"delta"_s, delta}};
    const QJsonObject event{{u"id"_s, u"c1"_s}, {u"choices"_s, QJsonArray{choice}}};
    // Compact output puts the whole event on the single data line that the event framing needs.
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

/// `text` in the pieces that `cuts` (positions) make, as one event each, then the end.
ScriptedResponse streamExact(const QString &text, const QList<int> &cuts)
{
    // Splits the text at the given ascending positions, with no pause between events. For text
    // "abcd" and cuts {1, 3} the events carry "a", "bc" and "d"; with no cuts the whole text goes
    // in one event.
    ScriptedResponse r;
    int from = 0;
    // Appending the text's length as a last cut makes the final piece run to the end of the text.
    for (int cut : cuts + QList<int>{int(text.size())}) {
        r.body.append({chatExact(text.mid(from, cut - from)), 0});
        from = cut;
    }
    // The done sentinel closes the stream, which is what lets a run finish instead of waiting for
    // more events.
    r.body.append({"data: [DONE]\n\n", 0});
    return r;
}

/// Every text content of the request's messages, joined.
QString requestText(const QByteArray &body)
{
    // Joins the content of every message whatever its role, so a check can find a text in the
    // request without depending on which message carries it; a content that is not a string adds
    // nothing.
    QString out;
    const auto messages = QJsonDocument::fromJson(body).object().value(u"messages"_s).toArray();
    for (const auto &m : messages)
        out += m.toObject().value(u"content"_s).toString();
    return out;
}

/// The statistics row's values for one box holding `text`.
QStringList statsOf(const QString &text)
{
    // Measures with the same TextStats and formatters the workspace uses, so a comparison checks
    // that the statistics row shows the measure of exactly this text, character for character.
    const auto s = TextStats::measure(text);
    return {QString::number(s.lines), QString::number(s.characters), tokenRangeText(s.tokens),
            FileStats::formatSize(s.bytes)};
}

/// An event stream of chunks, the first at once and the others `pauseMs` apart.
ScriptedResponse stream(const QList<QByteArray> &chunks, int pauseMs = 0)
{
    // The first chunk goes at once and each later one, and the done sentinel too, after pauseMs.
    // For stream({"a", "b"}, 30), "a" arrives at once, "b" 30 ms later and the end 30 ms after
    // that.
    ScriptedResponse r;
    for (const auto &c : chunks)
        r.body.append({chat(c), r.body.isEmpty() ? 0 : pauseMs});
    r.body.append({"data: [DONE]\n\n", pauseMs});
    return r;
}

/// Counts the frames of the window it filters.
struct FrameCount : QObject
{
    // Counts update requests, which the window receives once per repaint cycle, so the count
    // stands for painted frames. Returning false lets every event through unchanged.
    int frames = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        frames += e->type() == QEvent::UpdateRequest ? 1 : 0;
        return false;
    }
};

// Stands in for the platform's browser launcher; the test registers it in init, and each mode
// makes canLaunch or launch answer differently. Only successful launches are recorded.
class FakeLauncher final : public platform::BrowserLauncher
{
public:
    // doesNotStart: a handler exists, but the browser fails to start.
    enum class Mode { can, cannot, fails, doesNotStart } mode = Mode::can;
    QList<QUrl> launched;
    QCoro::Task<bool> canLaunch(QUrl) override
    {
        // The exception's message reaches the workspace's error bar, which is why the "fails" rows
        // expect the text to end in "no browser".
        if (mode == Mode::fails)
            throw std::runtime_error("no browser");
        // Only "cannot" answers false here; "doesNotStart" says yes so the launch call itself is
        // reached and fails.
        co_return mode != Mode::cannot;
    }
    QCoro::Task<bool> launch(QUrl url) override
    {
        // A failed start returns false before recording, so launched stays empty for this mode.
        if (mode == Mode::doesNotStart)
            co_return false;
        launched.append(url);
        co_return true;
    }
};

/// The distance between the tops of a field's first two lines.
qreal firstLinePitch(QTextEdit *field)
{
    (void)field->document()->size(); // lays the document out
    // The document must be laid out first, or the block rectangles have no positions yet. The
    // field needs at least two blocks; the caller checks this before measuring.
    auto *layout = field->document()->documentLayout();
    const QTextBlock first = field->document()->firstBlock();
    return layout->blockBoundingRect(first.next()).top() - layout->blockBoundingRect(first).top();
}

/// The same, in a field of the same font without any line height.
qreal naturalLinePitch(const QFont &font)
{
    // A fresh document has default block formats, so its two blocks, "a" and "b", give the pitch
    // of the font alone; the line-height test expects 1.5 times this value.
    QTextDocument plain;
    plain.setDefaultFont(font);
    plain.setPlainText(QStringLiteral("a\nb"));
    (void)plain.size(); // lays the document out
    auto *layout = plain.documentLayout();
    return layout->blockBoundingRect(plain.lastBlock()).top()
           - layout->blockBoundingRect(plain.firstBlock()).top();
}

/// `count` numbered lines.
QString lines(int count)
{
    // Produces the numbers from 0 upward, one per line, with no final line feed. lines(3) is
    // "0\n1\n2", three blocks, and lines(0) is the empty string.
    QStringList l;
    for (int i = 0; i < count; ++i)
        l << QString::number(i);
    return l.join(u'\n');
}

/// Where `w` can be seen: its rectangle in `top`'s coordinates, clipped by every ancestor.
QRect visibleRect(QWidget *w, QWidget *top)
{
    // Starts from w's rectangle in top's coordinates and intersects it with each ancestor up to
    // top, then with top. A part clipped by any ancestor does not count, so the overlap check only
    // compares what can really be seen.
    QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    for (QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget())
        r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    return r & top->rect();
}

/// Why `w` cannot be brought fully into view inside `top` (empty when it can): every ancestor
/// must hold it whole, except that a scroll area's viewport may scroll it into view in the
/// directions it scrolls, if it fits there.
QString reachProblem(QWidget *w, QWidget *top)
{
    // The rectangle starts in w's own coordinates and is moved into each parent's coordinates in
    // turn, so it can be compared with that parent's rectangle.
    QRect r = w->rect();
    for (QWidget *child = w, *p = w->parentWidget(); p; child = p, p = p->parentWidget()) {
        r.translate(child->pos());
        // A scroll area's viewport has the area as its parent widget, so this finds out whether p
        // is exactly such a viewport.
        auto *area = qobject_cast<QAbstractScrollArea *>(p->parentWidget());
        const QRect room = p->rect();
        // Inside a viewport a rectangle may be scrolled into view in every direction whose scroll
        // bar is not always off, but only if it fits. For a 300 px viewport and a 30 px button at
        // y 500, the button is moved to y 270; a 320 px widget is reported instead.
        if (area && area->viewport() == p) {
            const bool down = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            const bool across = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            if (r.left() < room.left() || r.right() > room.right()) {
                if (!across || r.width() > room.width())
                    return u"sideways out of %1"_s.arg(area->objectName());
                // The width check above ensures room.right() - r.width() + 1 is at least
                // room.left(), so the clamp bounds are in order. The clamp stands for scrolling
                // the viewport so the whole rectangle is in view.
                r.moveLeft(std::clamp(r.left(), room.left(), room.right() - r.width() + 1));
            }
            if (r.top() < room.top() || r.bottom() > room.bottom()) {
                if (!down || r.height() > room.height())
                    return u"out of %1"_s.arg(area->objectName());
                r.moveTop(std::clamp(r.top(), room.top(), room.bottom() - r.height() + 1));
            }
        } else if (!room.contains(r)) {
            return u"cut by %1 %2 (%3,%4 %5x%6 in %7x%8)"_s
                .arg(QString::fromUtf8(p->metaObject()->className()), p->objectName())
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height())
                .arg(room.width())
                .arg(room.height());
        }
        // The check stops after top has been tested, so ancestors above it never count.
        if (p == top)
            break;
    }
    return {};
}

// Names a widget in failure messages: a button by its text, or by its tooltip when it shows only
// an icon, and any other widget by class and object name.
QString describe(QWidget *w)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return u"button \"%1\""_s.arg(b->text().isEmpty() ? b->toolTip() : b->text());
    return QString::fromUtf8(w->metaObject()->className()) + u' ' + w->objectName();
}

// Gives an empty string when no message bar is showing, so comparing it with an expected message
// fails with a readable difference rather than a null dereference.
QString barText(QWidget *w)
{
    auto *bar = MessageBar::current(w);
    return bar ? bar->text() : QString();
}

} // namespace

// Each test gets a new container, window and workspace from init, while the fake server and the
// temporary folder last for the whole run.
class WorkspaceTest : public QObject
{
    Q_OBJECT

    FakeHttpServer *m_server = nullptr;
    // Recreated in init with every provider override the tests need; all widgets read their state
    // from it through the window's provider scope.
    std::unique_ptr<state::Container> m_container;
    std::unique_ptr<QWidget> m_window;
    // A guarded pointer, so it becomes null when a test deletes the workspace, and the deletes in
    // cleanup and closeWorkspace do nothing twice.
    QPointer<ContentPreview> m_ws;
    // Holds the files the tests select; it lasts for the whole run, so a file written again under
    // the same name is overwritten.
    QTemporaryDir m_dir;
    // Shared with the platform registry, which init fills and cleanup clears, so each test can set
    // a mode on the same object the workspace uses.
    std::shared_ptr<FakeLauncher> m_launcher;

    state::Container &c() { return *m_container; }
    // Returns null after the workspace has been deleted and not yet reopened.
    ContentPreview *ws() { return m_ws.data(); }

    // Writes the bytes to a file of that name in the temporary folder and returns its path. The
    // file is closed when f goes out of scope, before any caller selects it.
    QString file(const char *name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // A newly opened workspace reads the shared texts and flags from the container, which the
    // restore tests rely on when they close, change the cells and open again.
    void openWorkspace()
    {
        m_ws = new ContentPreview(m_window.get());
        // The checks and prompt dialogs have tests of their own; here the pills start the runs.
        m_ws->onAnalyzeTapped = [](ContentPreview *w) { w->startAnalyze(); };
        m_ws->onEnhanceTapped = [](ContentPreview *w) { w->startEnhance(); };
        m_window->layout()->addWidget(m_ws);
        // Lets the new workspace build and apply the shared state before a test inspects it.
        QCoreApplication::processEvents();
    }
    // Raises the cancel flag before deleting, the same order the navigation uses, so any running
    // stream is told to stop before its workspace is gone.
    void closeWorkspace()
    {
        c().set(shouldCancelOperationsProvider, true); // the navigation raises it first
        delete m_ws.data();
        QCoreApplication::processEvents();
    }
    QPushButton *button(const char *name)
    {
        // Finds a button by object name; it is null if none exists, and callers use it without
        // checking.
        return ws()->findChild<QPushButton *>(QString::fromUtf8(name));
    }
    QPushButton *buttonWithText(const char *label)
    {
        // Returns the first push button whose text matches exactly, or null.
        const QString text = QString::fromUtf8(label);
        for (auto *b : ws()->findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    // Matches the tooltip and also needs the button to be visible within the workspace, so the
    // fullscreen buttons of hidden boxes are skipped; in a fullscreen layout only the shown box's
    // "Exit fullscreen" is found.
    QToolButton *toolButton(const char *tip, QWidget *inside = nullptr)
    {
        const QString tooltip = QString::fromUtf8(tip);
        for (auto *b : (inside ? inside : ws())->findChildren<QToolButton *>()) {
            if (b->toolTip() == tooltip && b->isVisibleTo(ws()))
                return b;
        }
        return nullptr;
    }
    // Toggles the path, so calling it twice for one path would unselect it. It waits until the
    // contents are generated and then until the read-only box shows exactly those contents.
    void selectFile(const QString &path)
    {
        c().notifier(selectedFilesProvider).toggleFile(path);
        QTRY_VERIFY(c().read(generatedContentProvider).has_value());
        QTRY_COMPARE(ws()->fileContentController()->toPlainText(),
                     *c().read(generatedContentProvider));
    }

private Q_SLOTS:
    // The fake server is created once and outlives every test; the environment variable is set
    // before init builds the first container.
    void initTestCase()
    {
        m_server = new FakeHttpServer(this);
        qputenv("QUILLMERE_OPENAI_BASE_URL", m_server->baseUrl().toUtf8());
        QVERIFY(m_dir.isValid());
    }

    // Reset clears the recorded requests and the scripted response left by the test before.
    void init()
    {
        m_server->reset();
        // The same non-empty key is given for every provider.
        const std::optional<QString> key = QStringLiteral("test-key");
        m_container = std::make_unique<state::Container>(withScreenRoutes({
            geminiApiKeyProvider.overrideWithValue(key),
            openAIApiKeyProvider.overrideWithValue(key),
            anthropicApiKeyProvider.overrideWithValue(key),
            xAIApiKeyProvider.overrideWithValue(key),
            currentModelProvider.overrideWithValue(QStringLiteral("gpt-4o")),
            aiModelsProvider.overrideWithValue(
                {model("GPT-4o", u"gpt-4o"_s),
                 model("Gemini 2.5 Flash Preview", kDefaultModelCode)}),
        }));
        // A shown window of known size, exposed before the workspace is added, gives the geometry
        // tests real sizes to measure.
        m_window = std::make_unique<QWidget>();
        setProviderScope(m_window.get(), m_container.get());
        new QVBoxLayout(m_window.get());
        m_window->resize(1100, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_launcher = std::make_shared<FakeLauncher>();
        // Replaces the browser launcher that the workspace looks up by the name "browser" with the
        // fake.
        platform::registry().add<platform::BrowserLauncher>(QStringLiteral("browser"), m_launcher);
        openWorkspace();
    }
    // Deletes the workspace, then the window, then the container: the window was given the
    // container's raw pointer, so no widget is left reading a container that is gone. Clearing the
    // registry drops the fake launcher.
    void cleanup()
    {
        delete m_ws.data();
        m_window.reset();
        m_container.reset();
        platform::registry().clear();
    }

    void tickingFiles_fillsContentsAndStatistics()
    {
        // Before any file is ticked the row shows zero lines, zero characters, a "0 - 0" token
        // range and "0 B", and Clear stays hidden.
        QCOMPARE(ws()->statisticsValues(), (QStringList{u"0"_s, u"0"_s, u"0 - 0"_s, u"0 B"_s}));
        QVERIFY(!buttonWithText("Clear")->isVisible());
        const QString a = file("a.txt", "hello\nworld\n");
        selectFile(a);
        const QString text = ws()->fileContentController()->toPlainText();
        QVERIFY(text.contains(u"hello\nworld"_s));
        QVERIFY(ws()->fileContentController()->isReadOnly());
        const auto expected = TextStats::measure(text);
        // The statistics are not updated at once, so this waits for the characters first; the line
        // count is then read from the same settled row.
        QTRY_COMPARE(ws()->statisticsValues().at(1), QString::number(expected.characters));
        QCOMPARE(ws()->statisticsValues().at(0), QString::number(expected.lines));
        QVERIFY(buttonWithText("Clear")->isVisible());
        // One chip per processed path, base name only.
        auto *chips = ws()->findChild<FileChipStrip *>();
        QVERIFY(chips);
        QTRY_COMPARE(chips->count(), 1);
        QCOMPARE(chips->chipText(0), QStringLiteral("a.txt"));
    }

    // The same keys are typed in each box; the rows decide which box gets them.
    void shiftEnter_typedInEitherBox_isALineFeedInCopyRequestAndLines_data()
    {
        QTest::addColumn<bool>("inQuestion");
        QTest::addRow("question box") << true;
        QTest::addRow("analysis box") << false;
    }
    // Shift+Return in a text edit normally inserts a line separator (U+2028), not a line feed, so
    // this checks that the box turns it into a plain line feed in its text, its statistics, its
    // copy and the request.
    void shiftEnter_typedInEitherBox_isALineFeedInCopyRequestAndLines()
    {
        QFETCH(bool, inQuestion);
        PlainTextBox *box = inQuestion ? ws()->questionController() : ws()->aiAnalysisController();
        // The analysis box only holds text when a question exists; one typed "q" gives the
        // question a line of its own.
        if (!inQuestion)
            QTest::keyClicks(ws()->questionController(), u"q"_s);
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box, Qt::Key_A);
        QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(box, Qt::Key_B);
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_C);
        const QString typed = u"a\nb\nc"_s;
        QCOMPARE(box->text(), typed);
        // The question box alone gives 3 lines for "a\nb\nc"; in the analysis case the question's
        // "q" adds one line, giving 4.
        QTRY_COMPARE(ws()->statisticsValues().at(0), inQuestion ? u"3"_s : u"4"_s);
        toolButton(inQuestion ? "Copy question" : "Copy AI analysis")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), typed);
        // Only the question row goes on to the request check, because an Enhance run sends the
        // question.
        if (!inQuestion)
            return; // the analysis box's own text is no run's input
        m_server->setResponse(stream({"Better"}, 30));
        button("enhanceButton")->click();
        QTRY_VERIFY(!ws()->isEnhancing());
        // The request's messages must carry the line feed, and no line separator may have been
        // sent instead.
        const QString sent = requestText(m_server->requests().last().body);
        QVERIFY2(sent.contains(typed), qPrintable(sent));
        QVERIFY(!sent.contains(QChar(0x2028)));
    }

    void tab_leavesEachBoxInReadingOrder()
    {
        // Keyboard focus only moves by Tab in an active window.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClicks(ws()->questionController(), u"typed"_s);
        toolButton("Copy question")->setFocus(Qt::TabFocusReason);
        QStringList order;
        // At most 12 steps, and the loop stops as soon as focus leaves the workspace, so a broken
        // chain cannot loop forever; each visited widget is recorded by its accessible name.
        for (int i = 0; i < 12 && ws()->isAncestorOf(QApplication::focusWidget()); ++i) {
            order << QApplication::focusWidget()->accessibleName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        const QString fs = u"Enter fullscreen"_s;
        // With no answer yet, the analysis box shows its text field, named "Analysis", and each
        // box is followed by its own fullscreen button.
        QCOMPARE(
            order.join(u'|'),
            (QStringList{u"Copy question"_s, u"Enhance"_s, u"Question"_s, fs, u"Copy AI analysis"_s,
                         u"Analyze"_s, u"Analysis"_s, fs, u"Copy file contents"_s,
                         u"Reload file contents (Use if files changed)"_s, u"File Contents"_s, fs})
                .join(u'|'));
        // Nothing was typed on the way, and Shift+Tab leaves a box backwards.
        QCOMPARE(ws()->questionController()->text(), u"typed"_s);
        QCOMPARE(ws()->aiAnalysisController()->text(), QString());
        // Shift+Tab from the question box must go back to Enhance, the widget before it in the
        // order above.
        ws()->questionController()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(ws()->questionController(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), button("enhanceButton"));
    }

    // With an answer shown, Tab goes from the analysis area into the answer and through its
    // code blocks' Copy buttons, then on to the box's fullscreen button.
    void tab_throughAnswerAndItsCopyButtonsInReadingOrder()
    {
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The answer is set while no workspace exists, so the reopened one builds its Markdown
        // view from the restored text.
        closeWorkspace();
        c().set(aiAnalysisContentProvider,
                std::optional<QString>(
                    u"Intro\n\n```sh\nmake\n```\n\nThen\n\n```sh\nmake test\n```"_s));
        openWorkspace();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_VERIFY(ws()->analysisView()->isVisible());
        auto *view = ws()->analysisView()->findChild<MarkdownView *>();
        button("analyzeButton")->setFocus(Qt::TabFocusReason);
        QList<QWidget *> order;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        QCOMPARE(order.value(0), ws()->analysisView());
        QCOMPARE(order.value(1), view);
        // The answer's blocks are the intro, a code block, "Then" and another code block, so the
        // code blocks' Copy buttons are those at indexes 1 and 3.
        QCOMPARE(order.value(2), view->copyButtonAt(1));
        QCOMPARE(order.value(3), view->copyButtonAt(3));
        QCOMPARE(order.value(4)->accessibleName(), u"Enter fullscreen"_s);
        QCOMPARE(order.value(5)->accessibleName(), u"Copy file contents"_s);
    }

    void questionTyping_syncsAtOnce_emptyWritesEmptyText()
    {
        QTest::keyClicks(ws()->questionController(), u"ab"_s);
        // QCOMPARE without waiting: each keystroke writes the shared question at once.
        QCOMPARE(c().read(questionContentProvider), std::optional<QString>(u"ab"_s));
        QTRY_COMPARE(ws()->statisticsValues().at(1), QStringLiteral("2"));
        ws()->questionController()->selectAll();
        QTest::keyClick(ws()->questionController(), Qt::Key_Backspace);
        // Deleting everything writes an empty string, not an empty optional.
        QCOMPARE(c().read(questionContentProvider), std::optional<QString>(QString()));
    }

    void restoreAfterSwap_showsSharedTextsAndResetsFlags()
    {
        // Expanding before closing lets the test check that a reopened workspace starts in the
        // standard layout rather than keeping the old one.
        ws()->_toggleAiAnalysisExpansion();
        closeWorkspace();
        c().set(questionContentProvider, std::optional<QString>(u"the question"_s));
        c().set(aiAnalysisContentProvider, std::optional<QString>(u"**the** analysis"_s));
        c().set(generatedContentProvider, std::optional<QString>(u"contents"_s));
        openWorkspace();
        QCOMPARE(ws()->questionController()->toPlainText(), QStringLiteral("the question"));
        QCOMPARE(ws()->fileContentController()->toPlainText(), QStringLiteral("contents"));
        QCOMPARE(*ws()->aiAnalysis(), QStringLiteral("**the** analysis"));
        // A restored analysis shows as rendered Markdown, and its plain text field stays hidden.
        QVERIFY(ws()->analysisView()->isVisible());
        QVERIFY(!ws()->aiAnalysisController()->isVisible());
        QCOMPARE(ws()->layout(), WorkspaceLayout::standard);
        // An empty shared question restores nothing.
        closeWorkspace();
        // An empty string in the shared question leaves the reopened box empty.
        c().set(questionContentProvider, std::optional<QString>(QString()));
        openWorkspace();
        QCOMPARE(ws()->questionController()->toPlainText(), QString());
    }

    void contentsBecomeNone_emptiesBoxAtOnce()
    {
        // Changes to the shared contents reach the box synchronously; clearing the optional
        // empties the box and the workspace's own copy.
        c().set(generatedContentProvider, std::optional<QString>(u"x"_s));
        QCOMPARE(ws()->fileContentController()->toPlainText(), QStringLiteral("x"));
        c().set(generatedContentProvider, std::optional<QString>());
        QCOMPARE(ws()->fileContentController()->toPlainText(), QString());
        QVERIFY(!ws()->generatedContent());
    }

    void cancelFlag_everyRaiseIsSeen()
    {
        // Raising the flag while a run is marked as generating ends it at once, and the flag
        // itself is lowered again.
        c().set(isGeneratingProvider, true);
        c().set(shouldCancelOperationsProvider, true);
        QVERIFY(!c().read(isGeneratingProvider));
        QVERIFY(!c().read(shouldCancelOperationsProvider));
        // Raised while no workspace listened, then raised again: still seen.
        closeWorkspace();
        c().set(shouldCancelOperationsProvider, true);
        openWorkspace();
        c().set(isGeneratingProvider, true);
        c().set(shouldCancelOperationsProvider, true);
        QVERIFY(!c().read(isGeneratingProvider));
    }

    void layouts_precedenceAndFullscreenButtons()
    {
        // At the start every box offers Enter fullscreen and none offers Exit fullscreen.
        QCOMPARE(toolButton("Enter fullscreen") != nullptr, true);
        QVERIFY(!toolButton("Exit fullscreen"));
        // Question takes precedence over analysis, and analysis over file contents: with both file
        // contents and analysis expanded, the analysis is shown.
        ws()->_toggleFileContentExpansion();
        ws()->_toggleAiAnalysisExpansion();
        QCoreApplication::processEvents();
        QCOMPARE(ws()->layout(), WorkspaceLayout::analysis);
        QVERIFY(ws()->aiAnalysisController()->isVisible());
        QVERIFY(!ws()->fileContentController()->isVisible());
        QVERIFY(!ws()->questionController()->isVisible());
        QVERIFY(toolButton("Exit fullscreen"));
        ws()->_toggleQuestionExpansion();
        QCoreApplication::processEvents();
        QCOMPARE(ws()->layout(), WorkspaceLayout::question);
        QVERIFY(ws()->questionController()->isVisible());
        QVERIFY(!ws()->aiAnalysisController()->isVisible());
        // Each Exit fullscreen clears only the shown box's flag, so the next expanded box takes
        // over: first analysis, then file contents.
        toolButton("Exit fullscreen")->click();
        QCoreApplication::processEvents();
        QCOMPARE(ws()->layout(), WorkspaceLayout::analysis);
        toolButton("Exit fullscreen")->click();
        QCoreApplication::processEvents();
        QCOMPARE(ws()->layout(), WorkspaceLayout::fileContents);
        QVERIFY(ws()->fileContentController()->isVisible());
        // The file contents stay read-only in their fullscreen layout.
        QVERIFY(ws()->fileContentController()->isReadOnly());
    }

    void copyButtons_copyWholeTextAndSayWhat_data()
    {
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("message");
        QTest::addRow("question") << "Copy question"
                                  << "Question copied to clipboard";
        QTest::addRow("analysis") << "Copy AI analysis"
                                  << "AI analysis copied to clipboard";
        QTest::addRow("contents") << "Copy file contents"
                                  << "File contents copied to clipboard";
    }
    void copyButtons_copyWholeTextAndSayWhat()
    {
        QFETCH(QString, tooltip);
        QFETCH(QString, message);
        // The clipboard holds other text first, so a copy that did nothing would be detected: the
        // empty box's empty text must replace it.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        toolButton(qPrintable(tooltip))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString()); // empty is copied too
        QCOMPARE(barText(ws()), message);
        MessageBar::current(ws())->dismiss();
    }

    void copy_joinsNonEmptyOrSaysNothing()
    {
        // With every box empty, Copy reports that nothing was copied.
        buttonWithText("Copy")->click();
        QCOMPARE(barText(ws()), QStringLiteral("No content to copy"));
        MessageBar::current(ws())->dismiss();
        QTest::keyClicks(ws()->questionController(), u"q"_s);
        c().set(generatedContentProvider, std::optional<QString>(u"c"_s));
        buttonWithText("Copy")->click();
        // Copy joins the non-empty texts with a blank line: the question "q" and the contents "c"
        // give "q\n\nc".
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("q\n\nc"));
        QCOMPARE(barText(ws()), QStringLiteral("Copied to clipboard"));
        MessageBar::current(ws())->dismiss();
    }

    void openLlm_launcherOutcomes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("launches");
        QTest::addRow("can") << int(FakeLauncher::Mode::can)
                             << "Opening Claude. Content copied to clipboard.\nIf prompt doesn't "
                                "automatically load, paste it manually."
                             << 1;
        QTest::addRow("cannot") << int(FakeLauncher::Mode::cannot) << "Could not open Claude" << 0;
        QTest::addRow("browser does not start")
            << int(FakeLauncher::Mode::doesNotStart) << "Could not open Claude" << 0;
        QTest::addRow("fails") << int(FakeLauncher::Mode::fails)
                               << "Error opening Claude: no browser" << 0;
    }
    // Each row sets the launcher's mode, then calls Open LLM twice: once with nothing to send,
    // once with a question.
    void openLlm_launcherOutcomes()
    {
        QFETCH(int, mode);
        QFETCH(QString, message);
        QFETCH(int, launches);
        m_launcher->mode = FakeLauncher::Mode(mode);
        QCoro::waitFor(ws()->openLlm(QStringLiteral("claude")));
        // With nothing to send, the message is the same in every mode.
        QCOMPARE(barText(ws()), QStringLiteral("No content to send"));
        MessageBar::current(ws())->dismiss();
        QTest::keyClicks(ws()->questionController(), u"q"_s);
        QCoro::waitFor(ws()->openLlm(QStringLiteral("claude")));
        // The question is copied in every mode, including those where the browser does not open.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("q"));
        QCOMPARE(barText(ws()), message);
        // Only the mode whose browser starts records a launched address.
        QCOMPARE(m_launcher->launched.size(), launches);
        MessageBar::current(ws())->dismiss();
    }

    // Every message bar of the workspace: its text centred, on the colour of what happened, for
    // as long as it needs to be read.
    void messageBars_colourDurationCentred_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<int>("durationMs");
        // Plain confirmations stay 500 ms, failures 1000 ms, and the message that asks to paste by
        // hand 2000 ms.
        const int can = int(FakeLauncher::Mode::can);
        QTest::addRow("copy question") << "Copy question"
                                       << "" << can << "Question copied to clipboard"
                                       << "primary" << 500;
        QTest::addRow("copy analysis") << "Copy AI analysis"
                                       << "" << can << "AI analysis copied to clipboard"
                                       << "primary" << 500;
        QTest::addRow("copy file contents") << "Copy file contents"
                                            << "" << can << "File contents copied to clipboard"
                                            << "primary" << 500;
        QTest::addRow("Copy, nothing") << "Copy"
                                       << "" << can << "No content to copy"
                                       << "secondary" << 500;
        QTest::addRow("Copy, a question") << "Copy"
                                          << "q" << can << "Copied to clipboard"
                                          << "primary" << 500;
        QTest::addRow("Open LLM, nothing") << "Open LLM"
                                           << "" << can << "No content to send"
                                           << "secondary" << 500;
        QTest::addRow("Open LLM, opened")
            << "Open LLM"
            << "q" << can
            << "Opening Claude. Content copied to clipboard.\nIf prompt doesn't automatically "
               "load, paste it manually."
            << "primary" << 2000;
        QTest::addRow("Open LLM, cannot open")
            << "Open LLM"
            << "q" << int(FakeLauncher::Mode::cannot) << "Could not open Claude"
            << "error" << 1000;
        QTest::addRow("Open LLM, browser does not start")
            << "Open LLM"
            << "q" << int(FakeLauncher::Mode::doesNotStart) << "Could not open Claude"
            << "error" << 1000;
        QTest::addRow("Open LLM, launcher fails")
            << "Open LLM"
            << "q" << int(FakeLauncher::Mode::fails) << "Error opening Claude: no browser"
            << "error" << 1000;
    }
    // Each row performs one action and then checks the bar's text, background, duration and text
    // alignment.
    void messageBars_colourDurationCentred()
    {
        QFETCH(QString, action);
        QFETCH(QString, question);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        QFETCH(int, durationMs);
        m_launcher->mode = FakeLauncher::Mode(mode);
        if (!question.isEmpty())
            QTest::keyClicks(ws()->questionController(), question);
        // Copy is a push button found by text, Open LLM is awaited directly, and every other
        // action is a tool button found by its tooltip.
        if (action == u"Copy")
            buttonWithText("Copy")->click();
        else if (action == u"Open LLM")
            QCoro::waitFor(ws()->openLlm(QStringLiteral("claude")));
        else
            toolButton(qPrintable(action))->click();
        auto *bar = MessageBar::current(ws());
        QVERIFY(bar);
        QCOMPARE(bar->text(), text);
        const auto &scheme = currentTheme(ws())->colorScheme;
        // The expected background comes from the current theme's colour scheme, so each row checks
        // a colour role, not fixed colour values.
        const QColor expected = colour == u"primary"     ? scheme.primary
                                : colour == u"secondary" ? scheme.secondary
                                                         : scheme.error;
        QCOMPARE(bar->backgroundColor(), expected);
        QCOMPARE(bar->options().durationMs, durationMs);
        auto *label = bar->findChild<QLabel *>(u"messageBarText"_s);
        QVERIFY(label);
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        bar->dismiss();
    }

    // One chip per processed path, in the set's order: a document icon and the base name, in
    // a row 32 px high that shows only when there is a path.
    void fileChips_iconAndBaseName_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("labels");
        QTest::addRow("none") << QStringList() << QStringList();
        QTest::addRow("file in a folder")
            << QStringList{u"/a/b/c.txt"_s} << QStringList{u"c.txt"_s};
        QTest::addRow("same base name twice")
            << QStringList{u"/a/x.txt"_s, u"/b/x.txt"_s} << QStringList{u"x.txt"_s, u"x.txt"_s};
        QTest::addRow("no slash") << QStringList{u"plain"_s} << QStringList{u"plain"_s};
        QTest::addRow("order kept") << QStringList{u"/z/last.md"_s, u"/a/first.md"_s}
                                    << QStringList{u"last.md"_s, u"first.md"_s};
    }
    // Each row sets the processed paths, then reads back each chip's label in the strip's order.
    void fileChips_iconAndBaseName()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, labels);
        // The labels are the part after the last slash; a path with no slash is kept whole, and
        // equal base names each get their own chip.
        c().notifier(processedFilesProvider).setState(std::make_shared<const PathSet>(paths));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        auto *row = ws()->findChild<FileChipStrip *>(u"fileChipRow"_s);
        QVERIFY(row);
        QStringList shown;
        for (qsizetype i = 0; i < row->count(); ++i)
            shown << row->chipText(i);
        QCOMPARE(shown, labels);
        // The row is shown only when there is at least one path.
        QCOMPARE(row->isVisible(), !paths.isEmpty());
        if (paths.isEmpty())
            return;
        QCOMPARE(row->height(), 32);
        const QColor primary = currentTheme(ws())->colorScheme.primary;
        const QImage image = row->viewport()->grab().toImage();
        // The grabbed image may hold more pixels than the widget is wide, for example twice as
        // many at a device pixel ratio of 2; widget coordinates are scaled by this factor before
        // reading pixels.
        const double scale = double(image.width()) / row->viewport()->width();
        for (qsizetype i = 0; i < row->count(); ++i) {
            const QRect chip = row->chipRect(i);
            QVERIFY(chip.left() >= 0 && chip.right() < row->viewport()->width());
            QVERIFY(chip.height() <= row->viewport()->height());
            // The icon stands before the name.
            bool inked = false;
            // The first 27 px of each chip are searched for a pixel in exactly the theme's primary
            // colour, which shows the icon comes before the name.
            for (int y = chip.top(); y <= chip.bottom() && !inked; ++y) {
                for (int x = chip.left(); x < chip.left() + 27 && !inked; ++x)
                    inked = image.pixelColor(int(x * scale), int(y * scale)).rgb() == primary.rgb();
            }
            QVERIFY2(inked, qPrintable(row->chipText(i)));
        }
    }

    // Ticking thousands of files adds no widget per file: the chip row is one painted strip.
    void fileChips_thousandsOfPaths_addNoWidgets()
    {
        // Counts the workspace's widgets before setting 5000 paths; the count must not change.
        const qsizetype before = ws()->findChildren<QWidget *>().size();
        QStringList paths;
        for (int i = 0; i < 5000; ++i)
            paths << u"/p/f%1.txt"_s.arg(i);
        c().notifier(processedFilesProvider).setState(std::make_shared<const PathSet>(paths));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(ws()->findChildren<QWidget *>().size(), before);
        // The chips are reached through the accessibility interface: 5000 children, the last one
        // named after f4999.txt.
        QAccessibleInterface *row =
            QAccessible::queryAccessibleInterface(ws()->findChild<QWidget *>(u"fileChipRow"_s));
        QVERIFY(row);
        QCOMPARE(row->childCount(), 5000);
        QCOMPARE(row->child(4999)->text(QAccessible::Name), u"f4999.txt"_s);
    }

    // A statistics value is never cut: where its card is narrow it takes smaller type, then
    // wraps between its words.
    void statsCards_value_shownWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneLineAtFullSize");
        QTest::addRow("wide") << 1100 << true;
        QTest::addRow("narrow") << 450 << false;
    }
    // 600000 characters of contents make the token value long enough to test how it fits its card
    // at the two window widths.
    void statsCards_value_shownWhole()
    {
        QFETCH(int, width);
        QFETCH(bool, oneLineAtFullSize);
        c().set(generatedContentProvider, std::optional<QString>(QString(600000, u'a')));
        m_window->resize(width, 900);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        WrappedLabel *tokens = nullptr;
        for (auto *l : ws()->findChildren<WrappedLabel *>(u"statsValue"_s)) {
            if (l->accessibleName() == u"Tokens")
                tokens = l;
        }
        QVERIFY(tokens);
        QCOMPARE(tokens->text(), u"135000 - 165000"_s);
        // The shown lines, joined, must give back the whole value, so wrapping drops no character;
        // each line, trimmed, must fit the card's width in the font actually used.
        const QStringList lines = tokens->shownLines();
        QCOMPARE(lines.join(QString()), tokens->text());
        const QFontMetricsF metrics(tokens->shownFont());
        for (const QString &line : lines)
            QVERIFY(metrics.horizontalAdvance(line.trimmed()) <= tokens->contentsRect().width());
        // The card grows to the lines once the layouts have settled.
        QTRY_VERIFY(lines.size() * metrics.height() <= tokens->contentsRect().height() + 0.5);
        // Only the wide window shows the value on one line at the label's own font size.
        QCOMPARE(lines.size() == 1 && tokens->shownFont() == tokens->font(), oneLineAtFullSize);
    }

    // "(Est.)" after "Tokens" is drawn smaller and fainter than the label, in both themes.
    void statsCards_tokensEstimate_smallerAndFainter_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::addRow("dark") << int(Brightness::dark);
        QTest::addRow("light") << int(Brightness::light);
    }
    void statsCards_tokensEstimate_smallerAndFainter()
    {
        QFETCH(int, brightness);
        // A theme built from a fixed seed colour in the row's brightness, set through the provider
        // so the workspace rebuilds its labels.
        const auto theme = std::make_shared<const AppTheme>(
            buildTheme(QColor::fromRgba(0xFF60A5FA), Brightness(brightness)));
        c().set(currentThemeProvider, theme);
        QCoreApplication::processEvents();
        QLabel *title = nullptr;
        for (auto *l : ws()->findChildren<QLabel *>()) {
            if (l->accessibleName() == u"Tokens (Est.)"_s)
                title = l;
        }
        QVERIFY(title);
        // The title is rich text; loading it into a document splits it into fragments with their
        // own formats, and the fragment with "(Est.)" is compared with the rest.
        QTextDocument document;
        document.setDefaultFont(title->font());
        document.setHtml(title->text());
        QTextCharFormat label, estimate;
        for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            (f.text().contains(u"(Est.)"_s) ? estimate : label) = f.charFormat();
        }
        QCOMPARE(document.toPlainText(), u"Tokens (Est.)"_s);
        QVERIFY(estimate.font().pointSizeF() < label.font().pointSizeF());
        // The label's muted ink, at a lower opacity.
        const QColor ink = withOpacity(theme->colorScheme.onSurface, theme->opacity.muted);
        QVERIFY(estimate.hasProperty(QTextFormat::ForegroundBrush));
        const QColor faint = estimate.foreground().color();
        // The estimate keeps the muted ink's colour but must have under 70 % of its opacity.
        QCOMPARE(faint.rgb(), ink.rgb());
        QVERIFY2(faint.alphaF() < ink.alphaF() * 0.7,
                 qPrintable(u"%1 vs %2"_s.arg(faint.alphaF()).arg(ink.alphaF())));
    }

    void clear_emptiesEverythingAndHides()
    {
        const QString a = file("c.txt", "cc");
        selectFile(a);
        QTest::keyClicks(ws()->questionController(), u"q"_s);
        c().set(aiAnalysisContentProvider, std::optional<QString>(u"done"_s));
        QCoreApplication::processEvents();
        // Clear empties the selected and processed files and both shared texts, which become empty
        // optionals, not empty strings.
        buttonWithText("Clear")->click();
        QCoreApplication::processEvents();
        QVERIFY(c().read(selectedFilesProvider)->isEmpty());
        QVERIFY(c().read(processedFilesProvider)->isEmpty());
        QCOMPARE(c().read(questionContentProvider), std::optional<QString>());
        QCOMPARE(c().read(aiAnalysisContentProvider), std::optional<QString>());
        QCOMPARE(ws()->questionController()->toPlainText(), QString());
        QCOMPARE(ws()->fileContentController()->toPlainText(), QString());
        QVERIFY(!ws()->aiAnalysis());
        // With no answer left, the analysis box shows its text field again instead of the Markdown
        // view.
        QVERIFY(ws()->aiAnalysisController()->isVisible());
    }

    void analysisView_madeWithTheFirstAnswer_keepsItsPlaceInTheTabOrder()
    {
        c().set(aiAnalysisContentProvider, std::optional<QString>(u"**Answer**"_s));
        QTRY_VERIFY(ws()->analysisView()->isVisible());
        // The view is made when the first answer arrives; walking the focus chain past widgets
        // that take no Tab focus must still reach it right after Analyze.
        QWidget *next = ws()->findChild<QPushButton *>(u"analyzeButton"_s)->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next, ws()->analysisView());
    }

    void accessibility_namesBoxesCardsAndButtons()
    {
        QCOMPARE(ws()->questionController()->accessibleName(), u"Question"_s);
        QCOMPARE(ws()->aiAnalysisController()->accessibleName(), u"Analysis"_s);
        QCOMPARE(ws()->fileContentController()->accessibleName(), u"File Contents"_s);
        QCOMPARE(ws()->analysisView()->accessibleName(), u"Analysis"_s);
        QCOMPARE(ws()->analysisView()->parentWidget()->accessibleName(), u"Analysis"_s);
        // Every tool button has a tooltip, and its accessible name is that same text.
        for (auto *b : ws()->findChildren<QToolButton *>()) {
            QVERIFY(!b->toolTip().isEmpty());
            QCOMPARE(b->accessibleName(), b->toolTip());
        }
        QCOMPARE(button("analyzeButton")->accessibleName(), u"Analyze"_s);
        QCOMPARE(button("enhanceButton")->accessibleName(), u"Enhance"_s);
        // While a run is marked as generating, the Analyze pill is renamed "Analyzing...".
        c().set(isGeneratingProvider, true);
        QCoreApplication::processEvents();
        QCOMPARE(button("analyzeButton")->accessibleName(), u"Analyzing..."_s);
        // Each card's value label carries the card's label as its name and the value as text.
        QStringList cards;
        // The value labels of the cards are picked by having an accessible description, or by
        // showing "0" at the start.
        for (auto *l : ws()->findChildren<QLabel *>()) {
            if (!l->accessibleDescription().isEmpty() || l->text() == u"0"_s)
                cards << l->accessibleName() + u"="_s + l->text();
        }
        QVERIFY2(cards.contains(u"Tokens=0 - 0"_s), qPrintable(cards.join(u", "_s)));
        QVERIFY2(cards.contains(u"Size=0 B"_s), qPrintable(cards.join(u", "_s)));
    }

    void modelChip_namesCurrentModelAndSyncsSelection()
    {
        auto *chip = ws()->findChild<QPushButton *>(u"modelChip"_s);
        QCOMPARE(chip->text(), QStringLiteral("GPT-4o"));
        // The selection follows the current model later, so this waits for it.
        QTRY_COMPARE(c().read(selectedModelProvider)->name, QStringLiteral("GPT-4o"));
    }

    void infoPanelLinks_openTheirScreens_data()
    {
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<ContentScreenPtr>("screen");
        QTest::addRow("model chip") << u"GPT-4o"_s << AIModelSelectionScreen::create();
        QTest::addRow("prompts library") << u"Prompts Library"_s << PromptLibraryScreen::create();
    }
    // Finds the button with the row's text, clicks it, and expects the current screen to equal a
    // newly created instance of the row's screen.
    void infoPanelLinks_openTheirScreens()
    {
        QFETCH(QString, buttonText);
        QFETCH(ContentScreenPtr, screen);
        QPushButton *link = nullptr;
        for (auto *b : ws()->findChildren<QPushButton *>()) {
            if (b->text() == buttonText)
                link = b;
        }
        QVERIFY(link);
        QVERIFY(link->isEnabled());
        link->click();
        QCOMPARE(c().read(currentContentProvider), screen);
    }

    // Line height 1.5 in the question and analysis fields, however their text arrives.
    void fields_lineHeightIsOneAndAHalf_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("how");
        for (const char *field : {"question", "analysis"}) {
            for (const char *how : {"typed", "set", "pasted", "cleared then typed", "restored"})
                QTest::addRow("%s, %s", field, how)
                    << QString::fromUtf8(field) << QString::fromUtf8(how);
        }
    }
    void fields_lineHeightIsOneAndAHalf()
    {
        QFETCH(QString, field);
        QFETCH(QString, how);
        const bool question = field == u"question"_s;
        // A restored text is set while no workspace exists, so the reopened one fills its field
        // from the shared cell.
        if (how == u"restored") {
            closeWorkspace();
            c().set(question ? questionContentProvider : aiAnalysisContentProvider,
                    std::optional<QString>(u"one\ntwo\nthree"_s));
            openWorkspace();
            // A restored analysis goes to the Markdown view; its hidden field has nothing to
            // measure.
            if (!question) {
                // A restored analysis shows as Markdown; its hidden field is not filled.
                QCOMPARE(ws()->controller()->analysisText(), u"one\ntwo\nthree"_s);
                QVERIFY(ws()->analysisView()->isVisible());
                return;
            }
            QCOMPARE(ws()->questionController()->toPlainText(), u"one\ntwo\nthree"_s);
        }
        PlainTextBox *box = question ? ws()->questionController() : ws()->aiAnalysisController();
        // Typing goes through the key handling; "cleared then typed" first checks that clearing a
        // field does not drop its line height for text typed after.
        if (how == u"typed" || how == u"cleared then typed") {
            if (how == u"cleared then typed") {
                box->setPlainText(u"old\ntext"_s);
                box->clear();
            }
            QTest::keyClicks(box, u"one"_s);
            QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClicks(box, u"two"_s);
        } else if (how == u"set") {
            box->setPlainText(u"one\ntwo\nthree"_s);
        } else if (how == u"pasted") {
            QGuiApplication::clipboard()->setText(u"one\ntwo\nthree"_s);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            QVERIFY(box->toPlainText().startsWith(u"one\ntwo"_s));
        }
        // firstLinePitch needs two blocks, and each way above makes at least two.
        QVERIFY(box->document()->blockCount() >= 2);
        for (QTextBlock b = box->document()->firstBlock(); b.isValid(); b = b.next()) {
            // Every block, not only the first, must keep a proportional line height of 150 %.
            QCOMPARE(b.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
            QCOMPARE(b.blockFormat().lineHeight(), 150.0);
        }
        if (!box->isVisible()) // a restored analysis shows as Markdown; its field is hidden
            return;
        // The measured pitch must be within 1 px of 1.5 times the pitch of the same font with
        // default formats, and the box's reported linePitch within half a pixel of the measure.
        const qreal natural = naturalLinePitch(box->font());
        QVERIFY2(qAbs(firstLinePitch(box) - 1.5 * natural) <= 1.0,
                 qPrintable(u"%1 vs 1.5 x %2"_s.arg(firstLinePitch(box)).arg(natural)));
        QVERIFY(qAbs(box->linePitch() - firstLinePitch(box)) <= 0.5);
        // Plain text only, in the monospace family.
        QVERIFY(!box->acceptRichText());
        QCOMPARE(box->font().family(), u"monospace"_s);
    }

    void fileContents_lineHeightIsOneAndAHalf()
    {
        c().set(generatedContentProvider, std::optional<QString>(u"one\ntwo\nthree"_s));
        auto *view = ws()->fileContentController();
        // The large view rounds the font's line spacing up before multiplying, so its pitch is
        // exactly 1.5 times a whole number of pixels.
        const qreal natural = std::ceil(QFontMetricsF(view->font()).lineSpacing());
        QCOMPARE(view->linePitch(), 1.5 * natural);
        // Each line starts one pitch below the previous one.
        QCOMPARE(view->characterRect(4).top() - view->characterRect(0).top(), view->linePitch());
        QCOMPARE(view->characterRect(8).top() - view->characterRect(4).top(), view->linePitch());
    }

    // The boxes' fields: the question box 105 px high with at most 10 visible lines; a content
    // box's field at least 200 px, at most 20 lines unless expanded; the 3 : 4 split stays.
    void boxes_heights_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<bool>("expanded");
        // Each row names one expected outcome for the field's height, checked in the branches of
        // the test.
        QTest::addColumn<QString>("expected"); // "min 200", "content", "20 lines", "fills box"
        for (const char *box : {"analysis", "file contents"}) {
            const QString b = QString::fromUtf8(box);
            QTest::addRow("%s, empty", box) << b << 0 << false << u"min 200"_s;
            QTest::addRow("%s, 3 lines", box) << b << 3 << false << u"min 200"_s;
            QTest::addRow("%s, 12 lines", box) << b << 12 << false << u"content"_s;
            QTest::addRow("%s, 20 lines", box) << b << 20 << false << u"20 lines"_s;
            QTest::addRow("%s, 60 lines", box) << b << 60 << false << u"20 lines"_s;
            QTest::addRow("%s, 60 lines, expanded", box) << b << 60 << true << u"fills box"_s;
            QTest::addRow("%s, empty, expanded", box) << b << 0 << true << u"fills box"_s;
        }
        // The question box has a fixed height whatever its text, unless it is expanded.
        QTest::addRow("question, 3 lines") << u"question"_s << 3 << false << u"105 box"_s;
        QTest::addRow("question, 30 lines") << u"question"_s << 30 << false << u"105 box"_s;
        QTest::addRow("question, 30 lines, expanded")
            << u"question"_s << 30 << true << u"fills box"_s;
    }
    void boxes_heights()
    {
        QFETCH(QString, box);
        QFETCH(int, lineCount);
        QFETCH(bool, expanded);
        QFETCH(QString, expected);
        // Tall enough for 20 lines in the default layout's share.
        m_window->resize(1100, 2000);
        QWidget *field = nullptr;
        int twentyLines = 0, tenLines = 0, content = 0;
        QScrollBar *bar = nullptr;
        if (box == u"file contents") {
            if (lineCount)
                c().set(generatedContentProvider, std::optional<QString>(lines(lineCount)));
            auto *view = ws()->fileContentController();
            field = view;
            bar = view->verticalScrollBar();
            // The expansion is applied after the text, so the fullscreen layout is measured with
            // its content.
            if (expanded)
                ws()->_toggleFileContentExpansion();
        } else {
            auto *edit =
                box == u"question" ? ws()->questionController() : ws()->aiAnalysisController();
            if (lineCount)
                edit->setPlainText(lines(lineCount));
            field = edit;
            bar = edit->verticalScrollBar();
            if (expanded) {
                if (box == u"question")
                    ws()->_toggleQuestionExpansion();
                else
                    ws()->_toggleAiAnalysisExpansion();
            }
        }
        // Two passes let the text change and the layout change both settle before measuring.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (auto *edit = qobject_cast<PlainTextBox *>(field)) {
            twentyLines = edit->heightForLines(20);
            tenLines = edit->heightForLines(10);
            content = edit->contentHeight();
            // The content height of an empty field equals that of one line.
            QCOMPARE(content, edit->heightForLines(lineCount ? lineCount : 1));
        } else {
            auto *view = static_cast<LargeTextView *>(field);
            twentyLines = view->heightForLines(20);
            content = view->contentHeight();
            QCOMPARE(content, view->heightForLines(lineCount ? lineCount : 1));
        }
        QWidget *frame = field->parentWidget();
        // The room is the frame's contents rectangle less its layout's margins: the height an
        // expanded field can fill.
        const int room =
            frame->contentsRect().marginsRemoved(frame->layout()->contentsMargins()).height();
        const int h = field->height();
        const QString info =
            u"field %1, room %2, content %3, 20 lines %4"_s.arg(h).arg(room).arg(content).arg(
                twentyLines);
        QVERIFY(field->isVisible());
        // Up to the minimum, the field stays at 200 px and does not scroll.
        if (expected == u"min 200") {
            QVERIFY2(h == 200, qPrintable(info));
            QCOMPARE(bar->maximum(), 0);
        } else if (expected == u"content") {
            QVERIFY2(h == content && h > 200 && h < twentyLines, qPrintable(info));
            QCOMPARE(bar->maximum(), 0);
        } else if (expected == u"20 lines") {
            QVERIFY2(h == twentyLines && room > twentyLines, qPrintable(info));
            QCOMPARE(bar->maximum() > 0, lineCount > 20); // beyond 20 lines the field scrolls
        } else if (expected == u"fills box") {
            QVERIFY2(h == room && h > twentyLines, qPrintable(info));
        } else if (expected == u"105 box") {
            QCOMPARE(frame->height(), 105);
            QVERIFY2(h == room && h <= tenLines, qPrintable(info));
        }
        if (!expanded) {
            // The default layout: the analysis box and the file-contents section share the
            // height in the ratio 3 : 4, whatever the texts.
            QWidget *analysis = ws()->aiAnalysisController()->parentWidget();
            QWidget *contents = ws()->fileContentController()->parentWidget()->parentWidget();
            // A tolerance of 7 on analysis × 4 against contents × 3 allows rounding: 300 and 400
            // give 0, and 302 and 400 give 8, which fails.
            QVERIFY2(qAbs(analysis->height() * 4 - contents->height() * 3) <= 7,
                     qPrintable(u"%1 : %2"_s.arg(analysis->height()).arg(contents->height())));
        }
    }

    // Each service's icon in the Open LLM menu: 20 by 20 in the theme's one ink, its inner
    // details (the holes of the mark) kept.
    void openLlmMenu_iconsInOneInkKeepDetails_data()
    {
        QTest::addColumn<QString>("label");
        // Each row gives one point that must be ink and one that must stay clear.
        QTest::addColumn<QPoint>("inked"); // a pixel inside the mark's shape
        QTest::addColumn<QPoint>("hole"); // a pixel of an inner detail (or outside the mark)
        QTest::addRow("ChatGPT: dot in a ring") << u"ChatGPT"_s << QPoint(10, 10) << QPoint(9, 5);
        QTest::addRow("Claude: triangle in a tile")
            << u"Claude"_s << QPoint(2, 10) << QPoint(9, 12);
        QTest::addRow("Gemini: diamond") << u"Gemini"_s << QPoint(10, 10) << QPoint(1, 1);
        QTest::addRow("Grok: slash across a disc") << u"Grok"_s << QPoint(5, 7) << QPoint(9, 10);
        QTest::addRow("Perplexity: cross in a tile")
            << u"Perplexity"_s << QPoint(3, 3) << QPoint(10, 7);
    }
    void openLlmMenu_iconsInOneInkKeepDetails()
    {
        QFETCH(QString, label);
        QFETCH(QPoint, inked);
        QFETCH(QPoint, hole);
        QMenu *menu = nullptr;
        // The menu hangs on the Open LLM button; each row finds its service's action by text.
        for (auto *b : ws()->findChildren<QPushButton *>()) {
            if (b->text() == u"Open LLM"_s)
                menu = b->menu();
        }
        QVERIFY(menu);
        QAction *action = nullptr;
        for (auto *a : menu->actions()) {
            if (a->text() == label)
                action = a;
        }
        QVERIFY(action);
        QCOMPARE(menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu), 20);
        // Rendered at scale 1.0 and converted to ARGB32, so pixel colours and alphas can be read
        // directly.
        const QImage image = action->icon()
                                 .pixmap(QSize(20, 20), 1.0)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(20, 20));
        const QColor ink = brandMarkInk(*currentTheme(ws()));
        const QColor solid = image.pixelColor(inked);
        QCOMPARE(solid.alpha(), 255);
        QCOMPARE(solid.rgb(), ink.rgb());
        // An alpha under 32 at the hole shows the inner detail is cut out, not painted over in
        // ink.
        QVERIFY2(image.pixelColor(hole).alpha() < 32, "the detail is filled in");
        // One ink only: every visible pixel has the ink's colour.
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                const QColor px = image.pixelColor(x, y);
                if (px.alpha() > 0)
                    QCOMPARE(px.rgb(), ink.rgb());
            }
        }
    }

    void analyze_streamsIntoBoxAndRendersMarkdown()
    {
        selectFile(file("main.cpp", "int main() {}\n"));
        // The second chunk carries an escaped line feed pair, which arrives as real line feeds;
        // the answer is therefore "# Title\n\nSome **bold**".
        m_server->setResponse(stream({"# Title", "\\n\\nSome **bold**"}, 30));
        auto *analyze = button("analyzeButton");
        QCOMPARE(analyze->text(), QStringLiteral("Analyze"));
        analyze->click();
        // Clicking sets the generating flag synchronously, while the pill's label follows only
        // after events run.
        QVERIFY(c().read(isGeneratingProvider));
        QCoreApplication::processEvents();
        QCOMPARE(analyze->text(), QStringLiteral("Analyzing..."));
        QTRY_VERIFY(!c().read(isGeneratingProvider));
        const QString expected = QStringLiteral("# Title\n\nSome **bold**");
        QCOMPARE(c().read(aiAnalysisContentProvider), std::optional<QString>(expected));
        QCOMPARE(ws()->controller()->analysisText(), expected);
        QTRY_VERIFY(ws()->analysisView()->isVisible());
        auto *view = ws()->analysisView()->findChild<LlmResponseRenderer *>();
        QVERIFY(view);
        QCOMPARE(view->text(), expected);
        // The pills follow the flag with the next batched build.
        QTRY_COMPARE(analyze->text(), QStringLiteral("Analyze"));
        // The default prompt with the contents put in.
        const QByteArray body = m_server->requests().last().body;
        QVERIFY(body.contains("Analyze this code and provide a comprehensive breakdown"));
        QVERIFY(body.contains("int main() {}"));
    }

    void analyze_emptySelectionChangesNothing()
    {
        // With no file selected, the run returns at once: no generating flag and no request.
        QCoro::waitFor(ws()->_generateAiSummaries());
        QVERIFY(!c().read(isGeneratingProvider));
        QCOMPARE(m_server->requests().size(), 0);
    }

    void analyze_stopDropsNextChunk()
    {
        selectFile(file("s.txt", "s"));
        // Chunks 1 s apart leave time to stop after the first one.
        m_server->setResponse(stream({"one", "two", "three"}, 1000));
        button("analyzeButton")->click();
        QTRY_COMPARE(ws()->aiAnalysis().value_or(QString()), QStringLiteral("one"));
        button("analyzeButton")->click(); // stop
        // Stopping takes effect when the next chunk comes in; that chunk is dropped, so the
        // analysis stays "one".
        QVERIFY(c().read(isGeneratingProvider)); // until the next chunk arrives
        QTRY_VERIFY(!c().read(isGeneratingProvider));
        QCOMPARE(*ws()->aiAnalysis(), QStringLiteral("one"));
        QCOMPARE(c().read(aiAnalysisContentProvider), std::optional<QString>(u"one"_s));
    }

    void analyze_paneSwapKeepsWhatArrived_twice()
    {
        selectFile(file("p.txt", "p"));
        for (int round = 0; round < 2; ++round) {
            // The same round runs twice to show that cancelling and reopening work more than once.
            m_server->setResponse(stream({"first", "second"}, 1000));
            button("analyzeButton")->click();
            QTRY_COMPARE(ws()->aiAnalysis().value_or(QString()), QStringLiteral("first"));
            c().set(shouldCancelOperationsProvider, true);
            // The cancel flag ends generating at once, before the workspace is deleted.
            QVERIFY(!c().read(isGeneratingProvider)); // at once
            delete m_ws.data();
            // 1.5 s is more than the 1 s pause, so "second" reaches the stream after its workspace
            // is gone; the shared cell must keep "first".
            QTest::qWait(1500); // the next chunk arrives for a workspace that is gone
            QCOMPARE(c().read(aiAnalysisContentProvider), std::optional<QString>(u"first"_s));
            QVERIFY(!c().read(isGeneratingProvider));
            openWorkspace();
            QCOMPARE(*ws()->aiAnalysis(), QStringLiteral("first"));
        }
    }

    void enhance_replacesQuestionItemByItem()
    {
        QTest::keyClicks(ws()->questionController(), u"  what is it  "_s);
        m_server->setResponse(stream({"Better", " question"}, 30));
        QStringList seen;
        // Records every text the box shows during the run, to check that no item is added twice.
        const auto watch = connect(ws()->questionController(), &QTextEdit::textChanged, this,
                                   [&] { seen.append(ws()->questionController()->toPlainText()); });
        button("enhanceButton")->click();
        QVERIFY(ws()->isEnhancing());
        // Starting the run empties the shared question at once; the improved text then replaces it
        // item by item.
        QCOMPARE(c().read(questionContentProvider), std::optional<QString>(QString()));
        QCoreApplication::processEvents();
        QCOMPARE(button("enhanceButton")->text(), QStringLiteral("Enhancing..."));
        QTRY_VERIFY(!ws()->isEnhancing());
        QCOMPARE(ws()->questionController()->toPlainText(), QStringLiteral("Better question"));
        QCOMPARE(c().read(questionContentProvider), std::optional<QString>(u"Better question"_s));
        disconnect(watch);
        // Each snapshot has "Better" at most once, so items replace the box's text rather than add
        // another copy.
        for (const auto &s : seen)
            QVERIFY2(s.count(QStringLiteral("Better")) <= 1, qPrintable(s));
        QVERIFY(m_server->requests().last().body.contains("what is it"));
    }

    void enhance_stopBeforeFirstItem_leavesQuestionEmpty()
    {
        QTest::keyClicks(ws()->questionController(), u"question"_s);
        // The only event waits 1 s, so the stop comes before any item arrives.
        ScriptedResponse late = stream({"too late"});
        late.body.first().delayMs = 1000;
        m_server->setResponse(late);
        button("enhanceButton")->click();
        QCoreApplication::processEvents();
        QCOMPARE(button("enhanceButton")->text(), u"Enhancing..."_s);
        button("enhanceButton")->click(); // stop
        // The question was emptied at the start and stays empty, since no item arrived to fill it.
        QTRY_VERIFY_WITH_TIMEOUT(!ws()->isEnhancing(), 10000);
        QCOMPARE(ws()->questionController()->toPlainText(), QString());
        QCOMPARE(c().read(questionContentProvider), std::optional<QString>(QString()));
    }

    void enhance_blankQuestionDoesNothing()
    {
        // A question of spaces only starts no run and sends no request.
        QTest::keyClicks(ws()->questionController(), u"   "_s);
        button("enhanceButton")->click();
        QVERIFY(!ws()->isEnhancing());
        QCOMPARE(m_server->requests().size(), 0);
    }

    void analyzeAndEnhance_runTogether()
    {
        selectFile(file("t.txt", "t"));
        QTest::keyClicks(ws()->questionController(), u"why"_s);
        // Both runs get the same scripted response and run at once; the analysis ends as "xy" and
        // the question is filled.
        m_server->setResponse(stream({"x", "y"}, 100));
        button("analyzeButton")->click();
        button("enhanceButton")->click();
        QTRY_VERIFY(!c().read(isGeneratingProvider) && !ws()->isEnhancing());
        QCOMPARE(*ws()->aiAnalysis(), QStringLiteral("xy"));
        QVERIFY(!ws()->questionController()->toPlainText().isEmpty());
    }

    // Texts that a text document would change (CR, no-break space, line separator) or that
    // take more than one unit per character reach every copy, request and count exactly: the
    // question as pasted (only its line endings made LF), the analysis as streamed.
    void exactTexts_reachCopiesRequestsAndStatistics_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("asQuestion"); // what the question holds after a paste
        // In a paste the question's CR LF and lone CR become LF; every other character is kept as
        // given.
        QTest::addRow("CR LF") << u"a\r\nb"_s << u"a\nb"_s;
        QTest::addRow("lone CR") << u"a\rb"_s << u"a\nb"_s;
        QTest::addRow("no-break space") << u"c\u00a0d"_s << u"c\u00a0d"_s;
        QTest::addRow("line separator") << u"e\u2028f"_s << u"e\u2028f"_s;
        QTest::addRow("paragraph separator") << u"g\u2029h"_s << u"g\u2029h"_s;
        QTest::addRow("tabs") << u"x\ty\t\tz"_s << u"x\ty\t\tz"_s;
        QTest::addRow("emoji") << u"ok \U0001F600 \U0001F44D\U0001F3FD"_s
                               << u"ok \U0001F600 \U0001F44D\U0001F3FD"_s;
        QTest::addRow("combining marks")
            << u"e\u0301 n\u0303 a\u0308\u0304"_s << u"e\u0301 n\u0303 a\u0308\u0304"_s;
    }
    void exactTexts_reachCopiesRequestsAndStatistics()
    {
        QFETCH(QString, text);
        QFETCH(QString, asQuestion);
        // The question, pasted.
        auto *box = ws()->questionController();
        // The clipboard takes ownership of the mime data, so it is not deleted here; setting it
        // directly keeps the text's characters exactly as given.
        auto *mime = new QMimeData;
        mime->setText(text);
        QGuiApplication::clipboard()->setMimeData(mime);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ws()->controller()->question(), asQuestion);
        QCOMPARE(c().read(questionContentProvider), std::optional<QString>(asQuestion));
        QTRY_COMPARE(ws()->statisticsValues(), statsOf(asQuestion));
        toolButton("Copy question")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), asQuestion);
        buttonWithText("Copy")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), asQuestion);
        // The launcher is in its default mode, so Open LLM copies the question too.
        QCoro::waitFor(ws()->openLlm(u"claude"_s));
        QCOMPARE(QGuiApplication::clipboard()->text(), asQuestion);
        // Selected and copied from the box itself.
        box->selectAll();
        box->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), asQuestion);
        // Enhance sends it.
        m_server->setResponse(stream({"better"}));
        QCoro::waitFor(ws()->_enhanceQuestion());
        QVERIFY2(requestText(m_server->requests().last().body).contains(asQuestion),
                 m_server->requests().last().body.constData());
        // Clears everything so the analysis part starts from an empty workspace.
        ws()->_clearContent();

        // The analysis, streamed in two chunks split inside the text.
        selectFile(file("x.txt", "x"));
        const QString contents = ws()->controller()->contents();
        // A cut at 1 splits the text after its first unit; in the combining marks row it parts "e"
        // from its accent, which must still join back unchanged.
        m_server->setResponse(streamExact(text, {1}));
        QCoro::waitFor(ws()->_generateAiSummaries());
        QCOMPARE(ws()->aiAnalysis(), std::optional<QString>(text));
        QCOMPARE(c().read(aiAnalysisContentProvider), std::optional<QString>(text));
        toolButton("Copy AI analysis")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        buttonWithText("Copy")->click();
        // Copy joins the analysis and the contents with a blank line.
        QCOMPARE(QGuiApplication::clipboard()->text(), text + u"\n\n"_s + contents);
        QCoro::waitFor(ws()->openLlm(u"claude"_s));
        QCOMPARE(QGuiApplication::clipboard()->text(), text + u"\n\n"_s + contents);
        // With the question empty, the statistics are the sum of the analysis's and the contents'
        // measures.
        const auto a = TextStats::measure(text), f = TextStats::measure(contents);
        QTRY_COMPARE(ws()->statisticsValues(),
                     (QStringList{QString::number(a.lines + f.lines),
                                  QString::number(a.characters + f.characters),
                                  tokenRangeText(a.tokens + f.tokens),
                                  FileStats::formatSize(a.bytes + f.bytes)}));
        // Enhance sends the analysis as it streamed.
        QTest::keyClicks(box, u"why"_s);
        m_server->setResponse(stream({"better"}));
        QCoro::waitFor(ws()->_enhanceQuestion());
        QVERIFY(requestText(m_server->requests().last().body).contains(text));
    }

    // A streamed answer shows the same as the whole answer given at once, whatever its split,
    // and every painted frame of the analysis shows exactly what had arrived by then.
    void analysisStream_equalsWholeAnswerInEveryFrame_data()
    {
        QTest::addColumn<int>("pieces");
        QTest::addRow("1 piece") << 1;
        QTest::addRow("7 pieces") << 7;
        QTest::addRow("60 pieces") << 60;
        QTest::addRow("one character each") << -1;
    }
    void analysisStream_equalsWholeAnswerInEveryFrame()
    {
        QFETCH(int, pieces);
        const QString answer =
            u"File: calc.cpp\n\n# Calc\n\nA *tiny* tool:\n\n- `add`\n- `mul`\n\n| a | b "
            u"|\n|---|---|\n"
            "| 1 | 2 |\n\n```cpp\nint add(int a, int b)\n{\n    return a + b;\n}\n```\n\nDone "
            "\u00a0\U0001F600.\n"_s;
        // Cuts fall at i × size / n, rounded down, giving n pieces; -1 gives one piece per UTF-16
        // unit.
        QList<int> cuts;
        const int n = pieces < 0 ? int(answer.size()) : pieces;
        for (int i = 1; i < n; ++i)
            cuts.append(int(i * answer.size() / n));
        selectFile(file("calc.cpp", "int add(int, int);"));
        m_server->setResponse(streamExact(answer, cuts));
        auto *renderer = ws()->analysisView()->findChild<LlmResponseRenderer *>();
        // Watches the renderer's paints: each paint while an analysis exists must show exactly the
        // analysis the workspace holds at that moment.
        struct FrameCheck : QObject
        {
            ContentPreview *ws;
            LlmResponseRenderer *renderer;
            int frames = 0;
            QStringList wrong;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint && ws->aiAnalysis()) {
                    ++frames;
                    if (renderer->text() != *ws->aiAnalysis())
                        wrong.append(renderer->text());
                }
                return false;
            }
        } check;
        check.ws = ws();
        check.renderer = renderer;
        renderer->installEventFilter(&check);
        button("analyzeButton")->click();
        QTRY_VERIFY(!c().read(isGeneratingProvider));
        QTRY_COMPARE(button("analyzeButton")->text(), u"Analyze"_s);
        QCoreApplication::processEvents();
        QVERIFY2(check.wrong.isEmpty(), qPrintable(check.wrong.value(0)));
        QVERIFY(check.frames > 0);
        QCOMPARE(renderer->text(), answer);
        // Made as a child of the window so it renders inside the provider scope, with the same
        // theme as the workspace.
        LlmResponseRenderer whole(m_window.get()); // inside the provider scope
        whole.setText(answer);
        // The streamed renderer must end with the same Markdown, blocks and file chip as one given
        // the whole answer at once.
        QCOMPARE(renderer->shownMarkdown(), whole.shownMarkdown());
        QCOMPARE(renderer->shownBlocks(), whole.shownBlocks());
        QCOMPARE(renderer->fileChip() != nullptr, whole.fileChip() != nullptr);
    }

    // A view that follows the answer's end still ends at the end when a long answer arrives in
    // one burst and is shown in steps after the run has ended.
    void analysisBurst_followedEnd_endsAtTheEnd()
    {
        QString answer;
        // Builds an answer of at least 200000 characters out of numbered headings and paragraphs.
        for (int i = 0; answer.size() < 200000; ++i)
            answer += u"## Part %1\n\nWords of part %1.\n\n"_s.arg(i);
        selectFile(file("b.txt", "b"));
        // No cuts: the whole answer arrives in one event.
        m_server->setResponse(streamExact(answer, {}));
        button("analyzeButton")->click();
        auto *renderer = ws()->analysisView()->findChild<LlmResponseRenderer *>();
        // Waits until the run has ended and the renderer shows every step of the answer.
        QTRY_VERIFY_WITH_TIMEOUT(!c().read(isGeneratingProvider) && renderer->text() == answer
                                     && renderer->showsAll(),
                                 60000);
        auto *bar = static_cast<QScrollArea *>(ws()->analysisView())->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());
        const MarkdownView *view = renderer->markdownView();
        // The last block must reach below the scroll position, so the end of the answer is what
        // the view shows.
        QVERIFY(view->blockRect(view->count() - 1).bottom() > bar->value());
    }

    // A long stream of small chunks: the shared analysis cell is written at most once per
    // painted frame (plus the stream's end), not once per chunk, a frame hands the view only
    // the new end, and the run ends with the whole answer in the cell, the view and the
    // statistics.
    void analysisStream_manyChunks_sharedCellWrittenOncePerFrame()
    {
        QString answer;
        for (int i = 0; answer.size() < 12000; ++i)
            answer += u"- item %1 with `code` and \u00e9\U0001F600\n"_s.arg(i);
        // 2000 chunks give far more writes than frames if the cell were written once per chunk.
        constexpr int kChunks = 2000;
        QList<int> cuts;
        for (int i = 1; i < kChunks; ++i) {
            int cut = int(qsizetype(i) * answer.size() / kChunks);
            // An emoji takes two UTF-16 units; a cut landing on its second unit is moved one past
            // it, so no chunk splits the pair.
            if (answer.at(cut).isLowSurrogate())
                ++cut; // a chunk is text: it never ends inside a character
            cuts.append(cut);
        }
        selectFile(file("calc.cpp", "int add(int, int);"));
        m_server->setResponse(streamExact(answer, cuts));
        FrameCount count;
        m_window->installEventFilter(&count);
        int writes = 0;
        // Counts every non-empty write to the shared analysis during the run.
        auto listen =
            c().listen(aiAnalysisContentProvider,
                       [&](const std::optional<QString> &, const std::optional<QString> &next) {
                           writes += next && !next->isEmpty() ? 1 : 0;
                       });
        button("analyzeButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!c().read(isGeneratingProvider), 60000);
        QTRY_COMPARE(button("analyzeButton")->text(), u"Analyze"_s);
        m_window->removeEventFilter(&count);
        // Up to two writes beyond the frame count are allowed, for the stream's end.
        QVERIFY2(writes <= count.frames + 2,
                 qPrintable(u"%1 writes in %2 frames"_s.arg(writes).arg(count.frames)));
        QCOMPARE(c().read(aiAnalysisContentProvider), std::optional<QString>(answer));
        QCOMPARE(ws()->aiAnalysis(), std::optional<QString>(answer));
        const auto *renderer = ws()->analysisView()->findChild<LlmResponseRenderer *>();
        QCOMPARE(renderer->text(), answer);
        // Each frame handed the view only what was new, not the answer again.
        QCOMPARE(renderer->takenCharacters(), answer.size());
        const auto a = TextStats::measure(answer);
        const auto f = TextStats::measure(*c().read(generatedContentProvider));
        QTRY_COMPARE(ws()->statisticsValues(),
                     (QStringList{QString::number(a.lines + f.lines),
                                  QString::number(a.characters + f.characters),
                                  tokenRangeText(a.tokens + f.tokens),
                                  FileStats::formatSize(a.bytes + f.bytes)}));
    }

    // An improved question streamed in many items reaches the box and its shared cell at most
    // once per painted frame (plus the stream's end), and the run ends with the whole question.
    void enhanceStream_manyItems_questionWrittenOncePerFrame()
    {
        QString improved;
        for (int i = 0; improved.size() < 60000; ++i)
            improved += u"Which module owns step %1 of the pipeline?\n"_s.arg(i);
        // Drops the final line feed.
        improved.chop(1);
        constexpr int kItems = 1000;
        QList<int> cuts;
        for (int i = 1; i < kItems; ++i)
            cuts.append(int(qsizetype(i) * improved.size() / kItems));
        QTest::keyClicks(ws()->questionController(), u"which module"_s);
        m_server->setResponse(streamExact(improved, cuts));
        FrameCount count;
        m_window->installEventFilter(&count);
        int writes = 0;
        auto listen = c().listen(questionContentProvider, [&](const std::optional<QString> &,
                                                              const std::optional<QString> &next) {
            writes += next && !next->isEmpty() ? 1 : 0;
        });
        button("enhanceButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!ws()->isEnhancing(), 60000);
        m_window->removeEventFilter(&count);
        QVERIFY2(writes <= count.frames + 2,
                 qPrintable(u"%1 writes in %2 frames"_s.arg(writes).arg(count.frames)));
        // Besides the per-frame bound, fewer than half as many writes as items.
        QVERIFY2(writes < kItems / 2, qPrintable(QString::number(writes)));
        QCOMPARE(c().read(questionContentProvider), std::optional<QString>(improved));
        QCOMPARE(ws()->questionController()->text(), improved);
    }

    // In a fullscreen layout without the analysis, the statistics still follow an analysis
    // that streams in faster than their pause after typing: they change with the frames.
    void analysisStream_statisticsFollowInFullscreenLayouts_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addRow("question fullscreen") << int(WorkspaceLayout::question);
        QTest::addRow("file contents fullscreen") << int(WorkspaceLayout::fileContents);
    }
    void analysisStream_statisticsFollowInFullscreenLayouts()
    {
        QFETCH(int, layout);
        selectFile(file("calc.cpp", "int add(int, int);"));
        ScriptedResponse r;
        constexpr int kChunks = 16;
        // Sixteen chunks 80 ms apart, so the run lasts about 1.3 s.
        for (int i = 0; i < kChunks; ++i)
            r.body.append({chatExact(u"line %1\n"_s.arg(i)), 80});
        r.body.append({"data: [DONE]\n\n", 0});
        m_server->setResponse(r);
        if (WorkspaceLayout(layout) == WorkspaceLayout::question)
            ws()->_toggleQuestionExpansion();
        else
            ws()->_toggleFileContentExpansion();
        QCoreApplication::processEvents();
        QCOMPARE(int(ws()->layout()), layout);
        // Samples the statistics every 10 ms while generating and keeps each different row once.
        QSet<QStringList> seen;
        QTimer sample;
        connect(&sample, &QTimer::timeout, this, [&] {
            if (c().read(isGeneratingProvider))
                seen.insert(ws()->statisticsValues());
        });
        sample.start(10);
        ws()->startAnalyze();
        QTRY_VERIFY_WITH_TIMEOUT(!c().read(isGeneratingProvider), 20000);
        sample.stop();
        // Chunks come every 80 ms, well inside the statistics' pause after typing.
        QVERIFY2(seen.size() >= kChunks / 3, qPrintable(QString::number(seen.size())));
    }

    // At the window's minimum size, with the panel at its default and its widest width, and
    // after the window grew and shrank back: every button of the workspace lies inside its
    // view or can be scrolled into it, no two controls overlap, the boxes keep their height,
    // cut button texts show whole in a tooltip, and the statistics cards are equally wide.
    void minimumSize_everyButtonReachableNothingOverlaps_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("scenario");
        // Four layouts times five scenarios give twenty rows.
        const std::pair<WorkspaceLayout, const char *> layouts[] = {
            {WorkspaceLayout::standard, "default layout"},
            {WorkspaceLayout::question, "question fullscreen"},
            {WorkspaceLayout::analysis, "analysis fullscreen"},
            {WorkspaceLayout::fileContents, "file contents fullscreen"}};
        for (const auto &[l, name] : layouts) {
            for (const char *scenario : {"800x600", "800x600, widest panel", "grown and shrunk",
                                         "1280x800", "1280x800, files selected"})
                QTest::addRow("%s, %s", name, scenario) << int(l) << QString::fromUtf8(scenario);
        }
    }
    void minimumSize_everyButtonReachableNothingOverlaps()
    {
        QFETCH(int, layout);
        QFETCH(QString, scenario);
        // The workspace from init is deleted; the shell below builds its own from the same
        // container.
        delete m_ws.data();
        c().set(currentModelProvider, QString(kDefaultModelCode)); // the longest chip text
        c().set(generatedContentProvider, std::optional<QString>(lines(40)));
        c().set(aiAnalysisContentProvider,
                std::optional<QString>(u"# Summary\n\n"_s + lines(30)
                                       + u"\n\n```cpp\nint main() { return 0; }\n```\n"_s));
        // Making the code context screen current lets the shell show a workspace.
        c().set(currentContentProvider, CodeContextScreenContent::create());
        const bool full = scenario.startsWith(u"1280x800"_s);
        if (scenario.endsWith(u"files selected"_s))
            c().notifier(processedFilesProvider)
                .setState(std::make_shared<const PathSet>(
                    QStringList{u"/src/main.cpp"_s, u"/src/util.cpp"_s}));
        // The shell's panel is a plain placeholder widget.
        AppShell shell(c(), [](QWidget *parent) { return new QWidget(parent); });
        shell.resize(full ? QSize(1280, 800) : QSize(800, 600));
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        if (scenario == u"800x600, widest panel") {
            // Dragging far past any limit leaves the panel at its widest width.
            shell.dragBy(2000);
        } else if (scenario == u"grown and shrunk") {
            shell.resize(1600, 1000);
            QTest::qWait(50);
            shell.resize(800, 600);
        }
        // This local shadows the member ws() for the rest of the test; it is the shell's
        // workspace.
        auto *ws = shell.findChild<ContentPreview *>();
        QVERIFY(ws);
        QTRY_VERIFY(ws->analysisView()->isVisible());
        switch (WorkspaceLayout(layout)) {
        case WorkspaceLayout::question:
            ws->_toggleQuestionExpansion();
            break;
        case WorkspaceLayout::analysis:
            ws->_toggleAiAnalysisExpansion();
            break;
        case WorkspaceLayout::fileContents:
            ws->_toggleFileContentExpansion();
            break;
        case WorkspaceLayout::standard:
            break;
        }
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QCOMPARE(int(ws->layout()), layout);

        // Collects every visible button, scroll viewport and visible scroll bar, except the page's
        // own scroll area, which holds all of them.
        QList<QWidget *> controls;
        for (auto *b : ws->findChildren<QAbstractButton *>()) {
            if (b->isVisibleTo(&shell))
                controls.append(b);
        }
        for (auto *area : ws->findChildren<QAbstractScrollArea *>()) {
            if (!area->isVisibleTo(&shell) || area->objectName() == u"workspaceScroll"_s)
                continue;
            controls.append(area->viewport());
            for (auto *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
                if (bar->isVisibleTo(&shell))
                    controls.append(bar);
            }
        }
        QVERIFY(controls.size() > 5);
        // Each button must lie inside its view or be scrollable into it.
        for (auto *w : controls) {
            if (qobject_cast<QAbstractButton *>(w)) {
                const QString problem = reachProblem(w, &shell);
                QVERIFY2(problem.isEmpty(), qPrintable(describe(w) + u": "_s + problem));
            }
        }
        // No two controls may share visible pixels unless one holds the other.
        for (int i = 0; i < controls.size(); ++i) {
            for (int j = i + 1; j < controls.size(); ++j) {
                QWidget *a = controls[i], *b = controls[j];
                if (a->isAncestorOf(b) || b->isAncestorOf(a))
                    continue;
                const QRect both = visibleRect(a, &shell) & visibleRect(b, &shell);
                QVERIFY2(both.isEmpty(), qPrintable(describe(a) + u" overlaps "_s + describe(b)));
            }
        }
        // A button whose text is cut shows it whole in its tooltip.
        for (auto *b : ws->findChildren<QPushButton *>()) {
            if (!b->isVisibleTo(&shell) || b->text().isEmpty()
                || ws->analysisView()->isAncestorOf(b)) // the answer's own buttons
                continue;
            const QImage shown = b->grab().toImage();
            Q_UNUSED(shown); // paints once, which settles the tooltip
            const QFontMetrics fm = b->fontMetrics();
            // The needed width takes the minimum size hint as the width with the text cut to an
            // ellipsis, then swaps the ellipsis for the full accessible name; a narrower button
            // must show that name in its tooltip.
            const int needed = b->minimumSizeHint().width() - fm.horizontalAdvance(u"\u2026"_s)
                               + fm.horizontalAdvance(b->accessibleName());
            if (b->width() < needed)
                QCOMPARE(b->toolTip(), literalToolTip(b->accessibleName()));
        }
        if (WorkspaceLayout(layout) == WorkspaceLayout::standard) {
            // The boxes keep their minimum height; the workspace scrolls instead.
            QVERIFY(ws->analysisView()->height() >= 200);
            QVERIFY(ws->fileContentController()->height() >= 200);
            QList<int> widths;
            // The four statistics cards are found by accessible name; their widths may differ by
            // one pixel at most.
            for (auto *card : ws->findChildren<QFrame *>()) {
                if (card->layout()
                    && QStringList{u"Lines"_s, u"Chars"_s, u"Tokens"_s, u"Size"_s}.contains(
                        card->accessibleName())
                    && card->isVisibleTo(&shell))
                    widths.append(card->width());
            }
            QCOMPARE(widths.size(), 4);
            const auto [low, high] = std::minmax_element(widths.begin(), widths.end());
            QVERIFY2(*high - *low <= 1, qPrintable(u"%1 .. %2"_s.arg(*low).arg(*high)));
        }
        if (full) {
            // At the default window size everything fits: nothing scrolls, and the analysis
            // box and the file-contents section keep their 3 : 4 split.
            auto *page = ws->findChild<QScrollArea *>(u"workspaceScroll"_s);
            QVERIFY(page);
            QVERIFY2(page->verticalScrollBar()->maximum() == 0,
                     qPrintable(u"scrolls by %1"_s.arg(page->verticalScrollBar()->maximum())));
            if (WorkspaceLayout(layout) == WorkspaceLayout::standard) {
                QCOMPARE(ws->findChild<FileChipStrip *>(u"fileChipRow"_s)->isVisible(),
                         scenario.endsWith(u"files selected"_s));
                QWidget *analysis = ws->aiAnalysisController()->parentWidget();
                QWidget *contents = ws->fileContentController()->parentWidget()->parentWidget();
                QVERIFY2(qAbs(analysis->height() * 4 - contents->height() * 3) <= 7,
                         qPrintable(u"%1 : %2"_s.arg(analysis->height()).arg(contents->height())));
            }
        }
        // Raises the cancel flag before the shell is destroyed.
        c().set(shouldCancelOperationsProvider, true);
    }

    // A streamed answer whose view follows its end is painted once per chunk, where it ends
    // up after the scroll, not first where it stood.
    void analysisStream_followedEnd_paintedOncePerChunk()
    {
        selectFile(file("calc.cpp", "int add(int, int);"));
        // A first event of 80 code lines makes the view tall enough to scroll.
        QString code = u"```dart\n"_s;
        for (int i = 0; i < 80; ++i)
            code += u"final v%1 = %1;\n"_s.arg(i);
        ScriptedResponse r;
        r.body.append({chatExact(code), 0});
        constexpr int kChunks = 10;
        for (int i = 0; i < kChunks; ++i)
            r.body.append({chatExact(u"print(v%1);\n"_s.arg(i)), i == 0 ? 400 : 80});
        r.body.append({"data: [DONE]\n\n", 200});
        m_server->setResponse(r);
        ws()->startAnalyze();
        QTRY_VERIFY(ws()->analysisView()->isVisible());
        auto *area = qobject_cast<QScrollArea *>(ws()->analysisView());
        QVERIFY(area);
        auto *renderer = area->findChild<LlmResponseRenderer *>();
        QTRY_COMPARE(renderer->text(), code);
        QTest::qWait(50);
        // The view now follows the end; paints are counted from here.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        struct PaintCount : QObject
        {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } count;
        renderer->markdownView()->installEventFilter(&count);
        QTRY_VERIFY_WITH_TIMEOUT(!c().read(isGeneratingProvider), 20000);
        QTest::qWait(50);
        QVERIFY(renderer->text().endsWith(u"print(v9);\n"_s));
        QCOMPARE(area->verticalScrollBar()->value(), area->verticalScrollBar()->maximum());
        // One frame per chunk, and one for the scroll to the end above.
        QVERIFY2(count.paints <= kChunks + 1, qPrintable(QString::number(count.paints)));
    }

    // Scrolled to its end, an answer shows its last line whole and no line runs past the right
    // edge: at both window sizes, in the default and the fullscreen analysis layout, in both
    // themes, for answers that end in prose, a list or code, or start with a long "File:" line.
    void analysis_scrolledToEnd_lastLineWholeAndNothingCutAtTheRight_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("brightness");
        QTest::addColumn<QString>("answer");
        QString prose;
        for (int i = 1; i <= 12; ++i)
            prose += u"## Step %1\n\nIt validates the e-mail address and the password, then "
                     u"hands both to the sign-in service and waits for its answer.\n\n"_s.arg(i);
        const std::pair<const char *, QString> answers[] = {
            {"prose", prose + u"### Last heading\n\nThe very last paragraph of the answer."_s},
            {"list", prose + u"- first\n- second\n- the last item"_s},
            {"code", prose + u"```dart\nvoid main() {\n  print('last');\n}\n```"_s},
            {"long file line",
             u"File: lib/src/features/authentication/presentation/widgets/login_form.dart\n\n"_s
                 + prose + u"It validates the e-mail at the very end."_s},
        };
        // Two sizes, two layouts, two themes and four answers give 32 rows.
        for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
            for (const WorkspaceLayout l : {WorkspaceLayout::standard, WorkspaceLayout::analysis}) {
                for (const Brightness b : {Brightness::dark, Brightness::light}) {
                    for (const auto &[name, text] : answers)
                        QTest::addRow("%dx%d, %s, %s, %s", size.width(), size.height(),
                                      l == WorkspaceLayout::standard ? "default" : "fullscreen",
                                      b == Brightness::dark ? "dark" : "light", name)
                            << size << int(l) << int(b) << text;
                }
            }
        }
    }
    void analysis_scrolledToEnd_lastLineWholeAndNothingCutAtTheRight()
    {
        QFETCH(QSize, size);
        QFETCH(int, layout);
        QFETCH(int, brightness);
        QFETCH(QString, answer);
        delete m_ws.data();
        // The theme is set before the shell is built, so every widget starts in the row's
        // brightness.
        c().set(currentThemeProvider, std::make_shared<const AppTheme>(buildTheme(
                                          QColor::fromRgba(0xFF60A5FA), Brightness(brightness))));
        c().set(aiAnalysisContentProvider, std::optional<QString>(answer));
        c().set(currentContentProvider, CodeContextScreenContent::create());
        AppShell shell(c(), [](QWidget *parent) { return new QWidget(parent); });
        shell.resize(size);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        auto *ws = shell.findChild<ContentPreview *>();
        QVERIFY(ws);
        QTRY_VERIFY(ws->analysisView()->isVisible());
        if (WorkspaceLayout(layout) == WorkspaceLayout::analysis)
            ws->_toggleAiAnalysisExpansion();
        QTest::qWait(50);
        QCoreApplication::processEvents();
        auto *area = qobject_cast<QScrollArea *>(ws->analysisView());
        QVERIFY(area);
        auto *renderer = area->findChild<LlmResponseRenderer *>();
        QVERIFY(renderer);
        QCOMPARE(renderer->text(), answer);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QWidget *port = area->viewport();
        MarkdownView *view = renderer->markdownView();
        QVERIFY(view->count() > 0);
        const QRect last = view->blockRect(view->count() - 1);
        const QPoint bottom = view->mapTo(port, last.bottomLeft());
        // After scrolling to the end, the last block's bottom must lie inside the viewport and its
        // top must not be above it.
        QVERIFY2(
            bottom.y() <= port->height() - 1,
            qPrintable(
                u"last line ends at %1 in a view %2 high"_s.arg(bottom.y()).arg(port->height())));
        QVERIFY(view->mapTo(port, last.topLeft()).y() >= 0);
        // Everything wraps to the box: nothing is wider than what the box shows.
        QVERIFY2(renderer->width() <= port->width(),
                 qPrintable(u"%1 in %2"_s.arg(renderer->width()).arg(port->width())));
        QVERIFY(view->mapTo(port, QPoint(view->width(), 0)).x() <= port->width());
        // A long "File:" line gives a file chip that must fit the width too; at 800 px its name is
        // cut with an ellipsis and the tooltip still gives the whole file name.
        if (FileChip *chip = renderer->fileChip()) {
            QVERIFY(chip->mapTo(port, QPoint(chip->width(), 0)).x() <= port->width());
            auto *name = chip->findChild<ElidedLabel *>(u"fileChipName"_s);
            QVERIFY(name);
            if (size.width() == 800)
                QVERIFY2(name->shownText().endsWith(QChar(0x2026)), qPrintable(name->shownText()));
            QCOMPARE(chip->toolTip(), chip->fileName());
        }
        c().set(shouldCancelOperationsProvider, true);
    }
};

QTEST_MAIN(WorkspaceTest)
#include "workspace_test.moc"
