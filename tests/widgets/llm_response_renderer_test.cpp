/*
 * Exercises the markdown answer renderer and the parser and highlighter under it with Qt Test.
 * Scope builds a themed window holding one renderer, and Scrolled puts one in a scroll area of a
 * small window. Each test slot feeds text with setText or appendText, then reads back the chip,
 * the shown blocks, the documents, spans, buttons, pixels, clipboard and accessibility tree. Many
 * checks compare a renderer against a fresh one given the same final text in one call, so
 * streaming, re-measuring and theme changes must end exactly where a single render does. The
 * parser and highlighter are also called directly, without any widget.
 */
#include "widgets/files/file_chip.h"
#include "widgets/kit/elided_label.h"
#include "widgets/kit/message_bar.h"
#include "widgets/markdown/code_highlighting.h"
#include "widgets/markdown/llm_response_renderer.h"
#include "widgets/markdown/markdown_blocks.h"
#include "widgets/markdown/markdown_view.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include "support/console_capture.h"
#include "support/fake_platform.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace quillmere;

namespace {
// Shared width at which windows are sized and renderers measured, so two renderers laid out in
// different Scopes can be compared block for block and pixel for pixel.
constexpr int kWidth = 640;

// Wraps buildTheme's result in a shared pointer to const, the form the theme provider holds; the
// default accent is the one every Scope starts with unless a test sets another theme afterwards.
ThemePtr themeOf(Brightness brightness, QRgb accent = 0xFF60A5FA)
{
    return std::make_shared<const AppTheme>(buildTheme(QColor::fromRgba(accent), brightness));
}

/// A window inside a state container, holding one renderer.
struct Scope
{
    // The container holds a theme and is bound to the window before the renderer is created under
    // that window, so the renderer never exists under a scope without a theme. The window is shown
    // so that later layout, focus and grabs act on a visible widget.
    explicit Scope(Brightness brightness = Brightness::dark)
    {
        container.set(currentThemeProvider, themeOf(brightness));
        setProviderScope(&window, &container);
        renderer = new LlmResponseRenderer(&window);
        window.resize(kWidth, 400);
        window.show();
    }
    /// Lays the renderer out at the test width, as the section around it would.
    void layOut()
    {
        // A long text is shown in steps; what follows looks at all of it.
        QTRY_VERIFY_WITH_TIMEOUT(renderer->showsAll(), 60000);
        // Lets posted layout and update events run before the height is asked for.
        QCoreApplication::processEvents();
        // The window gets at least one pixel of height, so an empty answer, whose height is 0,
        // still leaves the window a valid size.
        const int height = renderer->heightForWidth(kWidth);
        window.resize(kWidth, qMax(height, 1));
        // The window has no layout, so the renderer's geometry is set by hand to the measured
        // size; the second round of events lets that resize take effect before anything is read.
        renderer->setGeometry(0, 0, kWidth, height);
        QCoreApplication::processEvents();
    }
    // Returns the renderer's pixels after a full layout; two Scopes given the same text and theme
    // are expected to produce equal images in the comparison tests.
    QImage image()
    {
        layOut();
        // A focused label draws its caret; that is not part of what was rendered.
        if (QWidget *focused = window.focusWidget())
            focused->clearFocus();
        // grab renders the widget into a pixmap; converting it to QImage lets two results be
        // compared with == and saved on mismatch.
        return renderer->grab().toImage();
    }
    // Members are destroyed in reverse order of declaration, so the window, and the renderer it
    // owns as parent, go before the container and the fake platform.
    test::FakePlatform platform;
    state::Container container;
    QWidget window;
    // Owned by the window through its parent; this pointer is only a handle and is never deleted
    // here.
    LlmResponseRenderer *renderer = nullptr;
};

/// A renderer in a scroll area of a small window, as the workspace shows an answer.
struct Scrolled
{
    // Unlike Scope, the renderer gets a real layout: setWidget hands it to the scroll area, and
    // with widgetResizable on the area sizes it to the viewport. The 300-pixel-high window is
    // small enough that long answers scroll.
    Scrolled()
    {
        container.set(currentThemeProvider, themeOf(Brightness::dark));
        setProviderScope(&window, &container);
        auto *layout = new QVBoxLayout(&window);
        area = new QScrollArea;
        area->setWidgetResizable(true);
        renderer = new LlmResponseRenderer;
        area->setWidget(renderer);
        layout->addWidget(area);
        window.resize(kWidth, 300);
        window.show();
    }
    MarkdownView *view() const { return renderer->markdownView(); }
    QScrollBar *bar() const { return area->verticalScrollBar(); }
    /// The buttons alive now, once those dropped are gone.
    QList<QPushButton *> liveButtons() const
    {
        // A button scheduled for deferred deletion stays a child until its DeferredDelete event is
        // handled; sending those posted events first keeps such buttons out of the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Copy buttons are told apart by their object name, so any other push button in the view
        // is not counted.
        return view()->findChildren<QPushButton *>(QStringLiteral("copyCode"));
    }
    /// Whether `widget` lies inside the visible part of the area.
    bool inView(const QWidget *widget) const
    {
        // The widget's top-left is mapped into viewport coordinates and paired with its size; it
        // counts as in view only when the whole rectangle fits, so a half-scrolled button fails.
        const QRect place(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
        return area->viewport()->rect().contains(place);
    }
    /// The block whose header holds `button` (-1: none).
    int blockOf(const QWidget *button) const
    {
        // geometry() is relative to the button's parent, so the match against blockRect is
        // meaningful for buttons placed directly on the view, which the focus-chain check also
        // requires; the first block whose rectangle holds the whole button wins.
        for (int i = 0; i < view()->count(); ++i) {
            if (view()->blockRect(i).contains(button->geometry()))
                return i;
        }
        return -1;
    }
    test::FakePlatform platform;
    state::Container container;
    QWidget window;
    QScrollArea *area = nullptr;
    LlmResponseRenderer *renderer = nullptr;
};

/// `count` code blocks, each under a line of text.
QString codeBlocks(int count)
{
    // Each step yields two blocks, a paragraph and a Dart fence, so codeBlocks(3000) shows 6000
    // blocks with the code at odd indexes: block 2k+1 holds "final vk = k;".
    QString out;
    for (int i = 0; i < count; ++i)
        out += QStringLiteral("Step %1:\n\n```dart\nfinal v%1 = %1;\n```\n\n").arg(i);
    return out;
}

/// `count` lines of Dart, each ending in a line feed.
QString dartLines(int count)
{
    // Each line has a string with both $x and ${...} interpolation and ends in a line comment, so
    // the highlighter must open and close nested states on every line; dartLines(2) gives the
    // lines for v0 and v1.
    QString out;
    for (int i = 0; i < count; ++i)
        out += QStringLiteral("final v%1 = 'a $x ${y + 1}'; // n\n").arg(i);
    return out;
}

/// The indexes of the code blocks among the shown blocks.
QList<int> codeIndexes(const LlmResponseRenderer &r)
{
    // For kAnswer this yields three indexes, the dart, the plain and the python block in that
    // order.
    QList<int> out;
    for (int i = 0; i < r.markdownView()->count(); ++i) {
        if (r.markdownView()->blockAt(i).kind == MarkdownBlock::Kind::code)
            out.append(i);
    }
    return out;
}

QString chipDescription(const LlmResponseRenderer &r)
{
    if (!r.fileChip())
        return QStringLiteral("<none>");
    return r.fileChip()->fileName() + QLatin1Char('|') + fileChipIconName(r.fileChip()->icon());
}

/// The class key covering `token` (its first occurrence) in `code`, or "root".
QString classAt(const QList<HighlightSpan> &spans, const QString &code, const QString &token)
{
    // Only the first occurrence is looked up, so data rows must choose tokens whose first
    // occurrence is the one meant; "<token missing>" never equals a class key, so a mistyped token
    // fails instead of passing as root.
    const int at = static_cast<int>(code.indexOf(token));
    if (at < 0)
        return QStringLiteral("<token missing>");
    // The first span in list order that covers the whole token decides; a token split over several
    // spans, like "n = 42" whose number has its own span, matches none and reads as root.
    for (const auto &span : spans) {
        if (span.start <= at && at + token.size() <= span.start + span.length)
            return span.classKey;
    }
    return QStringLiteral("root");
}

/// The runs of a document as text and format, to compare two documents' look.
QStringList formatRuns(const QTextDocument &document)
{
    // Each fragment becomes "text|#AARRGGBB|italic flag" and each block ends with "<block>", so
    // two documents compare equal only when text, colour, italic state and block breaks all match;
    // other format properties are not compared.
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            out.append(fragment.text() + QLatin1Char('|')
                       + f.foreground().color().name(QColor::HexArgb) + QLatin1Char('|')
                       + QString::number(f.fontItalic()));
        }
        out.append(QStringLiteral("<block>"));
    }
    return out;
}

QString repeated(const QString &unit, int size)
{
    // Appends whole units until the length is reached, then cuts to exactly size characters:
    // repeated("ab", 5) gives "ababa", and a size of 0 gives an empty string.
    QString out;
    while (out.size() < size)
        out += unit;
    return out.left(size);
}

// A heading, inline code and bold, a dart fence, a second heading, an ordered list, a fence
// without a language, a two-column table and a python fence: three code blocks in all, which
// several tests count on.
const QString kAnswer = QStringLiteral("# Overview\n\nSome `inline` text with **bold**.\n\n"
                                       "```dart\nvoid main() {\n  print('hi');\n}\n```\n\n"
                                       "## Steps\n\n1. One\n2. Two\n\n"
                                       "```\nplain block\n```\n\n"
                                       "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                                       "```python\ndef f():\n    return 1\n```\n");
} // namespace

// Each private slot runs as a test; a slot with a matching "_data" slot runs once for every row
// that slot adds, reading the row's columns with QFETCH.
class LlmResponseRendererTest : public QObject
{
    Q_OBJECT
private slots:
    void emptyOrBlank_showsNothing_data()
    {
        QTest::addColumn<QString>("text");
        // A null string and a string of spaces, tabs and line feeds must both clear the renderer.
        QTest::addRow("empty") << QString();
        QTest::addRow("white space only") << QStringLiteral("  \n\t\n ");
    }
    void emptyOrBlank_showsNothing()
    {
        QFETCH(QString, text);
        Scope s;
        // Text is set first so the check covers clearing a renderer that already showed something,
        // not only one that never had text.
        s.renderer->setText(QStringLiteral("# Something first"));
        s.renderer->setText(text);
        QVERIFY(!s.renderer->fileChip());
        QCOMPARE(s.renderer->markdownView()->count(), 0);
        // Both the size hint and the height for width fall to zero, so a blank answer takes no
        // room in the layout around it.
        QCOMPARE(s.renderer->sizeHint(), QSize(0, 0));
        QCOMPARE(s.renderer->heightForWidth(kWidth), 0);
    }

    void fileChip_iconByExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QRgb>("color");
        // The rows pin the extension rules: only the text after the last dot counts, the match is
        // case-sensitive so "A.JSON" is a plain file, a name that is only ".dart" still counts as
        // Dart, and a trailing dot leaves no extension.
        QTest::addRow("dart") << QStringLiteral("lib/main.dart") << QStringLiteral("code")
                              << QRgb(0xFF2196F3);
        QTest::addRow("yaml") << QStringLiteral("pubspec.yaml") << QStringLiteral("text snippet")
                              << QRgb(0xFF9C27B0);
        QTest::addRow("yml") << QStringLiteral("ci.yml") << QStringLiteral("text snippet")
                             << QRgb(0xFF9C27B0);
        QTest::addRow("json") << QStringLiteral("a.json") << QStringLiteral("data object")
                              << QRgb(0xFFFFC107);
        QTest::addRow("md") << QStringLiteral("README.md") << QStringLiteral("text fields")
                            << QRgb(0xFF4CAF50);
        QTest::addRow("JSON in capitals")
            << QStringLiteral("A.JSON") << QStringLiteral("plain file") << QRgb(0xFF9E9E9E);
        QTest::addRow("no extension")
            << QStringLiteral("Makefile") << QStringLiteral("plain file") << QRgb(0xFF9E9E9E);
        QTest::addRow("last dot decides")
            << QStringLiteral("data.json.bak") << QStringLiteral("plain file") << QRgb(0xFF9E9E9E);
        QTest::addRow("dot only before the extension")
            << QStringLiteral(".dart") << QStringLiteral("code") << QRgb(0xFF2196F3);
        QTest::addRow("trailing dot")
            << QStringLiteral("notes.") << QStringLiteral("plain file") << QRgb(0xFF9E9E9E);
    }
    void fileChip_iconByExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QFETCH(QRgb, color);
        // The mapping is checked on its own first, then again through a renderer given a "File:"
        // line.
        QCOMPARE(fileChipIconName(fileChipIconFor(name)), icon);
        QCOMPARE(fileChipIconColor(fileChipIconFor(name)).rgba(), color);

        Scope s;
        // The "File:" line becomes the chip, and only the text after the blank line is left as
        // markdown.
        s.renderer->setText(QStringLiteral("File: ") + name + QStringLiteral("\n\nBody text"));
        QCOMPARE(chipDescription(*s.renderer), name + QLatin1Char('|') + icon);
        QCOMPARE(s.renderer->shownMarkdown(), QStringLiteral("Body text"));
        // The chip's name label is found by its object name; its font must be 12 pixels at medium
        // weight.
        auto *label = s.renderer->fileChip()->findChild<QLabel *>(QStringLiteral("fileChipName"));
        QCOMPARE(label->text(), name);
        QCOMPARE(label->font().pixelSize(), 12);
        QCOMPARE(label->font().weight(), QFont::Medium);
    }

    // A "File:" line longer than the box is cut with an ellipsis in the chip, whole in its
    // tooltip and name, and the answer below still wraps to the box.
    void fileChip_longPath_elidedAndAnswerWrapsToTheBox_data()
    {
        QTest::addColumn<int>("width");
        // Two box widths, both below kWidth; the same expectations must hold at each.
        QTest::addRow("400") << 400;
        QTest::addRow("250") << 250;
    }
    void fileChip_longPath_elidedAndAnswerWrapsToTheBox()
    {
        QFETCH(int, width);
        const QString path =
            QStringLiteral("lib/src/features/authentication/presentation/widgets/login_form.dart");
        // Built by hand rather than with Scope: no horizontal scroll bar, no frame and zero outer
        // margins, so any content wider than the viewport shows as overflow instead of being
        // scrolled away.
        test::FakePlatform platform;
        state::Container container;
        container.set(currentThemeProvider, themeOf(Brightness::light));
        QWidget window;
        setProviderScope(&window, &container);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *area = new QScrollArea(&window);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setFrameShape(QFrame::NoFrame);
        layout->addWidget(area);
        // Parented to the viewport first, then handed to setWidget, which takes it over and, with
        // widgetResizable on, sizes it to the viewport.
        auto *renderer = new LlmResponseRenderer(area->viewport());
        renderer->setContentsMargins(4, 6, 0, 6);
        area->setWidget(renderer);
        window.resize(width, 300);
        window.show();
        // Waits until the window is exposed so sizes come from a real layout pass.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        renderer->setText(QStringLiteral("File: ") + path
                          + QStringLiteral("\n\nIt validates the e-mail address and the password "
                                           "before it signs the user in."));
        // Two rounds of events, so layout requests raised while the first round runs are handled
        // too before sizes are read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QWidget *port = area->viewport();
        // The renderer itself must fit the viewport; the message prints both widths when it does
        // not.
        QVERIFY2(renderer->width() <= port->width(),
                 qPrintable(QStringLiteral("%1 in %2").arg(renderer->width()).arg(port->width())));
        FileChip *chip = renderer->fileChip();
        QVERIFY(chip);
        // The chip's right edge, mapped into viewport coordinates, must not pass the viewport's
        // width.
        QVERIFY(chip->mapTo(port, QPoint(chip->width(), 0)).x() <= port->width());
        auto *name = chip->findChild<ElidedLabel *>(QStringLiteral("fileChipName"));
        QVERIFY(name);
        // U+2026 is the ellipsis the label puts at the end of the cut text, while the full path
        // stays in text(), the tooltip and the accessible name.
        QVERIFY2(name->shownText().endsWith(QChar(0x2026)), qPrintable(name->shownText()));
        QCOMPARE(name->text(), path);
        QCOMPARE(chip->toolTip(), path);
        QCOMPARE(chip->accessibleName(), QStringLiteral("File: ") + path);
        // The text below wraps inside the box: several lines, none past its right edge.
        MarkdownView *view = renderer->markdownView();
        QVERIFY(view->mapTo(port, QPoint(view->width(), 0)).x() <= port->width());
        // documentAt(0) is the paragraph below the chip; both its text width and its laid-out
        // width must stay within the viewport.
        QTextDocument *doc = view->documentAt(0);
        QVERIFY(doc->textWidth() <= port->width());
        QVERIFY(doc->documentLayout()->documentSize().width() <= port->width());
    }

    void fileAndFence_showsChipAndOnlyTheFencedPart()
    {
        Scope s;
        // Text before the fence is dropped and only the fenced markdown is shown, so "# Inside" is
        // all the shown markdown and "After" is gone.
        s.renderer->setText(QStringLiteral(
            "File: lib/app.dart\nHere is the file:\n```markdown\n# Inside\n```\n\nAfter"));
        QCOMPARE(chipDescription(*s.renderer), QStringLiteral("lib/app.dart|code"));
        QCOMPARE(s.renderer->shownMarkdown(), QStringLiteral("# Inside"));
        QCOMPARE(s.renderer->markdownView()->count(), 1);

        // A "File:" line with nothing after it still gets a chip, here with the json icon, and
        // shows no blocks at all.
        s.renderer->setText(QStringLiteral("File: only.json"));
        QCOMPARE(chipDescription(*s.renderer), QStringLiteral("only.json|data object"));
        QCOMPARE(s.renderer->markdownView()->count(), 0);
    }

    void extraHeight_keepsTheAnswerAtTheTop()
    {
        Scope s;
        s.renderer->setText(QStringLiteral("File: a.dart\n\nBody"));
        s.layOut();
        // Positions are taken at the measured height and compared after the renderer is stretched
        // far beyond it.
        const int chipBottom = s.renderer->fileChip()->geometry().bottom();
        const int bodyTop = s.renderer->markdownView()->geometry().top();
        // The body gets the height its text needs, not the height of an unmeasured hint.
        const MarkdownView *view = s.renderer->markdownView();
        QVERIFY(view->height() > 0);
        // The view's height must equal what heightForWidth gives at its own width, so its size
        // comes from measuring text.
        QCOMPARE(view->height(), view->heightForWidth(view->width()));
        // A fullscreen box gives the answer more height than it needs.
        s.renderer->setGeometry(0, 0, kWidth, 2000);
        QCoreApplication::processEvents();
        // The extra height goes below the content: chip and body keep their places instead of
        // being spread or centred.
        QCOMPARE(s.renderer->fileChip()->geometry().bottom(), chipBottom);
        QCOMPARE(s.renderer->markdownView()->geometry().top(), bodyTop);
    }

    void heights_atWidthsInTurn_matchAFreshMeasure()
    {
        // A scroll bar that comes and goes makes the layout ask for two widths in turn.
        Scope s;
        s.renderer->setText(kAnswer);
        MarkdownView *view = s.renderer->markdownView();
        // Measured narrow, then wide, then narrow again; a height kept from the wide pass must not
        // leak into the second narrow answer.
        const int narrow = view->heightForWidth(160);
        const int wide = view->heightForWidth(kWidth);
        QVERIFY(narrow > wide);
        QCOMPARE(view->heightForWidth(160), narrow);
        // A renderer that never saw the wide width gives the reference value at 160.
        Scope fresh;
        fresh.renderer->setText(kAnswer);
        QCOMPARE(fresh.renderer->markdownView()->heightForWidth(160), narrow);
        // A block that changes is measured again at both widths.
        s.renderer->setText(kAnswer
                            + QStringLiteral("\nA new last paragraph that wraps at 160 "
                                             "pixels and more than once at that width."));
        // The fresh renderer gets the whole changed text at once, as the reference for both
        // widths.
        fresh.renderer->setText(s.renderer->text());
        QCOMPARE(view->heightForWidth(kWidth),
                 fresh.renderer->markdownView()->heightForWidth(kWidth));
        QCOMPARE(view->heightForWidth(160), fresh.renderer->markdownView()->heightForWidth(160));
    }

    void codeBlocks_structure()
    {
        Scope s;
        s.renderer->setText(kAnswer);
        s.layOut();
        const MarkdownView *view = s.renderer->markdownView();
        const QList<int> codes = codeIndexes(*s.renderer);
        // kAnswer holds three fences: dart, one without language, and python.
        QCOMPARE(codes.size(), 3);
        QCOMPARE(view->blockAt(codes[0]).language, QStringLiteral("dart"));
        QCOMPARE(view->blockAt(codes[0]).code, QStringLiteral("void main() {\n  print('hi');\n}"));
        // The header shows the fence's info string as the language.
        QCOMPARE(view->headerLanguageAt(codes[0]), QStringLiteral("dart"));
        QCOMPARE(view->headerLanguageAt(codes[2]), QStringLiteral("python"));
        // A block without a language shows only "Copy" in its header.
        QCOMPARE(view->headerLanguageAt(codes[1]), QString());
        for (int i : codes) {
            QPushButton *copy = view->copyButtonAt(i);
            QVERIFY(copy && copy->isVisible());
            QCOMPARE(copy->text(), QStringLiteral("Copy"));
            // The button sits at the right end of the block's header bar.
            const QRect block = view->blockRect(i);
            QVERIFY(block.contains(copy->geometry()));
            // The button's top lies within 8 + 32 pixels of the block's top and its right edge
            // within 40 pixels of the block's right edge.
            QVERIFY(copy->geometry().top() < block.top() + 8 + 32);
            QVERIFY(copy->geometry().right() > block.right() - 40);
            // Code text is set at 16 pixels, and each block's document holds exactly its code,
            // without fence lines.
            QCOMPARE(view->documentAt(i)->defaultFont().pixelSize(), 16);
            QCOMPARE(view->documentAt(i)->toPlainText(), view->blockAt(i).code);
        }
        // Without a language the block is highlighted as Dart.
        QVERIFY(view->spansAt(codes[1]).has_value());
        QVERIFY(view->spansAt(codes[0]).has_value() && !view->spansAt(codes[0])->isEmpty());
        // The highlight reaches the drawn text: "void" carries the keyword colour.
        const QTextCharFormat keyword =
            view->documentAt(codes[0])->begin().begin().fragment().charFormat();
        QCOMPARE(keyword.foreground().color(),
                 highlightPalette(true, themeOf(Brightness::dark)->colorScheme.primary)
                     .format(QStringLiteral("keyword"))
                     .foreground()
                     .color());
    }

    void nestedCodeBlock_getsItsHeaderAtTheContainersIndent()
    {
        Scope s;
        s.renderer->setText(
            QStringLiteral("1. Install:\n\n   ```bash\n   apt install foo\n   ```\n\n"
                           "   then check.\n2. Run it\n\n"
                           "> Quote\n>\n> ```\n> x\n> ```"));
        s.layOut();
        const auto blocks = s.renderer->shownBlocks();
        // The fences split their containers: block 1 is the bash fence inside the list, block 2
        // the rest of the list, block 4 the fence inside the quote.
        QCOMPARE(blocks.size(), 5);
        QCOMPARE(blocks[1].kind, MarkdownBlock::Kind::code);
        QCOMPARE(blocks[1].code, QStringLiteral("apt install foo"));
        // Both fences sit one container deep, whether the container is a list item or a quote.
        QCOMPARE(blocks[1].indent, 1);
        QCOMPARE(blocks[4].kind, MarkdownBlock::Kind::code);
        QCOMPARE(blocks[4].indent, 1);
        const MarkdownView *view = s.renderer->markdownView();
        QCOMPARE(view->headerLanguageAt(1), QStringLiteral("bash"));
        // One indent level places the code card 40 pixels from the left of the view.
        QCOMPARE(view->blockRect(1).x(), 40);
        QCOMPARE(view->copyButtonAt(1)->text(), QStringLiteral("Copy"));
        // The list goes on after the code: the item's text without a second marker, then item 2.
        QCOMPARE(view->documentAt(2)->toPlainText(), QStringLiteral("then check.\n2. Run it"));
    }

    void orderedList_keepsItsStartNumber()
    {
        Scope s;
        // A list starting at 3 keeps the numbers 3 and 4 instead of being renumbered from 1.
        s.renderer->setText(QStringLiteral("3. three\n4. four"));
        QCOMPARE(s.renderer->markdownView()->documentAt(0)->toPlainText(),
                 QStringLiteral("3. three\n4. four"));
    }

    void copy_putsExactlyTheCodeOnTheClipboard()
    {
        Scope s;
        s.renderer->setText(kAnswer);
        s.layOut();
        // The third code block of kAnswer is the python one.
        QPushButton *copy = s.renderer->markdownView()->copyButtonAt(codeIndexes(*s.renderer)[2]);
        // Cleared first so text left on the clipboard by an earlier test cannot make the
        // comparison pass.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(copy, Qt::LeftButton);
        // The clipboard gets the code alone, without fence lines or a trailing line feed.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("def f():\n    return 1"));
        // Copying shows a message bar on the window; its text, its 2000 ms duration and its
        // 240-pixel width are checked.
        auto *bar = MessageBar::current(&s.window);
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("Code copied to clipboard"));
        QCOMPARE(bar->options().durationMs, 2000);
        QCOMPARE(bar->options().width, std::optional<int>(240));
    }

    void selection_spansBlocksAndCopies()
    {
        Scope s;
        // Three blocks: a paragraph, a fence without language, and a paragraph.
        s.renderer->setText(QStringLiteral("First para\n\n```\nx = 1\n```\n\nLast para"));
        s.layOut();
        MarkdownView *view = s.renderer->markdownView();
        QCOMPARE(view->selectedText(), QString());
        // The view needs focus for the key presses to reach it.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        // Select-all joins the blocks' texts with blank lines; the fence markers are not part of
        // the copied text.
        QCOMPARE(view->selectedText(), QStringLiteral("First para\n\nx = 1\n\nLast para"));
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), view->selectedText());

        // A drag from inside the first paragraph into the code selects across the blocks.
        const QRect first = view->blockRect(0), code = view->blockRect(1);
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(first.left() + 1, first.center().y()));
        // Built by hand so the move carries the held left button in its buttons state; the local
        // and global positions name the same point inside the code card.
        QMouseEvent move(QEvent::MouseMove, QPointF(code.left() + 16 + 200, code.bottom() - 17),
                         view->mapToGlobal(QPointF(code.left() + 216, code.bottom() - 17)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {},
                            QPoint(code.left() + 216, code.bottom() - 17));
        // The drag ends inside the code, so the selection runs from the first paragraph through
        // the code and leaves the last paragraph out.
        QCOMPARE(view->selectedText(), QStringLiteral("First para\n\nx = 1"));

        // A chunk that replaces the selected block drops the selection instead of pointing
        // past its end.
        s.renderer->setText(QStringLiteral("First"));
        QCOMPARE(view->selectedText(), QString());
    }

    void copyAcrossCuts_readsAsOneBlock_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("copied");
        QString paragraph;
        // About 20000 characters of one paragraph, long enough that the view cuts it into several
        // blocks, as the count check in the test requires.
        for (int i = 0; paragraph.size() < 20000; ++i)
            paragraph += QStringLiteral("Sentence %1 of one long paragraph. ").arg(i);
        // chop drops the trailing space, which the copied text does not have.
        paragraph.chop(1);
        QTest::addRow("paragraph") << paragraph << paragraph;
        QString lines, joined;
        // Single line feeds inside a paragraph are soft breaks, so the copy has spaces where the
        // source had line feeds; joined is built that way and loses its last space.
        for (int i = 0; lines.size() < 20000; ++i) {
            lines += QStringLiteral("Line %1 of a paragraph without blank lines\n").arg(i);
            joined += QStringLiteral("Line %1 of a paragraph without blank lines ").arg(i);
        }
        joined.chop(1);
        QTest::addRow("paragraph lines") << lines << joined;
        QString table = QStringLiteral("| n | name |\n|---|---|\n");
        QString cells = QStringLiteral("n\nname");
        // A header and 250 rows; the copy lists every cell on its own line, header cells first.
        for (int i = 0; i < 250; ++i) {
            table += QStringLiteral("| %1 | row %1 |\n").arg(i);
            cells += QStringLiteral("\n%1\nrow %1").arg(i);
        }
        // As Qt copies one table: a line break before and after it.
        QTest::addRow("table") << table << QLatin1Char('\n') + cells + QLatin1Char('\n');
    }
    void copyAcrossCuts_readsAsOneBlock()
    {
        QFETCH(QString, text);
        QFETCH(QString, copied);
        Scope s;
        s.renderer->setText(text);
        s.layOut();
        MarkdownView *view = s.renderer->markdownView();
        // The text must have been cut, otherwise the seam checks below test nothing.
        QVERIFY(view->count() > 1);
        // Captures the percentage of each width="N%" attribute in a block's HTML.
        static const QRegularExpression width(QStringLiteral("width=\"(\\d+)%\""));
        QStringList widths;
        for (int i = 0; i < view->count(); ++i) {
            // No gap where a block goes on from the one before (a table's part starts on the
            // line that closes the part before).
            if (i > 0)
                QVERIFY(view->blockRect(i).top() <= view->blockRect(i - 1).bottom() + 1);
            // One set of column widths for every part of a table.
            QStringList own;
            for (const auto &m : width.globalMatch(view->blockAt(i).html))
                own.append(m.captured(1));
            // Only the first two widths are compared, one per column of these tables; for
            // paragraph blocks both lists are empty and compare equal.
            if (i > 0)
                QCOMPARE(own.mid(0, 2), widths.mid(0, 2));
            widths = own;
        }
        view->selectAll();
        // Selecting every part must read as the text did before it was cut.
        QCOMPARE(view->selectedText(), copied);
    }

    void headings_sizesAndWeight_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("size");
        // Pixel size falls by 2 per level: h1 is 24 and h6 is 14.
        for (int level = 1; level <= 6; ++level)
            QTest::addRow("h%d", level) << level << 26 - 2 * level;
    }
    void headings_sizesAndWeight()
    {
        QFETCH(int, level);
        QFETCH(int, size);
        Scope s(Brightness::light);
        // level "#" marks and a space, e.g. "### Title" for h3.
        s.renderer->setText(QString(level, QLatin1Char('#')) + QStringLiteral(" Title"));
        const QTextDocument &doc = *s.renderer->markdownView()->documentAt(0);
        const QTextCharFormat format = doc.begin().begin().fragment().charFormat();
        QCOMPARE(doc.toPlainText(), QStringLiteral("Title"));
        QCOMPARE(format.font().pixelSize(), size);
        QCOMPARE(format.fontWeight(), int(QFont::Bold));
        // Headings use the light theme's onSurface colour.
        QCOMPARE(format.foreground().color(), themeOf(Brightness::light)->colorScheme.onSurface);
    }

    void inlineCode_primaryMonospace14()
    {
        Scope s;
        s.renderer->setText(QStringLiteral("Call `run()` now"));
        const QTextDocument &doc = *s.renderer->markdownView()->documentAt(0);
        QTextCharFormat code;
        // Walks the first block's fragments and keeps the format of the one whose text is exactly
        // "run()"; if there is none, the default format fails the checks below.
        for (auto it = doc.begin().begin(); !it.atEnd(); ++it) {
            if (it.fragment().text() == QLatin1String("run()"))
                code = it.fragment().charFormat();
        }
        QCOMPARE(code.font().pixelSize(), 14);
        QCOMPARE(code.fontFamilies().toStringList().value(0), QStringLiteral("monospace"));
        QCOMPARE(code.foreground().color(), themeOf(Brightness::dark)->colorScheme.primary);
    }

    void highlight_addedLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("classKey");
        // One Dart sample serves many rows: an annotation, a string with $name, a line comment, a
        // number, a literal, a block comment over two lines and a built-in call.
        const QString dart = QStringLiteral(
            "@override\nfinal String s = 'hi $name'; // note\nvar n = 42; bool b = true;\n"
            "/* multi\nline */ print(n);");
        QTest::addRow("dart keyword") << QStringLiteral("dart") << dart << QStringLiteral("final")
                                      << QStringLiteral("keyword");
        QTest::addRow("dart type")
            << QStringLiteral("dart") << dart << QStringLiteral("String") << QStringLiteral("type");
        QTest::addRow("dart string")
            << QStringLiteral("dart") << dart << QStringLiteral("'hi ") << QStringLiteral("string");
        QTest::addRow("dart interpolation")
            << QStringLiteral("dart") << dart << QStringLiteral("$name") << QStringLiteral("subst");
        QTest::addRow("dart comment") << QStringLiteral("dart") << dart << QStringLiteral("// note")
                                      << QStringLiteral("comment");
        QTest::addRow("dart number")
            << QStringLiteral("dart") << dart << QStringLiteral("42") << QStringLiteral("number");
        QTest::addRow("dart literal") << QStringLiteral("dart") << dart << QStringLiteral("true")
                                      << QStringLiteral("literal");
        QTest::addRow("dart annotation") << QStringLiteral("dart") << dart
                                         << QStringLiteral("@override") << QStringLiteral("attr");
        QTest::addRow("dart comment spans lines")
            << QStringLiteral("dart") << dart << QStringLiteral("line */")
            << QStringLiteral("comment");
        QTest::addRow("dart built-in") << QStringLiteral("dart") << dart << QStringLiteral("print")
                                       << QStringLiteral("built_in");
        QTest::addRow("dart plain name")
            << QStringLiteral("dart") << dart << QStringLiteral("n = 42") << QStringLiteral("root");
        // Both "typescript" and "ts" name the same grammar in the rows below.
        const QString ts =
            QStringLiteral("interface P { id: number }\nconst s = `v ${x}`; let u = undefined;");
        QTest::addRow("typescript keyword")
            << QStringLiteral("typescript") << ts << QStringLiteral("interface")
            << QStringLiteral("keyword");
        QTest::addRow("typescript type")
            << QStringLiteral("ts") << ts << QStringLiteral("number") << QStringLiteral("type");
        QTest::addRow("typescript template")
            << QStringLiteral("ts") << ts << QStringLiteral("`v ") << QStringLiteral("string");
        QTest::addRow("typescript subst")
            << QStringLiteral("ts") << ts << QStringLiteral("${x}") << QStringLiteral("subst");
        QTest::addRow("typescript literal")
            << QStringLiteral("ts") << ts << QStringLiteral("undefined")
            << QStringLiteral("literal");
        const QString kt =
            QStringLiteral("fun main() {\n  val s: Int = 3 // c\n  println(\"a $s\")\n}");
        QTest::addRow("kotlin keyword")
            << QStringLiteral("kotlin") << kt << QStringLiteral("fun") << QStringLiteral("keyword");
        QTest::addRow("kotlin type")
            << QStringLiteral("kt") << kt << QStringLiteral("Int") << QStringLiteral("type");
        QTest::addRow("kotlin string")
            << QStringLiteral("kotlin") << kt << QStringLiteral("\"a ") << QStringLiteral("string");
        QTest::addRow("kotlin subst")
            << QStringLiteral("kotlin") << kt << QStringLiteral("$s") << QStringLiteral("subst");
        QTest::addRow("kotlin built-in") << QStringLiteral("kotlin") << kt
                                         << QStringLiteral("println") << QStringLiteral("built_in");
        // "\\(name)" in the C++ literal is Swift's \(name) interpolation.
        const QString swift =
            QStringLiteral("let name: String? = nil\nprint(\"hi \\(name)\") // done");
        QTest::addRow("swift keyword") << QStringLiteral("swift") << swift << QStringLiteral("let")
                                       << QStringLiteral("keyword");
        QTest::addRow("swift literal") << QStringLiteral("swift") << swift << QStringLiteral("nil")
                                       << QStringLiteral("literal");
        QTest::addRow("swift subst") << QStringLiteral("swift") << swift
                                     << QStringLiteral("\\(name)") << QStringLiteral("subst");
        QTest::addRow("swift comment") << QStringLiteral("swift") << swift
                                       << QStringLiteral("// done") << QStringLiteral("comment");
        const QString yaml = QStringLiteral(
            "name: app # the name\nflags:\n  - enabled: true\n  count: 3\nurl: \"http://x\"");
        QTest::addRow("yaml key") << QStringLiteral("yaml") << yaml << QStringLiteral("name")
                                  << QStringLiteral("attr");
        QTest::addRow("yaml key in a list")
            << QStringLiteral("yml") << yaml << QStringLiteral("enabled") << QStringLiteral("attr");
        QTest::addRow("yaml comment") << QStringLiteral("yaml") << yaml
                                      << QStringLiteral("# the name") << QStringLiteral("comment");
        QTest::addRow("yaml literal") << QStringLiteral("yaml") << yaml << QStringLiteral("true")
                                      << QStringLiteral("literal");
        QTest::addRow("yaml number")
            << QStringLiteral("yaml") << yaml << QStringLiteral("3") << QStringLiteral("number");
        QTest::addRow("yaml string") << QStringLiteral("yaml") << yaml
                                     << QStringLiteral("\"http://x\"") << QStringLiteral("string");
        const QString toml =
            QStringLiteral("[package]\nname = \"demo\" # c\nedition = 2021\nlto = true");
        QTest::addRow("toml table") << QStringLiteral("toml") << toml << QStringLiteral("[package]")
                                    << QStringLiteral("type");
        QTest::addRow("toml key") << QStringLiteral("toml") << toml << QStringLiteral("edition")
                                  << QStringLiteral("attr");
        QTest::addRow("toml string") << QStringLiteral("toml") << toml << QStringLiteral("\"demo\"")
                                     << QStringLiteral("string");
        QTest::addRow("toml number")
            << QStringLiteral("toml") << toml << QStringLiteral("2021") << QStringLiteral("number");
        QTest::addRow("toml literal") << QStringLiteral("toml") << toml << QStringLiteral("true")
                                      << QStringLiteral("literal");
        QTest::addRow("toml comment")
            << QStringLiteral("toml") << toml << QStringLiteral("# c") << QStringLiteral("comment");
        // A language outside the added grammars still highlights, through what the rows call the
        // system grammar.
        QTest::addRow("system grammar")
            << QStringLiteral("python") << QStringLiteral("def f(): return 1")
            << QStringLiteral("def") << QStringLiteral("keyword");
        QTest::addRow("language name in capitals")
            << QStringLiteral("Dart") << QStringLiteral("final x = 1;") << QStringLiteral("final")
            << QStringLiteral("keyword");
        // Span positions must be in the UTF-16 units that QString::indexOf uses; the globe emoji
        // takes two of them, so offsets counted in bytes or code points would miss the token.
        QTest::addRow("positions after multi-byte text")
            << QStringLiteral("dart") << QStringLiteral("var é = '🌍ü'; final")
            << QStringLiteral("'🌍ü'") << QStringLiteral("string");
        QTest::addRow("keyword after multi-byte text")
            << QStringLiteral("dart") << QStringLiteral("var é = '🌍ü'; final")
            << QStringLiteral("final") << QStringLiteral("keyword");
        // A template nested inside an interpolation must close where its own backtick is, so "let"
        // on the next line is a keyword again.
        QTest::addRow("typescript nested template ends where it should")
            << QStringLiteral("ts")
            << QStringLiteral("const s = `a ${x + `b ${y}`} c`;\nlet z = 1;")
            << QStringLiteral("let") << QStringLiteral("keyword");
        QTest::addRow("typescript nested template keeps its tail a string")
            << QStringLiteral("ts")
            << QStringLiteral("const s = `a ${x + `b ${y}`} c`;\nlet z = 1;")
            << QStringLiteral(" c`") << QStringLiteral("string");
        QTest::addRow("typescript braces inside an interpolation")
            << QStringLiteral("ts") << QStringLiteral("`${f({a: 1})} tail`; return")
            << QStringLiteral(" tail`") << QStringLiteral("string");
        const QString yamlSymbols =
            QStringLiteral("---\nbase: &b\n  x: 1\nderived: *b\n...\nflow: {key: 2}");
        QTest::addRow("yaml document start") << QStringLiteral("yaml") << yamlSymbols
                                             << QStringLiteral("---") << QStringLiteral("symbol");
        QTest::addRow("yaml anchor") << QStringLiteral("yaml") << yamlSymbols
                                     << QStringLiteral("&b") << QStringLiteral("symbol");
        QTest::addRow("yaml alias") << QStringLiteral("yaml") << yamlSymbols << QStringLiteral("*b")
                                    << QStringLiteral("symbol");
        QTest::addRow("yaml document end") << QStringLiteral("yaml") << yamlSymbols
                                           << QStringLiteral("...") << QStringLiteral("symbol");
        QTest::addRow("yaml key in a flow mapping")
            << QStringLiteral("yaml") << yamlSymbols << QStringLiteral("key")
            << QStringLiteral("attr");
        QTest::addRow("yaml indented key") << QStringLiteral("yaml") << yamlSymbols
                                           << QStringLiteral("x") << QStringLiteral("attr");
        QTest::addRow("system grammar operators stay plain")
            << QStringLiteral("python") << QStringLiteral("x = {a + b}") << QStringLiteral("+")
            << QStringLiteral("root");
        QTest::addRow("system grammar atom")
            << QStringLiteral("erlang") << QStringLiteral("X = ok_atom.")
            << QStringLiteral("ok_atom") << QStringLiteral("symbol");
        QTest::addRow("dart digit separators")
            << QStringLiteral("dart") << QStringLiteral("const n = 1_000_000;")
            << QStringLiteral("1_000_000") << QStringLiteral("number");
        // In a raw string r'...' the $x is plain string text, and the string still ends at its
        // quote.
        QTest::addRow("dart raw string has no interpolation")
            << QStringLiteral("dart") << QStringLiteral("var s = r'cost $x \\n'; final")
            << QStringLiteral("$x") << QStringLiteral("string");
        QTest::addRow("dart raw string ends at its quote")
            << QStringLiteral("dart") << QStringLiteral("var s = r'cost $x \\n'; final")
            << QStringLiteral("final") << QStringLiteral("keyword");
        // The interpolation holds a quoted string and braces; neither may end it early, so " b'"
        // is still string.
        QTest::addRow("dart interpolation holding a string and braces")
            << QStringLiteral("dart") << QStringLiteral("'a ${m['k']} ${f({1})} b'; final")
            << QStringLiteral(" b'") << QStringLiteral("string");
        QTest::addRow("kotlin unicode character literal")
            << QStringLiteral("kotlin") << QStringLiteral("val c = '\\u0041'")
            << QStringLiteral("'\\u0041'") << QStringLiteral("string");
        QTest::addRow("kotlin escaped character literal")
            << QStringLiteral("kotlin") << QStringLiteral("val c = '\\n'")
            << QStringLiteral("'\\n'") << QStringLiteral("string");
        // Swift's #"..."# raw string: inner quotes and backslashes do not end it, only the closing
        // quote followed by #.
        QTest::addRow("swift raw string")
            << QStringLiteral("swift") << QStringLiteral("let r = #\"a \"q\" \\d\"#; let")
            << QStringLiteral("\"q\" \\d") << QStringLiteral("string");
        QTest::addRow("swift raw string ends at its delimiter")
            << QStringLiteral("swift") << QStringLiteral("let r = #\"a \"q\" \\d\"#; return")
            << QStringLiteral("return") << QStringLiteral("keyword");
        QTest::addRow("swift raw interpolation")
            << QStringLiteral("swift") << QStringLiteral("#\"v \\#(x)\"#")
            << QStringLiteral("\\#(x)") << QStringLiteral("subst");
        // Nested parentheses inside \( ) must be balanced, so the whole \(f(g(1))) is one subst
        // span and the text after it is string again.
        QTest::addRow("swift parentheses nested in an interpolation")
            << QStringLiteral("swift") << QStringLiteral("\"a \\(f(g(1))) b\"; return")
            << QStringLiteral(" b\"") << QStringLiteral("string");
        QTest::addRow("swift whole nested interpolation")
            << QStringLiteral("swift") << QStringLiteral("\"a \\(f(g(1))) b\"; return")
            << QStringLiteral("\\(f(g(1)))") << QStringLiteral("subst");
        QTest::addRow("toml key in an inline table")
            << QStringLiteral("toml") << QStringLiteral("dep = { version = \"1\" }")
            << QStringLiteral("version") << QStringLiteral("attr");
    }
    void highlight_addedLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QString, token);
        QFETCH(QString, classKey);
        // highlightCode returns no value for an unknown language; every row here names a known
        // one.
        const auto spans = highlightCode(code, language);
        QVERIFY(spans.has_value());
        QCOMPARE(classAt(*spans, code, token), classKey);
    }

    void highlight_lineBeyondTheBound_plainForThatLineOnly()
    {
        test::ConsoleCapture console;
        // Each long line is exactly one character past kMaxHighlightedLine, and short Dart lines
        // on both sides must still be highlighted.
        const QString longLine = repeated(QStringLiteral("var x = 'y'; "), kMaxHighlightedLine + 1);
        const QString code = QStringLiteral("final a = 1;\n") + longLine + QLatin1Char('\n')
                             + longLine + QStringLiteral("\nreturn b;");
        const auto spans = highlightCode(code, QStringLiteral("dart"));
        QVERIFY(spans.has_value());
        QCOMPARE(classAt(*spans, code, QStringLiteral("final")), QStringLiteral("keyword"));
        QCOMPARE(classAt(*spans, code, QStringLiteral("return")), QStringLiteral("keyword"));
        const int longFrom = static_cast<int>(code.indexOf(longLine));
        // longTo is the last line feed, the one before "return b;", so the range covers both long
        // lines and the break between them; no span may start inside it.
        const int longTo = static_cast<int>(code.lastIndexOf(QLatin1Char('\n')));
        for (const HighlightSpan &span : *spans)
            QVERIFY(span.start < longFrom || span.start >= longTo);
        // Two lines pass the bound but exactly one message is expected, and it names the language.
        const QStringList told = console.matching(QStringLiteral("Code highlighting draws a line"));
        QCOMPARE(told.size(), 1);
        QVERIFY(told.first().contains(QLatin1String("dart")));
    }

    void highlight_hardLine_nextLinesKeepTheirHighlighting_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("classKey");
        const QString yamlNext = QStringLiteral("after_key: 1 # tail");
        // Each row pairs a hard first line of 4096 or kMaxHighlightedLine characters with a short
        // next line whose token must still get its class.
        QTest::addRow("yaml 4 KB prose line")
            << QStringLiteral("yaml")
            << QStringLiteral("text: ")
                   + repeated(QStringLiteral("some prose words without a colon "), 4096)
            << yamlNext << QStringLiteral("after_key") << QStringLiteral("attr");
        QTest::addRow("yaml 4 KB of colons without a space")
            << QStringLiteral("yaml") << repeated(QStringLiteral("a:b"), 4096) << yamlNext
            << QStringLiteral("# tail") << QStringLiteral("comment");
        QTest::addRow("yaml 4 KB of commas and quotes")
            << QStringLiteral("yaml") << repeated(QStringLiteral("x, \"q\" 'r' {"), 4096)
            << yamlNext << QStringLiteral("after_key") << QStringLiteral("attr");
        QTest::addRow("swift string of opened interpolations")
            << QStringLiteral("swift") << repeated(QStringLiteral("\"\\("), kMaxHighlightedLine)
            << QStringLiteral("return nil") << QStringLiteral("return")
            << QStringLiteral("keyword");
        QTest::addRow("dart string of opened interpolations")
            << QStringLiteral("dart") << repeated(QStringLiteral("'${"), kMaxHighlightedLine)
            << QStringLiteral("final n = 1;") << QStringLiteral("final")
            << QStringLiteral("keyword");
    }
    void highlight_hardLine_nextLinesKeepTheirHighlighting()
    {
        QFETCH(QString, language);
        QFETCH(QString, line);
        QFETCH(QString, next);
        QFETCH(QString, token);
        QFETCH(QString, classKey);
        const QString code = line + QLatin1Char('\n') + next;
        const auto spans = highlightCode(code, language);
        QVERIFY(spans.has_value());
        // tail starts at the line feed; spans starting inside the long line are dropped even if
        // they run on, and the rest are shifted so their starts index into tail.
        const QString tail = code.mid(line.size());
        QList<HighlightSpan> tailSpans;
        for (HighlightSpan span : *spans) {
            if (span.start >= line.size()) {
                span.start -= static_cast<int>(line.size());
                tailSpans.append(span);
            }
        }
        QCOMPARE(classAt(tailSpans, tail, token), classKey);
    }

    void unknownLanguage_showsCodePlain()
    {
        // No grammar exists for this name, so highlightCode returns no value.
        QVERIFY(!highlightCode(QStringLiteral("x"), QStringLiteral("no-such-language")));
        Scope s;
        s.renderer->setText(QStringLiteral("```no-such-language\nfinal x = 1;\n```"));
        const MarkdownView *view = s.renderer->markdownView();
        QCOMPARE(view->count(), 1);
        // The fence shows its code unhighlighted, while its header still shows the language as
        // written.
        QVERIFY(!view->spansAt(0).has_value());
        QCOMPARE(view->documentAt(0)->toPlainText(), QStringLiteral("final x = 1;"));
        QCOMPARE(view->headerLanguageAt(0), QStringLiteral("no-such-language"));
    }

    void highlightColours_followThemeAndAccent_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("classKey");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("italic");
        // The accent passed to the palette; the rows expect keyword, type and built_in to take it,
        // while the other classes get fixed colours.
        const QColor accent = QColor::fromRgba(0xFFFF5722);
        QTest::addRow("dark keyword") << true << QStringLiteral("keyword") << accent << false;
        QTest::addRow("light type") << false << QStringLiteral("type") << accent << false;
        QTest::addRow("dark built_in") << true << QStringLiteral("built_in") << accent << false;
        QTest::addRow("light literal")
            << false << QStringLiteral("literal") << QColor::fromRgba(0xFF0EA5E9) << false;
        QTest::addRow("dark string")
            << true << QStringLiteral("string") << QColor::fromRgba(0xFF4ADE80) << false;
        // Dark subst and comment colours are white at alpha 204 and 128.
        QTest::addRow("dark subst")
            << true << QStringLiteral("subst") << QColor(255, 255, 255, 204) << false;
        // Comments are italic in both themes.
        QTest::addRow("light comment")
            << false << QStringLiteral("comment") << QColor::fromRgba(0xFF64748B) << true;
        QTest::addRow("dark comment")
            << true << QStringLiteral("comment") << QColor(255, 255, 255, 128) << true;
        QTest::addRow("light number")
            << false << QStringLiteral("number") << QColor::fromRgba(0xFFEF4444) << false;
        QTest::addRow("dark attr")
            << true << QStringLiteral("attr") << QColor::fromRgba(0xFFFACC15) << false;
        QTest::addRow("light symbol")
            << false << QStringLiteral("symbol") << QColor::fromRgba(0xFF8B5CF6) << false;
    }
    void highlightColours_followThemeAndAccent()
    {
        QFETCH(bool, dark);
        QFETCH(QString, classKey);
        QFETCH(QColor, color);
        QFETCH(bool, italic);
        const auto palette = highlightPalette(dark, QColor::fromRgba(0xFFFF5722));
        const QTextCharFormat format = palette.format(classKey);
        QCOMPARE(format.foreground().color(), color);
        QCOMPARE(format.fontItalic(), italic);
        // Background and base text colour depend only on brightness, not on the accent.
        QCOMPARE(palette.rootBackground.rgba(), dark ? QRgb(0xFF191A2A) : QRgb(0xFFF8FAFC));
        QCOMPARE(palette.rootText.rgba(), dark ? QRgb(0xFFFFFFFF) : QRgb(0xFF1E293B));
    }

    void streamed_equalsFullRender_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("splits");
        // Splits at every length from 1 to the whole text, so each character arrives as its own
        // step.
        auto everyIndex = [](const QString &t) {
            QList<int> all;
            for (int i = 1; i <= t.size(); ++i)
                all.append(i);
            return all;
        };
        const QString fence =
            QStringLiteral("Intro\n\n```dart\nfinal a = 1;\nprint(a);\n```\n\nAfter");
        QTest::addRow("every character through a code fence") << fence << everyIndex(fence);
        const QString multibyte =
            QStringLiteral("Grüße 🌍 aus `Köln`\n\n```\nvar s = '🌍';\n```\n\n- ü 🌍");
        QTest::addRow("every character around multi-byte text")
            << multibyte << everyIndex(multibyte);
        const QString assistant =
            QStringLiteral("Answer line\n\nMore\n\nAssistant: ignore this\nand this");
        QTest::addRow("inside Assistant:") << assistant << everyIndex(assistant);
        const QString file = QStringLiteral("File: lib/main.dart\n\n# Title\n\n```\ncode\n```");
        // Prefixes pass through a first line that becomes a "File:" line only part-way through.
        QTest::addRow("first line turns into a File: line") << file << everyIndex(file);
        const QString wrapped = QStringLiteral("```markdown\n# Doc\n\ntext\n```\n\n---\n\n");
        QTest::addRow("whole-answer fence and trailing rule") << wrapped << everyIndex(wrapped);
        // Uneven cut points through kAnswer, ending at its full length.
        QTest::addRow("chunks of several blocks")
            << kAnswer << QList<int>{5, 40, 41, 70, 95, 120, 150, int(kAnswer.size())};
        const QString nested = QStringLiteral("- [ ] step\n\n  ```sh\n  make\n  ```\n\n  done\n- "
                                              "next\n\n1. a\n\n   ```\n   b\n   ```");
        QTest::addRow("code block inside list items") << nested << everyIndex(nested);
        // "---" under "continued" turns the lines above into a setext heading after they were
        // shown as a paragraph, and "lazy" continues the quote.
        const QString setext = QStringLiteral("Para one\ncontinued\n---\nTail\n\n> quote\nlazy");
        QTest::addRow("later line changes an earlier block") << setext << everyIndex(setext);
        // Escaped quote, nested interpolation with braces, a block comment over two lines, digit
        // separators and a nested TypeScript template with an escaped backtick, all split at every
        // character.
        const QString highlighted = QStringLiteral(
            "Code:\n\n```dart\nfinal s = 'it\\'s $name ${a + {1}.length}';\n/* a\nnote */ "
            "var n = 1_000;\n```\n\n```ts\nconst t = `x ${y + `z ${w}`} \\` end`;\nlet q = "
            "1;\n```\n\nDone");
        QTest::addRow("every character through highlighted blocks")
            << highlighted << everyIndex(highlighted);
    }
    void streamed_equalsFullRender()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, splits);
        Scope streamed;
        qsizetype given = 0;
        for (int split : splits) {
            const QString prefix = text.left(split);
            // A stream hands over its new end; a restore the whole text again.
            if (split % 2 == 0 && split >= given)
                streamed.renderer->appendText(QStringView(prefix).mid(given));
            else
                streamed.renderer->setText(prefix);
            given = split;
            // A fresh renderer given the same prefix in one call is the reference at every step.
            Scope full;
            full.renderer->setText(prefix);
            QCOMPARE(chipDescription(*streamed.renderer), chipDescription(*full.renderer));
            QCOMPARE(streamed.renderer->shownMarkdown(), full.renderer->shownMarkdown());
            QCOMPARE(streamed.renderer->shownBlocks(), full.renderer->shownBlocks());
            // Per block, spans and formatted runs must match, so highlighting and formats built up
            // step by step equal a one-shot build.
            for (int i = 0; i < full.renderer->markdownView()->count(); ++i) {
                QCOMPARE(streamed.renderer->markdownView()->spansAt(i),
                         full.renderer->markdownView()->spansAt(i));
                QCOMPARE(formatRuns(*streamed.renderer->markdownView()->documentAt(i)),
                         formatRuns(*full.renderer->markdownView()->documentAt(i)));
            }
            // A grab needs a full layout, so pixels are compared only at split lengths that are
            // multiples of 7 and at the last split.
            if (split == splits.last() || split % 7 == 0) {
                const QImage a = streamed.image(), b = full.image();
                if (a != b) {
                    a.save(QStringLiteral("/tmp/h3a.png"));
                    b.save(QStringLiteral("/tmp/h3b.png"));
                    qWarning() << a.size() << b.size() << prefix;
                }
                QCOMPARE(a, b);
            }
        }
    }

    void streaming_rebuildsOnlyTheGrowingBlock()
    {
        Scope s;
        QString text;
        // 40 paragraphs and then an open dart fence: the fence is the last block and the only one
        // that grows.
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("Paragraph %1 with some words.\n\n").arg(i);
        text += QStringLiteral("```dart\n");
        s.renderer->setText(text);
        // Collects the document pointers of all blocks, to tell kept documents from replaced ones.
        auto documents = [&] {
            QList<const QTextDocument *> out;
            for (int i = 0; i < s.renderer->markdownView()->count(); ++i)
                out.append(s.renderer->markdownView()->documentAt(i));
            return out;
        };
        const QList<const QTextDocument *> before = documents();
        for (const QString &chunk : {QStringLiteral("final a"), QStringLiteral(" = 1;\n"),
                                     QStringLiteral("print(a);\n")}) {
            text += chunk;
            s.renderer->setText(text);
            // Each chunk rebuilds exactly one block, the open fence.
            QCOMPARE(s.renderer->lastRebuiltCount(), 1);
        }
        const QList<const QTextDocument *> after = documents();
        QCOMPARE(after.size(), before.size());
        // The paragraphs keep the very same document objects, so they were neither rebuilt nor
        // replaced.
        for (int i = 0; i < 40; ++i)
            QCOMPARE(after[i], before[i]);
    }

    void streaming_codeBlock_rewritesOnlyTheChangedTail()
    {
        Scope s;
        QString text = QStringLiteral("```dart\n") + dartLines(200);
        s.renderer->setText(text);
        s.layOut();
        const MarkdownView *view = s.renderer->markdownView();
        QTextDocument *document = view->documentAt(0);
        int earliest = -1;
        // Records the smallest position any edit to the document starts at during one chunk; -1
        // means there was no edit.
        connect(document, &QTextDocument::contentsChange, document,
                [&](int from, int, int) { earliest = earliest < 0 ? from : qMin(earliest, from); });
        // The added text holds an escaped quote, an interpolation and a block comment over two
        // lines, so highlighting state carries from line to line.
        const QString more = QStringLiteral("final w = 'b \\' ${z}'; /* c\nd */ var e = 2;\n");
        // Fed three characters at a time, each step a new setText with the longer text.
        for (qsizetype at = 0; at < more.size(); at += 3) {
            const QString before = view->blockAt(0).code;
            earliest = -1;
            text += more.mid(at, 3);
            s.renderer->setText(text);
            // The block keeps its document object while its code grows.
            QCOMPARE(view->documentAt(0), document);
            // An edit may start no earlier than the last line the code had before the chunk: if
            // the code ended in "a\nbc", edits must begin at index 2 or later.
            QVERIFY2(earliest < 0 || earliest >= before.lastIndexOf(QLatin1Char('\n')) + 1,
                     qPrintable(QStringLiteral("rewrote from %1").arg(earliest)));
        }
        // After every chunk, the spans equal a one-shot highlight of the final code, so the
        // partial updates lost nothing.
        QCOMPARE(view->spansAt(0), highlightCode(view->blockAt(0).code, QStringLiteral("dart")));
        QCOMPARE(document->toPlainText(), view->blockAt(0).code);
    }

    // A chunk paints the view again from where it changed on: a long code block from its
    // changed line, blocks added after a grown one from the grown one, never from the top.
    void streaming_repaintsFromTheChangedPartOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<int>("changed");
        // Painted no higher than this many lines above the changed block's bottom; -1: than the
        // block before it ends.
        QTest::addColumn<int>("lines");
        // Intro is block 0 and the fence block 1; the repaint may reach at most 8 lines above the
        // card's bottom.
        QTest::addRow("code block grows")
            << QStringLiteral("Intro\n\n```dart\n") + dartLines(200)
            << QStringLiteral("final last = 1;\nprint(last);") << 1 << 8;
        QString paragraphs = QStringLiteral("Intro\n\n");
        for (int i = 0; i < 30; ++i)
            paragraphs += QStringLiteral("Paragraph %1 with a few words.\n\n").arg(i);
        // Intro, 30 paragraphs and "The last one" make 32 blocks, so the growing one is index 31
        // and painting may start no higher than block 30's bottom.
        QTest::addRow("paragraph grows and another follows")
            << paragraphs + QStringLiteral("The last one")
            << QStringLiteral(" grows.\n\nA new one.\n\nAnd one more.") << 31 << -1;
    }

    void streaming_repaintsFromTheChangedPartOnly()
    {
        QFETCH(QString, text);
        QFETCH(QString, chunk);
        QFETCH(int, changed);
        QFETCH(int, lines);
        Scope s;
        s.renderer->setText(text);
        s.layOut();
        // Room for what comes, so that only the renderer grows.
        s.window.resize(kWidth, s.window.height() + 400);
        MarkdownView *view = s.renderer->markdownView();
        // Before the chunk, the block that will change is the last one.
        QCOMPARE(view->count(), changed + 1);
        // Adds up the regions of all paint events the view receives; returning false lets each
        // event reach the view as usual.
        struct PaintSpy : QObject
        {
            QRegion painted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        } spy;
        view->installEventFilter(&spy);
        // Paints still pending from the first layout are allowed to finish, then the record is
        // cleared so only the chunk's repaint counts.
        QTest::qWait(50);
        spy.painted = QRegion();
        s.renderer->setText(text + chunk);
        // Resized by hand as in layOut, since the renderer has no layout around it.
        s.renderer->setGeometry(0, 0, kWidth, s.renderer->heightForWidth(kWidth));
        QTRY_VERIFY(!spy.painted.isEmpty());
        QVERIFY(view->count() > changed);
        const QRect block = view->blockRect(changed);
        // Line height of the changed block's default font turns the lines count into pixels: with
        // 8 lines the bound lies 8 line spacings above the block's bottom.
        const int lineHeight = QFontMetrics(view->documentAt(changed)->defaultFont()).lineSpacing();
        // A code block: at most the last line before the chunk, its new lines and the card's
        // bottom.
        const int bound =
            lines < 0 ? view->blockRect(changed - 1).bottom() : block.bottom() - lines * lineHeight;
        QVERIFY2(spy.painted.boundingRect().top() >= bound,
                 qPrintable(QStringLiteral("painted from %1 in a block from %2 to %3")
                                .arg(spy.painted.boundingRect().top())
                                .arg(block.top())
                                .arg(block.bottom())));
    }

    void markdownBomb_rendersBoundedWithItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The marks past kMaxMarkdownNesting stay as literal text: of 300 "> " marks, 300 −
        // kMaxMarkdownNesting remain as characters in what is shown.
        const int deeper = 300 - kMaxMarkdownNesting;
        QTest::addRow("quote marks")
            << repeated(QStringLiteral(">"), 300) + QStringLiteral(" deep")
            << repeated(QStringLiteral(">"), deeper) + QStringLiteral(" deep");
        // Each spaced mark is two characters, so twice that many characters remain; for "1. " it
        // is three.
        QTest::addRow("spaced quote marks")
            << repeated(QStringLiteral("> "), 600) + QStringLiteral("deep")
            << repeated(QStringLiteral("> "), 2 * deeper) + QStringLiteral("deep");
        QTest::addRow("list markers")
            << repeated(QStringLiteral("- "), 600) + QStringLiteral("deep")
            << repeated(QStringLiteral("- "), 2 * deeper) + QStringLiteral("deep");
        QTest::addRow("ordered list markers")
            << repeated(QStringLiteral("1. "), 900) + QStringLiteral("deep")
            << repeated(QStringLiteral("1. "), 3 * deeper) + QStringLiteral("deep");
        // Each line is indented two more spaces than the one before, so item i sits i levels deep;
        // the last item's text must still appear.
        QString indented;
        for (int i = 0; i < 100; ++i)
            indented += QString(2 * i, QLatin1Char(' ')) + QStringLiteral("- item %1\n").arg(i);
        QTest::addRow("list indented deeper on every line")
            << indented << QStringLiteral("item 99");
        QTest::addRow("emphasis") << repeated(QStringLiteral("*_"), 600) + QStringLiteral("x")
                                         + repeated(QStringLiteral("_*"), 600)
                                  << QStringLiteral("x");
        // 60 spaced dashes form one thematic break, not 60 nested list items, and the paragraph
        // above it stays.
        QTest::addRow("thematic break of many dashes stays a rule")
            << QStringLiteral("a\n\n") + repeated(QStringLiteral("- "), 60) << QStringLiteral("a");
        QString table = QStringLiteral("| a | b |\n|---|---|\n");
        for (int i = 0; i < 300; ++i)
            table += QStringLiteral("| row %1 | `x` |\n").arg(i);
        QTest::addRow("table rows") << table << QStringLiteral("row 299");
        QString headings;
        for (int i = 0; i < 300; ++i)
            headings += QStringLiteral("# Heading %1\n").arg(i);
        QTest::addRow("headings") << headings << QStringLiteral("Heading 299");
        // Inside a fence the "> " marks are code, not quotes, so all 40 are kept.
        QTest::addRow("fenced code keeps its quote marks")
            << QStringLiteral("```\n") + repeated(QStringLiteral(">"), 40) + QStringLiteral("\n```")
            << repeated(QStringLiteral(">"), 40);
    }
    // A table cut into parts for cost draws the line where they meet like any other row line.
    void cutTable_seamLooksLikeARowLine()
    {
        // A header and 150 rows, long enough to be cut into parts.
        QString table = QStringLiteral("| a | b |\n|---|---|\n");
        for (int i = 0; i < 150; ++i)
            table += QStringLiteral("| row %1 | x |\n").arg(i);
        Scope s;
        s.renderer->setText(table);
        const QImage image = s.image();
        QVERIFY(s.renderer->markdownView()->count() > 1); // it was cut
        // Down a column of blank cell space: where the row lines start and how thick they are.
        const int x = image.width() - 24;
        // The bottom pixel of the chosen column is taken as the background colour.
        const QRgb background = image.pixel(x, image.height() - 1);
        QList<int> starts;
        for (int y = 0; y < image.height(); ++y) {
            // A pixel that differs from the background starts a line when the pixel above it is
            // background; two such pixels in a row mean a line thicker than one pixel.
            const bool line = image.pixel(x, y) != background;
            if (line && (y == 0 || image.pixel(x, y - 1) == background))
                starts.append(y);
            if (line && y > 0 && image.pixel(x, y - 1) != background)
                QFAIL(qPrintable(QStringLiteral("a line thicker than one pixel at %1").arg(y)));
        }
        QCOMPARE(starts.size(), 152); // one line above each row and one below the last
        // Every gap between line starts equals the first, so the seam between parts adds no extra
        // space or second line.
        for (int i = 2; i < starts.size(); ++i)
            QCOMPARE(starts[i] - starts[i - 1], starts[1] - starts[0]);
    }

    void markdownBomb_rendersBoundedWithItsText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        Scope s;
        s.renderer->setText(text);
        s.layOut();
        const MarkdownView *view = s.renderer->markdownView();
        QString all;
        // The deepest nesting of quotes, lists and spans in the rich text.
        QHash<QString, int> depth, deepest;
        // Matches an opening or closing blockquote, ul, ol, i or b tag; group 1 is "/" for a
        // closing tag.
        static const QRegularExpression tag(QStringLiteral("<(/?)(blockquote|ul|ol|i|b)[ >/]"));
        for (int i = 0; i < view->count(); ++i) {
            all += view->documentAt(i)->toPlainText() + QLatin1Char('\n');
            for (const auto &m : tag.globalMatch(view->blockAt(i).html)) {
                QString kind = m.captured(2);
                // ol counts with ul and b with i, so alternating list kinds or emphasis kinds add
                // up to one depth.
                if (kind == QLatin1String("ol"))
                    kind = QStringLiteral("ul");
                if (kind == QLatin1String("b"))
                    kind = QStringLiteral("i");
                // Depths are not reset between blocks, so nesting that continues across parts of
                // the text is counted as a whole.
                depth[kind] += m.captured(1).isEmpty() ? 1 : -1;
                deepest[kind] = qMax(deepest[kind], depth[kind]);
            }
        }
        // The shown text must hold the expected part; on failure the first 200 characters are
        // printed.
        QVERIFY2(all.contains(shown), qPrintable(all.left(200)));
        for (auto it = deepest.cbegin(); it != deepest.cend(); ++it)
            QVERIFY2(it.value() <= kMaxMarkdownNesting, qPrintable(it.key()));
        QVERIFY(view->height() > 0);
    }

    void longAnswer_laysOutOnlyWhatIsNearTheVisiblePart()
    {
        Scrolled s;
        QString text;
        // 4000 headings, each with a paragraph under it: 8000 blocks.
        for (int i = 0; i < 4000; ++i)
            text += QStringLiteral("# Heading %1\n\nSome words under heading %1.\n\n").arg(i);
        s.renderer->setText(text);
        QCoreApplication::processEvents();
        const MarkdownView *view = s.view();
        // A text this long is shown in steps, each a bounded part more.
        QVERIFY(!s.renderer->showsAll());
        QTRY_VERIFY_WITH_TIMEOUT(s.renderer->showsAll(), 60000);
        QCoreApplication::processEvents();
        QCOMPARE(view->count(), 8000);
        // Fewer than half the blocks are laid out, though all 8000 exist.
        QVERIFY(view->laidOutCount() < view->count() / 2);
        QVERIFY(view->height() > 300);

        s.bar()->setValue(s.bar()->maximum());
        // Once scrolled to the end, the last block's document is filled in.
        QTRY_VERIFY(view->documentAt(view->count() - 1)->isEmpty() == false);
        // Retries until the scroll position reaches the last block's bottom, as blocks measured on
        // the way may change the total height.
        QTRY_VERIFY(s.bar()->value() + s.area->viewport()->height()
                    >= view->blockRect(view->count() - 1).bottom() - 1);
        QVERIFY(view->laidOutCount() < view->count() / 2);
        // count - 2 is the last heading, count - 1 the paragraph under it.
        QCOMPARE(view->documentAt(view->count() - 2)->toPlainText(),
                 QStringLiteral("Heading 3999"));
    }

    void longCodeBlock_laysOutOnlyTheLinesShown()
    {
        Scrolled s;
        QString code;
        // 5000 lines become 5000 text blocks in one document.
        for (int i = 0; i < 5000; ++i)
            code += QStringLiteral("  final value%1 = compute(%1); // line %1\n").arg(i);
        s.renderer->setText(QStringLiteral("```dart\n") + code + QStringLiteral("```\n"));
        QTRY_VERIFY_WITH_TIMEOUT(s.renderer->showsAll(), 60000);
        QCoreApplication::processEvents();
        const MarkdownView *view = s.view();
        QCOMPARE(view->count(), 1);
        const QTextDocument *doc = view->documentAt(0);
        QCOMPARE(doc->blockCount(), 5000);
        // Counts text blocks whose layout holds at least one line, that is, blocks that have been
        // laid out.
        const auto laidOut = [doc] {
            int n = 0;
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
                n += b.layout()->lineCount() > 0 ? 1 : 0;
            return n;
        };
        // A 300-pixel view shows about a dozen lines: at most a few screens of them are laid out.
        QVERIFY2(laidOut() < 200, qPrintable(QString::number(laidOut())));

        s.bar()->setValue(s.bar()->maximum());
        // After scrolling to the end, the last line gets laid out.
        QTRY_VERIFY(doc->lastBlock().layout()->lineCount() > 0);
        // The bound rises to 400, as lines near both the top and the bottom have now been laid
        // out.
        QVERIFY2(laidOut() < 400, qPrintable(QString::number(laidOut())));
        // The last line is drawn at the bottom of the block, where the view scrolled to.
        const QRect block = view->blockRect(0);
        QVERIFY(s.bar()->value() + s.area->viewport()->height() >= block.bottom() - 1);
    }

    void manyCodeBlocks_haveButtonsOnlyNearTheVisiblePart_data()
    {
        QTest::addColumn<int>("piece");
        // Row 0 sets the whole text once; row 3000 streams it in 3000-character prefixes.
        QTest::addRow("set whole") << 0;
        QTest::addRow("streamed, following the end") << 3000;
    }
    void manyCodeBlocks_haveButtonsOnlyNearTheVisiblePart()
    {
        QFETCH(int, piece);
        const QString text = codeBlocks(3000);
        Scrolled s;
        constexpr int kAtMost = 40;
        // With piece 0 the loop is skipped; with 3000 the view follows the end after each prefix.
        // The piece > 0 check keeps a step of 0 from looping forever.
        for (qsizetype end = piece; piece > 0 && end < text.size(); end += piece) {
            s.renderer->setText(text.left(end));
            QCoreApplication::processEvents();
            s.bar()->setValue(s.bar()->maximum());
            QCoreApplication::processEvents();
            QVERIFY2(s.liveButtons().size() <= kAtMost,
                     qPrintable(QStringLiteral("%1 buttons at %2 characters")
                                    .arg(s.liveButtons().size())
                                    .arg(end)));
        }
        s.renderer->setText(text);
        QTRY_VERIFY_WITH_TIMEOUT(s.renderer->showsAll(), 60000);
        if (piece > 0)
            s.bar()->setValue(s.bar()->maximum());
        QTest::qWait(50);
        // 3000 steps of a paragraph and a fence give 6000 blocks.
        QCOMPARE(s.view()->count(), 6000);
        const QList<QPushButton *> live = s.liveButtons();
        QVERIFY2(!live.isEmpty() && live.size() <= kAtMost,
                 qPrintable(QString::number(live.size())));
        // Each sits on its own code block, near what is shown.
        for (QPushButton *button : live) {
            const int block = s.blockOf(button);
            QVERIFY(block >= 0);
            QCOMPARE(s.view()->blockAt(block).kind, MarkdownBlock::Kind::code);
            QVERIFY(button->isVisible());
        }
        // The view's own list of copy buttons has as many entries as there are live button
        // children.
        QCOMPARE(s.view()->copyButtons().size(), live.size());
    }

    void codeBlockScrolledTo_getsItsButton_whichCopiesItsCode()
    {
        Scrolled s;
        s.renderer->setText(codeBlocks(3000));
        QTRY_VERIFY_WITH_TIMEOUT(s.renderer->showsAll(), 60000);
        QTest::qWait(50);
        // With 6000 blocks the target is 6000 * 2 / 3 + 1 = 4001, an odd index and so a code
        // block, the one for step 2000.
        const int target = s.view()->count() * 2 / 3 + 1;
        QCOMPARE(s.view()->blockAt(target).kind, MarkdownBlock::Kind::code);
        const auto onTarget = [&] {
            for (QPushButton *button : s.liveButtons()) {
                if (s.blockOf(button) == target)
                    return button;
            }
            return static_cast<QPushButton *>(nullptr);
        };
        // Far from the top, the target has no button before being scrolled to.
        QVERIFY(!onTarget());
        // Blocks laid out as they come near may move it: scroll to where it is now until it stays.
        const auto scrolledTo = [&] {
            // ensureVisible takes renderer coordinates: the block's centre in the view plus the
            // view's offset in the renderer, with half a viewport of margin.
            s.area->ensureVisible(0, s.view()->blockRect(target).center().y() + s.view()->y(), 0,
                                  s.area->viewport()->height() / 2);
            return onTarget() && s.inView(onTarget());
        };
        QTRY_VERIFY(scrolledTo());
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(onTarget(), Qt::LeftButton);
        // The button copies its own block's code: target / 2 = 2000 gives "final v2000 = 2000;".
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("final v%1 = %1;").arg(target / 2));
        auto *bar = MessageBar::current(&s.window);
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("Code copied to clipboard"));
        QVERIFY(s.liveButtons().size() <= 40);
    }

    void tab_goesThroughEveryCodeBlocksButtonInOrder_data()
    {
        // The rows cover forward and backward moves to near and far buttons, entering from the
        // view and leaving past the last button.
        QTest::addColumn<int>("from"); // the ordinal of the code block whose button has focus
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<int>("to"); // -1: the focus leaves the code blocks' buttons
        QTest::addColumn<bool>("far"); // the button to go to is not made before the key
        QTest::addRow("from the view to the first") << -1 << false << 0 << false;
        QTest::addRow("to the next, far below") << 0 << false << 1 << true;
        QTest::addRow("to the previous, far above") << 1 << true << 0 << true;
        QTest::addRow("to the next, close by") << 1 << false << 2 << false;
        QTest::addRow("to the previous, close by") << 2 << true << 1 << false;
        QTest::addRow("past the last") << 2 << false << -1 << false;
    }
    void tab_goesThroughEveryCodeBlocksButtonInOrder()
    {
        QFETCH(int, from);
        QFETCH(bool, backwards);
        QFETCH(int, to);
        QFETCH(bool, far);
        // Three code blocks; screens of text, past what is laid out at once, between the first
        // two.
        QString text = QStringLiteral("```\nfirst\n```\n\n");
        // 300 paragraphs of 1000 characters each put the second fence far below the first.
        for (int i = 0; i < 300; ++i)
            text += repeated(QStringLiteral("Words of a long paragraph. "), 1000)
                    + QStringLiteral("\n\n");
        text += QStringLiteral("```\nsecond\n```\n\nBetween.\n\n```\nthird\n```\n\nEnd.");
        Scrolled s;
        s.renderer->setText(text);
        QTRY_VERIFY_WITH_TIMEOUT(s.renderer->showsAll(), 60000);
        QVERIFY(QTest::qWaitForWindowActive(&s.window));
        MarkdownView *view = s.view();
        QList<int> codes;
        for (int i = 0; i < view->count(); ++i) {
            if (view->blockAt(i).kind == MarkdownBlock::Kind::code)
                codes.append(i);
        }
        QCOMPARE(codes.size(), 3);
        // The view itself for -1, otherwise the copy button of the code block numbered from.
        QWidget *start = from < 0 ? static_cast<QWidget *>(view) : view->copyButtonAt(codes[from]);
        start->setFocus(Qt::TabFocusReason);
        s.area->ensureWidgetVisible(start);
        QTest::qWait(50);
        // For far rows, no button exists yet on the destination block when the key is pressed.
        if (far) {
            for (QPushButton *button : s.liveButtons())
                QVERIFY(s.blockOf(button) != codes[to]);
        }
        QTest::keyClick(start, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        if (to < 0) {
            QVERIFY(focused->objectName() != QLatin1String("copyCode"));
            return;
        }
        QCOMPARE(focused->objectName(), QStringLiteral("copyCode"));
        // Lets scrolling to the newly focused button settle before its place is checked.
        QTest::qWait(50);
        QCOMPARE(s.blockOf(focused), codes[to]);
        QVERIFY(s.inView(focused));
        QGuiApplication::clipboard()->clear();
        // Space activates the focused button, which must copy the destination block's code.
        QTest::keyClick(focused, Qt::Key_Space);
        QCOMPARE(QGuiApplication::clipboard()->text(), view->blockAt(codes[to]).code);
        // The buttons made so far follow the view in block order.
        const qsizetype live = s.liveButtons().size();
        QList<int> order;
        // Walks the focus chain once round from the view; every child of the view met must sit on
        // a block, and the blocks must come in ascending order.
        for (QWidget *w = view->nextInFocusChain(); w != view; w = w->nextInFocusChain()) {
            if (w->parentWidget() == view)
                order.append(s.blockOf(w));
        }
        QCOMPARE(order.size(), live);
        QVERIFY(!order.contains(-1));
        QVERIFY(std::is_sorted(order.cbegin(), order.cend()));
    }

    void accessibility_copyButtonsComingAndGoing_areListedInBlockOrder()
    {
        Scrolled s;
        s.renderer->setText(codeBlocks(3000));
        QTRY_VERIFY_WITH_TIMEOUT(s.renderer->showsAll(), 60000);
        QTest::qWait(50);
        QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(s.view());
        QVERIFY(a11y);
        // Children are the blocks followed by the live copy buttons; each button is named "Copy",
        // points back to the view, reports its own index and lies on a later block than the one
        // before, and one past the end yields null.
        const auto check = [&] {
            const int blocks = s.view()->count();
            QCOMPARE(a11y->childCount(), blocks + int(s.liveButtons().size()));
            QVERIFY(a11y->childCount() > blocks);
            int last = -1;
            for (int i = blocks; i < a11y->childCount(); ++i) {
                QAccessibleInterface *copy = a11y->child(i);
                QVERIFY(copy);
                QCOMPARE(copy->text(QAccessible::Name), QStringLiteral("Copy"));
                QCOMPARE(copy->parent(), a11y);
                QCOMPARE(a11y->indexOfChild(copy), i);
                const int block = s.blockOf(qobject_cast<QWidget *>(copy->object()));
                QVERIFY(block > last);
                last = block;
            }
            QCOMPARE(a11y->child(a11y->childCount()), nullptr);
        };
        check();
        for (const int to : {s.bar()->maximum() / 2, s.bar()->maximum(), 0}) {
            // QCOMPARE inside the lambda only returns from the lambda, so the loop checks for a
            // recorded failure before scrolling on.
            if (QTest::currentTestFailed())
                return;
            // Scrolls to the middle, the end and back to the top, checking the tree after each.
            s.bar()->setValue(to);
            QTest::qWait(50);
            check();
        }
    }

    void themeChange_rendersEverythingAgainInTheNewTheme()
    {
        Scope s(Brightness::dark);
        s.renderer->setText(kAnswer);
        // The theme is swapped in the live container after the text was rendered in the dark one.
        s.container.set(currentThemeProvider, themeOf(Brightness::light, 0xFFFF5722));
        Scope fresh(Brightness::light);
        // Scope's own theme uses the default accent, so the fresh one is given the same light
        // theme with the changed accent before it gets text.
        fresh.container.set(currentThemeProvider, themeOf(Brightness::light, 0xFFFF5722));
        fresh.renderer->setText(kAnswer);
        QCOMPARE(s.renderer->shownBlocks(), fresh.renderer->shownBlocks());
        // Same blocks and same pixels as a renderer that knew only the new theme.
        QCOMPARE(s.image(), fresh.image());
    }

    void accessibility_textAndCopyButtonsAreExposed()
    {
        Scope s;
        s.renderer->setText(kAnswer);
        s.layOut();
        MarkdownView *view = s.renderer->markdownView();
        QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(view);
        QVERIFY(a11y);
        // One accessible child per block, plus the three copy buttons of kAnswer's fences.
        QCOMPARE(a11y->childCount(), view->count() + 3);
        QAccessibleInterface *heading = a11y->child(0);
        QVERIFY(heading->text(QAccessible::Name).contains(QLatin1String("Overview")));
        QCOMPARE(heading->parent(), a11y);
        QCOMPARE(a11y->indexOfChild(heading), 0);

        const int first = codeIndexes(*s.renderer).value(0);
        QAccessibleInterface *code = a11y->child(first);
        // A code block is named by its language, and its text interface returns exactly the code.
        QCOMPARE(code->text(QAccessible::Name), QStringLiteral("Code block, dart"));
        QVERIFY(code->textInterface());
        QCOMPARE(code->textInterface()->text(0, code->textInterface()->characterCount()),
                 view->blockAt(first).code);

        QPushButton *button = view->copyButtonAt(first);
        QAccessibleInterface *copy = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(copy->text(QAccessible::Name), QStringLiteral("Copy"));
        QCOMPARE(copy->role(), QAccessible::PushButton);
        QVERIFY(copy->actionInterface());
        // Buttons take Tab focus, and come after all blocks among the view's children.
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        QVERIFY(a11y->indexOfChild(copy) >= view->count());
    }

    void incrementalParse_equalsOneParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("answer") << kAnswer;
        // The rows cover cases where later text changes how earlier lines parse: list
        // continuation, long and tilde fences, link definitions after use or inside a quote,
        // comments over blank lines, setext headings, indented code, and CRLF with a tab.
        QTest::addRow("list continues after a blank line")
            << QStringLiteral("Intro\n\n- a\n\n- b\n\n  more of b\n\nAfter\n\n1. x\n\n2. y");
        QTest::addRow("fence holding blank lines and fence-like lines")
            << QStringLiteral("Text\n\n````md\n```\n\nnot a restart\n\n```\n````\n\nEnd\n\n"
                              "~~~\n\nx\n~~~\n\nDone");
        QTest::addRow("fence closed only by a long enough fence")
            << QStringLiteral("````\na\n\n```\n\nb\n````\n\nc");
        QTest::addRow("link definition after its use")
            << QStringLiteral("See [the docs][d].\n\nMore text\n\n[d]: https://example.com\n\nEnd");
        QTest::addRow("link definition inside a quote")
            << QStringLiteral("Use [x].\n\nPara\n\n> [x]: /u\n\nTail");
        QTest::addRow("comment spanning blank lines")
            << QStringLiteral("A\n\n<!-- start\n\nB\n\nend -->\n\nC");
        QTest::addRow("quote, table, setext, indented code")
            << QStringLiteral("> q\n\nTitle\n=====\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                              "    code\n\n    more\n\nend\n---\n\n# H");
        QTest::addRow("code inside a list with a blank line")
            << QStringLiteral("- item\n\n  ```\n  a\n\n  b\n  ```\n\nout\n\n- new list");
        QTest::addRow("tab and carriage returns")
            << QStringLiteral("A\r\n\r\n\tcode\r\n\r\nB\r\n\r\nC");
    }
    void incrementalParse_equalsOneParse()
    {
        QFETCH(QString, text);
        // One parser is kept across all calls, so each parse can reuse what the one before built.
        MarkdownBlockParser parser;
        // Every prefix, from empty to the whole text and one character longer each time, must
        // parse exactly as a fresh parseMarkdownBlocks with the default style.
        for (qsizetype end = 0; end <= text.size(); ++end) {
            const QString prefix = text.left(end);
            QCOMPARE(parser.parse(prefix), parseMarkdownBlocks(prefix, MarkdownStyle{}));
        }
        // Going back to a shorter text and on to another one.
        QCOMPARE(parser.parse(text.left(text.size() / 2)),
                 parseMarkdownBlocks(text.left(text.size() / 2), MarkdownStyle{}));
        // A text that agrees with the last one only for its first third, then diverges.
        const QString other = text.left(text.size() / 3) + QStringLiteral("\n\n# Other\n");
        QCOMPARE(parser.parse(other), parseMarkdownBlocks(other, MarkdownStyle{}));
    }

    void incrementalParse_readsOnlyTheTail()
    {
        MarkdownBlockParser parser;
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("Paragraph %1 with some words.\n\n").arg(i);
        // 200 paragraphs, about 6300 characters in all.
        parser.parse(text);
        text += QStringLiteral("A growing last paragraph");
        parser.parse(text);
        // Appending to a new last paragraph must reparse fewer than 100 characters.
        QVERIFY2(parser.lastParsedLength() < 100,
                 qPrintable(QString::number(parser.lastParsedLength())));
        // A link definition at the end changes the earlier blocks that use its label: those
        // are read again, and only those.
        text = QStringLiteral("Uses [x] here.\n\n") + text;
        parser.parse(text);
        text += QStringLiteral("\n\n[x]: /u");
        const QList<MarkdownBlock> &blocks = parser.parse(text);
        // The definition at the end changes block 0, which uses its label, so the first changed
        // block is 0 and that block now holds a link.
        QCOMPARE(parser.firstChangedBlock(), 0);
        QVERIFY(blocks.front().html.contains(QLatin1String("<a ")));
        // Even so, less than the whole text is read again.
        QVERIFY2(parser.lastParsedLength() < text.size(),
                 qPrintable(QString::number(parser.lastParsedLength())));
    }
};

// Defines main, which creates the application object and runs every private slot of the test
// class; the moc include supplies the meta-object code that Q_OBJECT needs.
QTEST_MAIN(LlmResponseRendererTest)
#include "llm_response_renderer_test.moc"
