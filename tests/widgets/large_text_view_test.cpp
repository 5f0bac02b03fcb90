// The view of long file contents: line index, selection and copy, and no work for the same text.

#include "widgets/files/large_text_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBoundaryFinder>
#include <QtTest>

#include <cmath>

using namespace quillmere;
using namespace Qt::StringLiterals;

namespace {

/// The grapheme boundaries of `text`, from 0 to its length.
QList<qsizetype> graphemeBoundaries(const QString &text)
{
    // Starts the list with 0 and then appends each boundary the finder reports. toNextBoundary
    // returns -1 past the end, which stops the loop, and the last value kept is the text length.
    // For "ab😀" the result is {0, 1, 2, 4}, because the emoji takes two UTF-16 units.
    QList<qsizetype> out{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary())
        out << b;
    return out;
}

/// Where the gap before `index` of a one-line `text` is drawn: the shaped width of what comes
/// before it.
double drawnX(const LargeTextView &view, const QString &text, qsizetype index)
{
    // Gives no top margin; callers add the view's 4 px text inset themselves.
    return QFontMetricsF(view.font()).horizontalAdvance(text.left(index));
}

// True for a high surrogate not followed by a low one, or for a low surrogate with no high one
// before it; a valid pair is skipped as a whole by the extra ++i.
bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return true;
            ++i;
        } else if (text.at(i).isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

/// Shows `view` without a frame at `width` by `height`, holding `text`.
bool showFrameless(LargeTextView &view, int width, int height, const QString &text)
{
    // With no frame, viewport coordinates match the widget's, and callers place text 4 px inside
    // the viewport.
    view.setFrameShape(QFrame::NoFrame);
    view.resize(width, height);
    view.show();
    // The text is set only after the window is exposed; returning false lets the caller's QVERIFY
    // fail the test.
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    view.setPlainText(text);
    return true;
}

void drag(LargeTextView &view, QPoint from, QPoint to)
{
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    // The move is sent as a real mouse event with the left button held, so the view treats it as a
    // drag and not as a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view.viewport()->mapToGlobal(QPointF(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
}

} // namespace

class LargeTextViewTest : public QObject
{
    Q_OBJECT
private slots:
    void setPlainText_indexesLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        // A line count is the number of line feeds plus one: an empty text has 1 line, and
        // "a\nbb\n" has 3 because of its empty last line.
        QTest::addRow("empty") << QString() << 1;
        QTest::addRow("one line") << u"abc"_s << 1;
        QTest::addRow("trailing line feed") << u"a\nbb\n"_s << 3;
        QTest::addRow("blank lines") << u"\n\n"_s << 3;
    }
    void setPlainText_indexesLines()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        LargeTextView view;
        view.setPlainText(text);
        QCOMPARE(view.lineCount(), lines);
        QCOMPARE(view.toPlainText(), text);
        // The view is read-only whatever text it holds.
        QVERIFY(view.isReadOnly());
    }

    void setPlainText_sameDataAgain_changesNothing()
    {
        LargeTextView view;
        QSignalSpy changed(&view, &LargeTextView::textChanged);
        const QString text = u"x\ny"_s;
        view.setPlainText(text);
        // Setting equal text again emits no textChanged signal.
        view.setPlainText(text);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(view.toPlainText().constData(), text.constData()); // shared, not copied
        // A null string after real text counts as a change.
        view.setPlainText(QString());
        QCOMPARE(changed.size(), 2);
    }

    void selection_dragAndSelectAll_copy()
    {
        LargeTextView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setPlainText(u"first\nsecond line\nthird"_s);
        // For example, with a pitch of 24 px this gives y = 40, inside the second line's band from
        // 28 to 52.
        const int y = int(4 + view.linePitch() * 1.5); // the second line
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(2, y));
        // x = 390 lies past the end of "second line", so the drag selects up to the end of that
        // line and not its line feed.
        QMouseEvent move(QEvent::MouseMove, QPointF(390, y),
                         view.viewport()->mapToGlobal(QPointF(390, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
        QCOMPARE(view.selectedText(), u"second line"_s);
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"second line"_s);
        // Ctrl+A selects everything, and the next Ctrl+C copies all three lines with their line
        // feeds.
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"first\nsecond line\nthird"_s);
    }

    void linePitch_isOneAndAHalfLineHeights()
    {
        LargeTextView view;
        // The font's line spacing is rounded up before the 1.5 factor: a spacing of 15.2 becomes
        // 16, giving a pitch of 24.
        const qreal lineHeight = std::ceil(QFontMetricsF(view.font()).lineSpacing());
        QCOMPARE(view.linePitch(), 1.5 * lineHeight);
        view.setFrameShape(QFrame::NoFrame);
        view.setPlainText(u"a\nb\nc"_s);
        // Height is ceil(lines × pitch) plus 8, the 4 px inset at both top and bottom;
        // heightForLines uses the same formula.
        QCOMPARE(view.contentHeight(), int(std::ceil(3 * view.linePitch())) + 8);
        QCOMPARE(view.heightForLines(20), int(std::ceil(20 * view.linePitch())) + 8);
    }

    // Points map to characters by the 1.5 line pitch; each line's rectangle is one pitch high.
    void hitTesting_followsLinePitch_data()
    {
        QTest::addColumn<double>("linesDown"); // from the top of the text, in line pitches
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("index"); // -1: no character there
        // x sits a quarter of an M width into the given column. In "abc\ndef\nghi", the second
        // line's column 2 is 'f' at index 6 and the third line's column 1 is 'h' at index 9.
        QTest::addRow("first line, top") << 0.05 << 0 << 0;
        QTest::addRow("first line, bottom") << 0.95 << 1 << 1;
        QTest::addRow("second line, top") << 1.05 << 2 << 6;
        QTest::addRow("second line, middle") << 1.5 << 0 << 4;
        QTest::addRow("third line, bottom") << 2.95 << 1 << 9;
        // 3.5 pitches lies below all three lines, so no character is found.
        QTest::addRow("below the text") << 3.5 << 0 << -1;
    }
    void hitTesting_followsLinePitch()
    {
        QFETCH(double, linesDown);
        QFETCH(int, column);
        QFETCH(int, index);
        LargeTextView view;
        QVERIFY(showFrameless(view, 300, 300, u"abc\ndef\nghi"_s));
        const QFontMetricsF fm(view.font());
        const QPoint at(int(4 + (column + 0.25) * fm.horizontalAdvance(u'M')),
                        int(4 + linesDown * view.linePitch()));
        QCOMPARE(view.indexAtPoint(at), qsizetype(index));
        if (index >= 0) {
            const QRectF r = view.characterRect(index);
            QCOMPARE(r.height(), view.linePitch());
            QVERIFY(r.contains(at));
            // A character's rectangle starts at the top of its line's band, 4 + floor(linesDown) ×
            // pitch.
            QCOMPARE(r.top(), 4 + std::floor(linesDown) * view.linePitch());
            // The accessibility layer sees the same rectangles and offsets.
            auto *text = QAccessible::queryAccessibleInterface(&view)->textInterface();
            // The accessibility layer works in global coordinates, so the point is mapped before
            // comparing.
            QCOMPARE(text->offsetAtPoint(view.viewport()->mapToGlobal(at)), index);
            QVERIFY(text->characterRect(index).contains(view.viewport()->mapToGlobal(at)));
        }
    }

    void scrolling_byLines_keepsLastLineReachable()
    {
        LargeTextView view;
        view.setFrameShape(QFrame::NoFrame);
        QStringList lines;
        for (int i = 0; i < 50; ++i)
            lines << QString::number(i);
        view.setPlainText(lines.join(u'\n'));
        // The viewport is exactly ten lines high, so the vertical scroll bar counts in lines: its
        // page step is 10 and its maximum is 50 − 10 = 40.
        view.resize(300, view.heightForLines(10));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.verticalScrollBar()->pageStep(), 10);
        QCOMPARE(view.verticalScrollBar()->maximum(), 40);
        auto *text = QAccessible::queryAccessibleInterface(&view)->textInterface();
        text->scrollToSubstring(int(view.toPlainText().indexOf(u"45"_s)), 0);
        QVERIFY(view.verticalScrollBar()->value() >= 36);
        // The last line sits fully inside the view.
        view.verticalScrollBar()->setValue(40);
        // The rectangle at text.size() is the end position after the last character; it must end
        // above the bottom 4 px inset, with 0.5 px of tolerance.
        const QRectF last = view.characterRect(view.toPlainText().size());
        QVERIFY(last.bottom() <= view.viewport()->height() - 4 + 0.5);
    }

    // The end of a very long line, and of a line indented by many tabs, can be scrolled to, is
    // drawn there, and can be selected with the mouse.
    void longLine_lastCharacter_scrollsIntoViewAndSelects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("5,000 columns") << QString(5000, u'x') + u'Z';
        QTest::addRow("deeply tab-indented") << u"head\n"_s + QString(3000, u'\t') + u"end"_s;
        QTest::addRow("tabs between words") << u"a\t"_s.repeated(2500) + u'Z';
        QTest::addRow("after wide glyphs") << u"漢字"_s.repeated(3000) + u'Z';
        QTest::addRow("after a line separator") << u"abc\u2028"_s + QString(3000, u'y') + u'Z';
    }
    void longLine_lastCharacter_scrollsIntoViewAndSelects()
    {
        QFETCH(QString, text);
        LargeTextView view;
        QVERIFY(showFrameless(view, 500, 200, text));
        const qsizetype last = text.size() - 1;
        // Scrolls to the bottom so the long line is in view, which matters for the row where it is
        // the second line.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        // Drawn once, the line's glyphs are measured; the range follows right after.
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        // Once the glyphs have been measured, the horizontal maximum reaches the end of the line.
        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
        QRectF r = view.characterRect(last);
        const QRect room = view.viewport()->rect();
        // The last character has to lie fully inside the viewport after scrolling to the far
        // right.
        QVERIFY2(r.left() >= 0 && r.right() <= room.right() + 1,
                 qPrintable(u"%1..%2 in %3"_s.arg(r.left()).arg(r.right()).arg(room.width())));
        // Its glyph is drawn there.
        const QImage image = view.viewport()->grab().toImage();
        // The grab may be at a higher device pixel ratio, so the loops below scale logical
        // coordinates into image pixels; the background is sampled at the right edge of the
        // character's row.
        const QColor background = image.pixelColor(room.right() - 1, int(r.top()) + 1);
        bool inked = false;
        for (int y = int(r.top()); y < int(r.bottom()) && !inked; ++y)
            for (int x = int(r.left()); x < int(r.right()) && !inked; ++x)
                inked = image.pixelColor(x * image.width() / room.width(),
                                         y * image.height() / room.height())
                        != background;
        QVERIFY(inked);
        // And selected by a drag across it.
        drag(view, QPoint(int(r.left()) + 1, int(r.center().y())),
             QPoint(room.right() - 1, int(r.center().y())));
        QCOMPARE(view.selectedText(), text.right(1));
        // The accessibility layer reaches it the same way.
        view.horizontalScrollBar()->setValue(0);
        QAccessible::queryAccessibleInterface(&view)->textInterface()->scrollToSubstring(
            int(last), int(last + 1));
        r = view.characterRect(last);
        QVERIFY(r.left() >= 0 && r.right() <= room.right() + 1);
    }

    // A separator inside a line takes room and is drawn as a mark, so the words on either side
    // stay apart; copying gives the separator back.
    void separatorInLine_drawnAsVisibleMark_data()
    {
        QTest::addColumn<QChar>("separator");
        QTest::addRow("line separator") << QChar(QChar::LineSeparator);
        QTest::addRow("paragraph separator") << QChar(QChar::ParagraphSeparator);
    }
    void separatorInLine_drawnAsVisibleMark()
    {
        QFETCH(QChar, separator);
        const QString text = u"before"_s + separator + u"after"_s;
        LargeTextView view;
        QVERIFY(showFrameless(view, 400, 100, text));
        // Index 6 is the separator, since "before" takes indexes 0 to 5.
        const QRectF mark = view.characterRect(6);
        const double charWidth = QFontMetricsF(view.font()).horizontalAdvance(u'x');
        QVERIFY2(mark.width() >= charWidth / 2, qPrintable(QString::number(mark.width())));
        // The 'e' at index 5 and the 'a' at index 7 must be at least half an 'x' width apart.
        QVERIFY(view.characterRect(7).left() >= view.characterRect(5).right() + charWidth / 2);
        const QImage image = view.viewport()->grab().toImage();
        const QRect room = view.viewport()->rect();
        const QColor background = image.pixelColor(room.right() - 1, int(mark.top()) + 1);
        int inked = 0;
        for (int y = int(mark.top()); y < int(mark.bottom()); ++y)
            for (int x = int(mark.left()) + 1; x < int(mark.right()); ++x)
                inked += image.pixelColor(x * image.width() / room.width(),
                                          y * image.height() / room.height())
                         != background;
        // More than three pixels inside the mark must differ from the background.
        QVERIFY2(inked > 3, qPrintable(QString::number(inked)));
        // Selecting everything gives the separator back unchanged in the selected text.
        view.selectAll();
        QCOMPARE(view.selectedText(), text);
    }

    // A drag over wide glyphs, emoji and combining marks selects whole graphemes under the
    // pointer, highlights exactly them and copies exactly their text.
    void selection_overWideGlyphs_copiesWhatIsHighlighted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from"); // grapheme where the drag starts (a quarter in)
        QTest::addColumn<int>("to"); // grapheme where it ends (three quarters in)
        QTest::addRow("CJK") << u"漢字とかなの混ざった行 abc"_s << 2 << 7;
        QTest::addRow("emoji") << u"ab😀😁😂 x 🤖y"_s << 2 << 6;
        QTest::addRow("combining marks") << u"ne\u0301e\u0301 cafe\u0301 x"_s << 1 << 8;
        QTest::addRow("mixed") << u"a漢😀e\u0301字🤖b"_s << 1 << 5;
        QTest::addRow("joined emoji") << u"x👩\u200d💻y👍🏽z"_s << 1 << 3;
    }
    void selection_overWideGlyphs_copiesWhatIsHighlighted()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        LargeTextView view;
        QVERIFY(showFrameless(view, 600, 120, text));
        // Grapheme i spans the UTF-16 range from g[i] to g[i + 1].
        const QList<qsizetype> g = graphemeBoundaries(text);
        const auto xAt = [&](int grapheme, double part) {
            const double a = drawnX(view, text, g[grapheme]);
            const double b = drawnX(view, text, g[grapheme + 1]);
            // Viewport x: the 4 px inset, plus a fraction `part` of the grapheme's drawn width.
            return int(std::round(4 + a + part * (b - a)));
        };
        const int y = int(4 + view.linePitch() / 2);
        drag(view, QPoint(xAt(from, 0.25), y), QPoint(xAt(to, 0.75), y));
        // From the start of grapheme `from` to the end of grapheme `to`: both end graphemes are
        // selected whole, though the drag covers only part of each.
        const QString expected = text.mid(g[from], g[to + 1] - g[from]);
        QCOMPARE(view.selectedText(), expected);
        view.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        // The highlight spans exactly those glyphs (its top edge holds no glyph ink).
        const QImage image = view.viewport()->grab().toImage();
        const QColor highlight = view.palette().color(QPalette::Highlight);
        // Samples the row at logical y = 5, just inside the highlight's top edge, scaled to image
        // pixels.
        const int row = int(4 + 1) * image.height() / view.viewport()->height();
        int left = -1, right = -1;
        // The leftmost and rightmost pixels that exactly match the highlight colour give its
        // edges.
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, row) == highlight) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        const double scale = double(image.width()) / view.viewport()->width();
        QVERIFY(left >= 0);
        // Both edges must be within 1.5 logical pixels of where those graphemes are drawn.
        QVERIFY(qAbs(left / scale - (4 + drawnX(view, text, g[from]))) <= 1.5);
        QVERIFY(qAbs((right + 1) / scale - (4 + drawnX(view, text, g[to + 1]))) <= 1.5);
    }

    // Wherever a drag starts inside an emoji, the selection holds whole code points: the
    // clipboard never gets half a surrogate pair (which a platform writes as "?").
    void drag_startingInsideEmoji_keepsSurrogatePairsWhole_data()
    {
        QTest::addColumn<double>("part"); // how far into the emoji the drag starts
        for (double part : {0.1, 0.4, 0.5, 0.6, 0.9})
            QTest::addRow("%d%% in", int(part * 100)) << part;
    }
    void drag_startingInsideEmoji_keepsSurrogatePairsWhole()
    {
        QFETCH(double, part);
        // Each emoji takes two UTF-16 units: the first sits at indexes 2 and 3, the second at 4
        // and 5.
        const QString text = u"ab😀😀cd"_s;
        LargeTextView view;
        QVERIFY(showFrameless(view, 400, 100, text));
        const double a = drawnX(view, text, 2);
        const double b = drawnX(view, text, 4);
        const int y = int(4 + view.linePitch() / 2);
        // The drag starts at fraction `part` of the first emoji's drawn width and runs past the
        // end of the line.
        drag(view, QPoint(int(4 + a + part * (b - a)), y), QPoint(390, y));
        view.copy();
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(!hasLoneSurrogate(copied) && !copied.contains(u'?'), qPrintable(copied));
        // The selection may start before or after the first emoji, at index 2 or 4, but never at
        // 3, inside the pair.
        QVERIFY2(copied == text.mid(2) || copied == text.mid(4), qPrintable(copied));
        // A selection set from outside is widened to whole code points too.
        view.select(3, 5);
        QCOMPARE(view.selectedText(), u"😀😀"_s);
        view.select(5, 3);
        QCOMPARE(view.selectedText(), u"😀😀"_s);
    }

    // Right-to-left text is drawn by its own order; a drag over the whole line still selects
    // exactly the line.
    void selection_rightToLeftLine_copiesTheLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addRow("Hebrew") << u"שלום עולם"_s;
        QTest::addRow("Arabic") << u"مرحبا بالعالم"_s;
        QTest::addRow("mixed") << u"abc שלום 123 def"_s;
    }
    void selection_rightToLeftLine_copiesTheLine()
    {
        QFETCH(QString, line);
        LargeTextView view;
        // A second line follows so the drag has to stop at the end of the first line.
        QVERIFY(showFrameless(view, 400, 100, line + u"\nnext"_s));
        const int y = int(4 + view.linePitch() / 2);
        // Drags from x = 1 to 395, across the whole first line regardless of the order its glyphs
        // are drawn in.
        drag(view, QPoint(1, y), QPoint(395, y));
        QCOMPARE(view.selectedText(), line);
        const QImage image = view.viewport()->grab().toImage();
        // A pixel near the left end of the first line, at a fortieth of the width and 5% of the
        // height, must be highlighted.
        QVERIFY(image.pixelColor(image.width() / 40, int(5 * image.height() / 100.0))
                == view.palette().color(QPalette::Highlight));
        view.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), line);
    }

    void accessibility_exposesTextAndSelection()
    {
        LargeTextView view;
        view.setAccessibleName(u"File Contents"_s);
        view.setPlainText(u"abc\ndef"_s);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), u"File Contents"_s);
        QVERIFY(iface->state().readOnly);
        auto *text = iface->textInterface();
        QVERIFY(text);
        // The count of 7 includes the line feed between the two lines.
        QCOMPARE(text->characterCount(), 7);
        QCOMPARE(text->text(0, 7), u"abc\ndef"_s);
        // Sets selection 0 to the offsets 4 to 7, which selects "def".
        text->setSelection(0, 4, 7);
        QCOMPARE(view.selectedText(), u"def"_s);
        QCOMPARE(text->selectionCount(), 1);
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the test class is defined in this
// .cpp file.
QTEST_MAIN(LargeTextViewTest)
#include "large_text_view_test.moc"
