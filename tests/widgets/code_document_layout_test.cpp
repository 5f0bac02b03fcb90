/*
 * Tests a layout for code documents by comparing it with Qt's default layout on the same text and
 * width. Every block must get the same line count, every block must start at a multiple of one row
 * height, and the height measured before any line is laid out must equal rows times row. Other
 * tests check three further things. Measuring a long document lays out no block, and drawing lays
 * out only the blocks in the clip. Hit testing returns the position drawn under a point. Edits
 * leave the document measuring like a freshly built one.
 */
#include "widgets/markdown/code_document_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include <memory>

using namespace quillmere;

namespace {
QFont codeFont()
{
    // The size is set in pixels rather than points, so the row height and the character advance
    // stay the same on any screen resolution.
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(16);
    return f;
}

/// A code document as the answer view makes one, at `width` (negative: none).
std::unique_ptr<QTextDocument> codeDocument(const QString &code, qreal width, bool ownLayout = true)
{
    auto doc = std::make_unique<QTextDocument>();
    // Without this line the document keeps Qt's default layout, which the tests use as the
    // reference.
    if (ownLayout)
        doc->setDocumentLayout(new CodeDocumentLayout(doc.get()));
    doc->setUndoRedoEnabled(false);
    // With no margin, the first block starts at y = 0, so each block's top can be compared exactly
    // with rows * row.
    doc->setDocumentMargin(0);
    doc->setDefaultFont(codeFont());
    doc->setPlainText(code);
    doc->setTextWidth(width);
    return doc;
}

// A block that has never been laid out has zero lines in its QTextLayout, so this counts the
// blocks some layout pass has touched.
int laidOutBlocks(const QTextDocument &doc)
{
    int n = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        n += b.layout()->lineCount() > 0 ? 1 : 0;
    return n;
}

qreal advance()
{
    // This is the width of one character, so 40 * advance() is exactly forty x's wide.
    return QFontMetricsF(codeFont()).horizontalAdvance(QLatin1Char('x'));
}
} // namespace

class CodeDocumentLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    void measuredUnlaid_equalsLaidOut_andWrapsAsTheDocumentLayout_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qreal>("width");
        const QString dart =
            QStringLiteral("class Counter {\n  int value = 0; // how far\n  /* Adds one. */\n"
                           "  void increment() => value++;\n}\n");
        const QString words = QStringLiteral("final words = [") + QString(40, QLatin1Char('a'))
                              + QStringLiteral(", ") + QString(60, QLatin1Char('b'))
                              + QStringLiteral(", ") + QString(30, QLatin1Char('c'))
                              + QStringLiteral("];");
        QTest::addRow("short lines, wide") << dart.repeated(20) << 900.0;
        QTest::addRow("short lines, narrow") << dart.repeated(20) << 160.0;
        QTest::addRow("long line wraps") << words + QLatin1Char('\n') + dart << 300.0;
        QTest::addRow("no width") << words + QLatin1Char('\n') + dart << -1.0;
        // Forty x's fill the width exactly and stay on one row; the next row takes away one pixel
        // so the last x must wrap.
        QTest::addRow("fills the width exactly")
            << QString(40, QLatin1Char('x')) + QStringLiteral("\nend") << 40 * advance();
        QTest::addRow("one character too many")
            << QString(40, QLatin1Char('x')) + QStringLiteral("\nend") << 40 * advance() - 1;
        // Both layouts must agree on how 200 spaces that run past 160 px are broken into rows.
        QTest::addRow("spaces past the width")
            << QStringLiteral("x") + QString(200, QLatin1Char(' ')) + QStringLiteral("y\nz")
            << 160.0;
        QTest::addRow("accents, wide characters and emoji")
            << QStringLiteral("// é ü\nfinal s = '漢字漢字漢字';\nprint('🎉🎉');\n")
                   + QString(30, QChar(0x6F22))
            << 200.0;
        QTest::addRow("tabs") << QStringLiteral("\tx\n\t\t\ty\n") + QString(8, QLatin1Char('\t'))
                              << 160.0;
        QTest::addRow("empty lines") << QStringLiteral("\n\n\na\n\n") << 300.0;
        QTest::addRow("line separator in a line")
            << QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b\nc") << 300.0;
        // An empty document still has one block, so its measured height is still one row and above
        // zero.
        QTest::addRow("empty") << QString() << 300.0;
    }

    void measuredUnlaid_equalsLaidOut_andWrapsAsTheDocumentLayout()
    {
        QFETCH(QString, code);
        QFETCH(qreal, width);
        const auto doc = codeDocument(code, width);
        // The height is read before anything walks the lines, so it is the layout's own
        // measurement.
        const qreal measured = doc->size().height();
        QVERIFY(measured > 0);

        // Laying every line out moves nothing.
        const auto reference = codeDocument(code, width, false);
        // size() makes the default layout lay out every block, which fills in the reference line
        // counts.
        reference->size();
        QTextBlock ref = reference->begin();
        // Every line stands on rows of one height.
        const qreal row = doc->documentLayout()->blockBoundingRect(doc->begin()).height()
                          / doc->begin().layout()->lineCount();
        QVERIFY(row >= QFontMetrics(codeFont()).height());
        int rows = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ref = ref.next()) {
            const QRectF box = doc->documentLayout()->blockBoundingRect(b);
            QCOMPARE(b.layout()->lineCount(), ref.layout()->lineCount());
            // A block starts below all earlier rows; after blocks of 1 and 3 lines, the third
            // block's top is 4 * row.
            QCOMPARE(box.top(), rows * row);
            rows += b.layout()->lineCount();
        }
        // Walking every block through blockBoundingRect must not change the height measured
        // before.
        QCOMPARE(doc->size().height(), measured);
        QCOMPARE(measured, rows * row);
    }

    void longCode_measuredWithoutLayingOut_drawnWhereShown()
    {
        QString code;
        for (int i = 0; i < 5000; ++i)
            code += QStringLiteral("final value%1 = compute(%1); // line %1\n").arg(i);
        const auto doc = codeDocument(code, 700);
        // Setting the width and reading the size leaves every block unlaid.
        QCOMPARE(laidOutBlocks(*doc), 0);
        // The row height is found in whole pixels; the next check holds only if each of the 5000
        // lines fits on one row at 700 px.
        const int row = int(doc->size().height()) / doc->blockCount();
        QCOMPARE(int(doc->size().height()), doc->blockCount() * row);

        // Drawing a part lays out the lines in it, and only those.
        QImage image(700, 10 * row, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        // Moving the painter up 3000 rows and clipping to the next ten makes the image show blocks
        // 3000 to 3009.
        painter.translate(0, -3000 * row);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, 3000 * row, 700, 10 * row);
        context.palette.setColor(QPalette::Text, Qt::white);
        doc->documentLayout()->draw(&painter, context);
        painter.end();
        // The ten clipped rows plus at most two rows at the clip's edges may be laid out.
        QVERIFY(laidOutBlocks(*doc) <= 12);
        QVERIFY(doc->findBlockByNumber(3004).layout()->lineCount() > 0);
        QVERIFY(image != QImage(700, 10 * row, QImage::Format_ARGB32));

        // A new width measures again, still without laying out.
        doc->setTextWidth(300);
        QCOMPARE(laidOutBlocks(*doc), 0);
        // At 300 px the long lines wrap, so the height is now more than one row per block.
        QVERIFY(doc->size().height() > doc->blockCount() * row);
    }

    void hitTest_findsThePositionDrawnThere_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addRow("wide") << 900.0;
        QTest::addRow("wrapping") << 120.0;
    }

    void hitTest_findsThePositionDrawnThere()
    {
        QFETCH(qreal, width);
        const QString code = QStringLiteral("int a = 1;\n\nfinal longer = a + a + a + a;\nend");
        const auto doc = codeDocument(code, width);
        // characterCount() includes the document's final paragraph separator, which has no drawn
        // position, so the loop stops one short.
        for (int position = 0; position < doc->characterCount() - 1; ++position) {
            const QTextBlock block = doc->findBlock(position);
            const QRectF box = doc->documentLayout()->blockBoundingRect(block);
            const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
            // A point just after the character's left edge, in the middle of its row.
            const qreal x = line.cursorToX(position - block.position()) + 1;
            const qreal y = box.top() + line.y() + line.height() / 2;
            QCOMPARE(doc->documentLayout()->hitTest(QPointF(x, y), Qt::FuzzyHit), position);
        }
        // A point above and to the left of the text hits nothing when an exact hit is required.
        QCOMPARE(doc->documentLayout()->hitTest(QPointF(-5, -5), Qt::ExactHit), -1);
        // Below the text: the last line, at the point's x.
        const QTextBlock last = doc->lastBlock();
        QCOMPARE(doc->documentLayout()->hitTest(QPointF(1, 1e6), Qt::FuzzyHit), last.position());
        // With a far-right x, the hit is the end of the last block; length() counts the block
        // separator, hence the - 1.
        QCOMPARE(doc->documentLayout()->hitTest(QPointF(1e6, 1e6), Qt::FuzzyHit),
                 last.position() + last.length() - 1);
    }

    void edits_measureOnlyWhatChanged()
    {
        // Text that grows at its end, is cut back and changed in its middle measures as a
        // fresh document of the same text.
        const auto doc = codeDocument(QStringLiteral("a\nbb\nccc"), 120);
        QTextCursor cursor(doc.get());
        cursor.movePosition(QTextCursor::End);
        // This extends "ccc" to "cccc", then adds a 50-character line and the block "e".
        cursor.insertText(QStringLiteral("c\n") + QString(50, QLatin1Char('d'))
                          + QStringLiteral("\ne"));
        // The document is measured between edits, so the later edits have to update a document
        // that is already measured.
        doc->size();
        // Positions 2 to 4 select "bb" in "a\nbb\n..." ("a" is 0, the newline is 1), which is then
        // replaced by text spanning three blocks.
        cursor.setPosition(2);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("x\ny\n") + QString(30, QLatin1Char('z')));
        cursor.movePosition(QTextCursor::End);
        // The last three characters are "d\ne", so the final block disappears and the d-line
        // shrinks to 49 characters.
        cursor.setPosition(cursor.position() - 3, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        const auto fresh = codeDocument(doc->toPlainText(), 120);
        QCOMPARE(doc->blockCount(), fresh->blockCount());
        QCOMPARE(doc->size(), fresh->size());
        for (QTextBlock b = doc->begin(), f = fresh->begin(); b.isValid();
             b = b.next(), f = f.next())
            QCOMPARE(doc->documentLayout()->blockBoundingRect(b),
                     fresh->documentLayout()->blockBoundingRect(f));
    }
};

QTEST_MAIN(CodeDocumentLayoutTest)
#include "code_document_layout_test.moc"
