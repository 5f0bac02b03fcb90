// The view of long file contents: line index, selection and copy, and no work for the same text.

#include "widgets/large_text_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace quillmere;
using namespace Qt::StringLiterals;

class LargeTextViewTest : public QObject
{
    Q_OBJECT
private slots:
    void setPlainText_indexesLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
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
        QVERIFY(view.isReadOnly());
    }

    void setPlainText_sameDataAgain_changesNothing()
    {
        LargeTextView view;
        QSignalSpy changed(&view, &LargeTextView::textChanged);
        const QString text = u"x\ny"_s;
        view.setPlainText(text);
        view.setPlainText(text);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(view.toPlainText().constData(), text.constData()); // shared, not copied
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
        const int y = int(4 + view.linePitch() * 1.5); // the second line
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(2, y));
        QMouseEvent move(QEvent::MouseMove, QPointF(390, y),
                         view.viewport()->mapToGlobal(QPointF(390, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
        QCOMPARE(view.selectedText(), u"second line"_s);
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"second line"_s);
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"first\nsecond line\nthird"_s);
    }

    void linePitch_isOneAndAHalfLineHeights()
    {
        LargeTextView view;
        const qreal lineHeight = std::ceil(QFontMetricsF(view.font()).lineSpacing());
        QCOMPARE(view.linePitch(), 1.5 * lineHeight);
        view.setFrameShape(QFrame::NoFrame);
        view.setPlainText(u"a\nb\nc"_s);
        QCOMPARE(view.contentHeight(), int(std::ceil(3 * view.linePitch())) + 8);
        QCOMPARE(view.heightForLines(20), int(std::ceil(20 * view.linePitch())) + 8);
    }

    // Points map to characters by the 1.5 line pitch; each line's rectangle is one pitch high.
    void hitTesting_followsLinePitch_data()
    {
        QTest::addColumn<double>("linesDown"); // from the top of the text, in line pitches
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("index"); // -1: no character there
        QTest::addRow("first line, top") << 0.05 << 0 << 0;
        QTest::addRow("first line, bottom") << 0.95 << 1 << 1;
        QTest::addRow("second line, top") << 1.05 << 2 << 6;
        QTest::addRow("second line, middle") << 1.5 << 0 << 4;
        QTest::addRow("third line, bottom") << 2.95 << 1 << 9;
        QTest::addRow("below the text") << 3.5 << 0 << -1;
    }
    void hitTesting_followsLinePitch()
    {
        QFETCH(double, linesDown);
        QFETCH(int, column);
        QFETCH(int, index);
        LargeTextView view;
        view.setFrameShape(QFrame::NoFrame);
        view.resize(300, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setPlainText(u"abc\ndef\nghi"_s);
        const QFontMetricsF fm(view.font());
        const QPoint at(int(4 + (column + 0.25) * fm.horizontalAdvance(u'M')),
                        int(4 + linesDown * view.linePitch()));
        QCOMPARE(view.indexAtPoint(at), qsizetype(index));
        if (index >= 0) {
            const QRectF r = view.characterRect(index);
            QCOMPARE(r.height(), view.linePitch());
            QVERIFY(r.contains(at));
            QCOMPARE(r.top(), 4 + std::floor(linesDown) * view.linePitch());
            // The accessibility layer sees the same rectangles and offsets.
            auto *text = QAccessible::queryAccessibleInterface(&view)->textInterface();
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
        const QRectF last = view.characterRect(view.toPlainText().size());
        QVERIFY(last.bottom() <= view.viewport()->height() - 4 + 0.5);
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
        QCOMPARE(text->characterCount(), 7);
        QCOMPARE(text->text(0, 7), u"abc\ndef"_s);
        text->setSelection(0, 4, 7);
        QCOMPARE(view.selectedText(), u"def"_s);
        QCOMPARE(text->selectionCount(), 1);
    }
};

QTEST_MAIN(LargeTextViewTest)
#include "large_text_view_test.moc"
