// The plain-text field with line height 1.5: every block keeps the line height however the text
// arrives, pastes and copies are plain text, and undo treats a paste as one step.

#include "widgets/kit/plain_text_box.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using namespace quillmere;
using namespace Qt::StringLiterals;

namespace {
// Returns false at the first block whose format is not proportional 150. An empty document still
// has one block, so the "empty" case is checked too.
bool everyBlockHasLineHeight(const PlainTextBox &box)
{
    for (QTextBlock b = box.document()->firstBlock(); b.isValid(); b = b.next()) {
        const QTextBlockFormat f = b.blockFormat();
        if (f.lineHeightType() != QTextBlockFormat::ProportionalHeight || f.lineHeight() != 150)
            return false;
    }
    return true;
}
} // namespace

class PlainTextBoxTest : public QObject
{
    Q_OBJECT
private slots:
    void lineHeight_keptForEveryWayTextArrives_data()
    {
        QTest::addColumn<QString>("how");
        // Each name picks a branch of the test below; "empty" matches none and leaves the box as
        // constructed.
        for (const char *how : {"empty", "typed", "set", "set, cleared, typed", "pasted",
                                "pasted rich text", "undone", "inserted by a cursor"})
            QTest::addRow("%s", how) << QString::fromUtf8(how);
    }
    void lineHeight_keptForEveryWayTextArrives()
    {
        QFETCH(QString, how);
        PlainTextBox box;
        box.resize(300, 300);
        // Showing the box and waiting for exposure lets key events reach it and gives the document
        // a real layout for the pitch check.
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setFocus();
        if (how == u"typed") {
            QTest::keyClicks(&box, u"one"_s);
            QTest::keyClick(&box, Qt::Key_Return);
            QTest::keyClicks(&box, u"two"_s);
        } else if (how == u"set") {
            box.setPlainText(u"one\ntwo\nthree"_s);
        } else if (how == u"set, cleared, typed") {
            box.setPlainText(u"one\ntwo"_s);
            box.clear();
            QTest::keyClicks(&box, u"x"_s);
            QTest::keyClick(&box, Qt::Key_Return);
            QTest::keyClicks(&box, u"y"_s);
        } else if (how == u"pasted") {
            QGuiApplication::clipboard()->setText(u"one\ntwo\nthree"_s);
            QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(box.toPlainText(), u"one\ntwo\nthree"_s);
        } else if (how == u"pasted rich text") {
            // The clipboard takes ownership of this QMimeData through `setMimeData`. The HTML
            // carries a 100% line height, bold and a heading, and the paste must drop all of them.
            auto *data = new QMimeData;
            data->setHtml(u"<p style=\"line-height:100%\"><b>one</b></p><h1>two</h1>"_s);
            data->setText(u"one\ntwo"_s);
            QGuiApplication::clipboard()->setMimeData(data);
            QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(box.toPlainText(), u"one\ntwo"_s);
            // Normal weight in the first block shows that the bold from the HTML was not carried
            // over.
            QCOMPARE(box.document()->firstBlock().charFormat().fontWeight(), int(QFont::Normal));
        } else if (how == u"undone") {
            QTest::keyClicks(&box, u"one"_s);
            QGuiApplication::clipboard()->setText(u"\ntwo\nthree"_s);
            QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier); // the paste, in one step
            QCOMPARE(box.toPlainText(), u"one"_s);
            QTest::keyClick(&box, Qt::Key_Return);
            QTest::keyClicks(&box, u"four"_s);
        } else if (how == u"inserted by a cursor") {
            // Editing through a raw QTextCursor bypasses the widget's typing and paste paths.
            // `insertBlock` with an empty format adds a block that carries no line height of its
            // own.
            QTextCursor cursor(box.document());
            cursor.insertText(u"one\ntwo"_s);
            cursor.insertBlock(QTextBlockFormat());
            cursor.insertText(u"three"_s);
        }
        QVERIFY(everyBlockHasLineHeight(box));
        // The pitch can only be measured with at least two blocks. It is the distance between the
        // tops of the first two blocks and must match `linePitch` within half a pixel.
        if (box.document()->blockCount() > 1) {
            auto *layout = box.document()->documentLayout();
            const QTextBlock first = box.document()->firstBlock();
            const qreal pitch = layout->blockBoundingRect(first.next()).top()
                                - layout->blockBoundingRect(first).top();
            QVERIFY2(qAbs(pitch - box.linePitch()) <= 0.5,
                     qPrintable(u"%1 vs %2"_s.arg(pitch).arg(box.linePitch())));
        }
        // The content height must equal what `heightForLines` gives for the number of blocks.
        QCOMPARE(box.contentHeight(), box.heightForLines(box.document()->blockCount()));
    }

    void copy_isPlainText()
    {
        PlainTextBox box;
        box.setPlainText(u"one\ntwo"_s);
        box.selectAll();
        box.copy();
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->text(), u"one\ntwo"_s);
        // A copy must carry no HTML alongside the plain text.
        QVERIFY(!data->hasHtml());
    }

    void linePitch_isOneAndAHalfNaturalLines()
    {
        PlainTextBox box;
        QTextDocument plain;
        plain.setDefaultFont(box.font());
        plain.setPlainText(u"a\nb"_s);
        (void)plain.size(); // lays the document out
        auto *layout = plain.documentLayout();
        // The natural pitch is the top-to-top distance of two blocks in a plain document with the
        // box's font. The box's pitch must be 1.5 times that, within one pixel.
        const qreal natural = layout->blockBoundingRect(plain.lastBlock()).top()
                              - layout->blockBoundingRect(plain.firstBlock()).top();
        QVERIFY2(qAbs(box.linePitch() - 1.5 * natural) <= 1.0,
                 qPrintable(u"%1 vs 1.5 x %2"_s.arg(box.linePitch()).arg(natural)));
    }
};

QTEST_MAIN(PlainTextBoxTest)
#include "plain_text_box_test.moc"
