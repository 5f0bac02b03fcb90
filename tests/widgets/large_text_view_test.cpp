// The view of long file contents: line index, selection and copy, and no work for the same text.

#include "widgets/large_text_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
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
        const int lineHeight = int(std::ceil(QFontMetricsF(view.font()).lineSpacing()));
        const int y = 4 + lineHeight + lineHeight / 2; // the second line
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
