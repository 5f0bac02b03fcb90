/*
 * Tests the block parser for Markdown against costly and randomly built inputs. The helpers
 * `grown`, `answerPart` and `generatedAnswer` build the inputs: `grown` repeats one unit up to a
 * fixed length, and the other two join random fragments such as headings, lists, fences, HTML
 * blocks, tables, quotes and reference definitions. One test checks that parsing stays within
 * bounds. It limits the largest piece handed to one parse, the length read and the size of the
 * output, both for a single call and for a stream grown in 64-character steps. Another test feeds
 * random-length prefixes to one long-lived parser and compares its blocks with a fresh
 * `parseMarkdownBlocks` of the same prefix. The last two tests pin the blocks produced for an HTML
 * block that holds fence lines and for a long fenced block.
 */
#include "widgets/markdown/markdown_blocks.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>

using namespace quillmere;

namespace {
/// Repeats what `unit` makes for 0, 1, 2... until the text is `size` characters long.
QString grown(int size, const std::function<QString(int)> &unit, QString text = QString())
{
    // The loop stops as soon as the text reaches `size`, so the last unit may overshoot and
    // `left(size)` trims it. For example, with size 10 and the 4-character unit "[x] ", three
    // units give 12 characters, which are cut back to 10. If the starting text is already long
    // enough, no unit is added and the text is only trimmed.
    for (int i = 0; text.size() < size; ++i)
        text += unit(i);
    return text.left(size);
}

/// What the blocks hold: rich text and code.
qsizetype blockBytes(const QList<MarkdownBlock> &blocks)
{
    // Counts QChar units of rendered html plus code text, used as the measure of output size that
    // is bounded against input length.
    qsizetype bytes = 0;
    for (const MarkdownBlock &b : blocks)
        bytes += b.html.size() + b.code.size();
    return bytes;
}

/// One piece of a generated answer.
QString answerPart(QRandomGenerator &random)
{
    // `bounded(n)` yields a value in [0, n), so the index is always in range for a non-empty list.
    const auto pick = [&](const QStringList &from) {
        return from[static_cast<int>(random.bounded(static_cast<quint32>(from.size())))];
    };
    // Values 0 to 13 are possible; 13 falls to the default and gives an empty part, so some parts
    // add nothing.
    switch (random.bounded(14)) {
    case 0:
        return pick({QStringLiteral("# Title\n"), QStringLiteral("## Steps\n"),
                     QStringLiteral("Setext\n===\n")});
    case 1:
        return QStringLiteral("Some text with `code`, **bold** and a [link][r].\nGoes on here.\n");
    case 2:
        return pick({QStringLiteral("- one\n- two\n  more of two\n"),
                     QStringLiteral("1. a\n2. b\n\n3. c\n"), QStringLiteral("- [ ] task\n")});
    case 3:
        // A closed fence whose body holds a blank line and a '#' line; both must stay code rather
        // than end the block or become a heading.
        return QStringLiteral("```dart\nfinal a = 1;\n\n# not a heading\n```\n");
    case 4:
        // Fences opened inside list items, some never closed, so the fence has to end together
        // with its item.
        return pick({QStringLiteral("- item\n\n  ```\n  code\n\n"),
                     QStringLiteral("- item\n  ```sh\n  make\n  ```\n"),
                     QStringLiteral("10. x\n   ```\n   y\n")});
    case 5:
        // HTML blocks and an HTML comment holding fence or heading lines, some of them spread over
        // blank lines.
        return pick(
            {QStringLiteral("<div>\n```\n\n"), QStringLiteral("<!-- note\n\n# inside\n-->\n"),
             QStringLiteral("<b>bold</b> words\n```\nz\n```\n"), QStringLiteral("<span>\n```\n")});
    case 6:
        return QStringLiteral("| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 | 4 |\n");
    case 7:
        return pick(
            {QStringLiteral("> quoted\n> ```\n> \n> # in code\n"), QStringLiteral("> a\nlazy\n")});
    case 8:
        return pick({QStringLiteral("[r]: https://example.com/a\n"), QStringLiteral("[R]: /b\n"),
                     QStringLiteral("Use [r] and [other].\n")});
    case 9:
        // A bare fence opener, which can turn everything after it into code.
        return QStringLiteral("```\n");
    case 10:
        return QStringLiteral("    indented code\n");
    case 11:
        return QStringLiteral("---\n");
    case 12: {
        // Long enough for the cuts that bound a block's cost.
        const int n = 200 + static_cast<int>(random.bounded(400));
        const QString unit =
            pick({QStringLiteral("- item %1 of a long list\n"), QStringLiteral("| %1 | cell |\n"),
                  QStringLiteral("> quote line %1\n"),
                  QStringLiteral("Sentence %1 of a long paragraph. ")});
        QString s;
        // A table unit first gets a header row and a delimiter row so that the cell lines form one
        // table.
        if (unit.startsWith(QLatin1Char('|')))
            s = QStringLiteral("| n | c |\n|---|---|\n");
        for (int i = 0; i < n; ++i)
            s += unit.arg(i);
        return s + QLatin1Char('\n');
    }
    default:
        return QString();
    }
}

QString generatedAnswer(QRandomGenerator &random)
{
    QString text;
    // Between 3 and 12 parts. After each part, an extra line feed is added two times in three, so
    // parts sometimes run straight into each other.
    const int parts = 3 + static_cast<int>(random.bounded(10));
    for (int i = 0; i < parts; ++i) {
        text += answerPart(random);
        if (random.bounded(3) != 0)
            text += QLatin1Char('\n');
    }
    return text;
}
} // namespace

class MarkdownBlocksTest : public QObject
{
    Q_OBJECT
private slots:
    void costlyShapes_workBoundedOnceAndStreamed_data()
    {
        QTest::addColumn<QString>("text");
        // Every row is 40 * 1024 = 40960 characters, longer than the 24 KiB piece bound checked
        // below.
        const int size = 40 * 1024;
        // One definition whose destination is 2000 'a's, followed by uses of "[x] " up to the
        // size. Expanded, each use would carry the long destination, so this row checks that block
        // size follows the text and not the expansion.
        QTest::addRow("reference used many times") << grown(
            size, [](int) -> QString { return QStringLiteral("[x] "); },
            QStringLiteral("[x]: <") + QString(2000, QLatin1Char('a')) + QStringLiteral(">\n\n"));
        // 20480 '[' characters, one 'a', then 20480 ']' characters, which gives deep bracket
        // nesting and no valid reference.
        QTest::addRow("nested invalid references") << QString(size / 2, QLatin1Char('['))
                                                          + QStringLiteral("a")
                                                          + QString(size / 2, QLatin1Char(']'));
        QTest::addRow("broken permissive autolinks")
            << grown(size, [](int) -> QString { return QStringLiteral("www._a.b_ "); });
        QTest::addRow("broken links")
            << grown(size, [](int) -> QString { return QStringLiteral("[a](b "); });
        QTest::addRow("emphasis openers")
            << grown(size, [](int) -> QString { return QStringLiteral("***a "); });
        // Runs of 1 to 300 backticks that grow and repeat, separated by 'e', so openers seldom
        // find a closer of the same length.
        QTest::addRow("backticks") << grown(size, [](int i) -> QString {
            return QStringLiteral("e") + QString(i % 300 + 1, u'`');
        });
        QTest::addRow("long tight list") << grown(
            size, [](int i) -> QString { return QStringLiteral("- item %1 with words\n").arg(i); });
        QTest::addRow("long table") << grown(
            size, [](int i) -> QString { return QStringLiteral("| %1 | two | `3` |\n").arg(i); },
            QStringLiteral("| n | b | c |\n|---|---|---|\n"));
        QTest::addRow("long quote") << grown(
            size, [](int i) -> QString { return QStringLiteral("> quoted line %1\n").arg(i); });
        // The fence is never closed, so the whole 40 KiB ends up in one code block.
        QTest::addRow("long code block") << grown(
            size, [](int i) -> QString { return QStringLiteral("final v%1 = [a, *b];\n").arg(i); },
            QStringLiteral("```dart\n"));
        QTest::addRow("paragraph without blank lines") << grown(size, [](int i) -> QString {
            return QStringLiteral("Line %1 of the paragraph.\n").arg(i);
        });
        QTest::addRow("one long line")
            << grown(size, [](int i) -> QString { return QStringLiteral("word%1 ").arg(i % 10); });
    }
    void costlyShapes_workBoundedOnceAndStreamed()
    {
        QFETCH(QString, text);
        // Whatever the shape, no one parse is handed more than a bounded piece, and what the
        // blocks hold is bounded by the text, not by what references expand to.
        constexpr qsizetype kPieceBound = 24 * 1024;
        MarkdownBlockParser once;
        const QList<MarkdownBlock> whole = once.parse(text);
        QVERIFY2(once.largestPiece() <= kPieceBound,
                 qPrintable(QString::number(once.largestPiece())));
        QVERIFY2(once.lastParsedLength() <= 2 * text.size(),
                 qPrintable(QString::number(once.lastParsedLength())));
        QVERIFY2(blockBytes(whole) <= 32 * text.size(),
                 qPrintable(QString::number(blockBytes(whole))));

        // Streamed in small pieces, an update reads about what changed, however long the block
        // it extends.
        MarkdownBlockParser streamed;
        qsizetype most = 0;
        // `end` takes the values 64, 128 and so on, up to the first multiple of 64 that reaches
        // the size, and `left` clamps to the whole text. For 40960 characters there are 640 calls,
        // and the last one is exactly the full text.
        for (qsizetype end = 64; end < text.size() + 64; end += 64) {
            streamed.parse(text.left(end));
            most = std::max(most, streamed.lastParsedLength());
        }
        QVERIFY2(most <= kPieceBound, qPrintable(QString::number(most)));
        // One more parse of the full text on the streamed parser must give exactly the one-shot
        // blocks.
        QCOMPARE(streamed.parse(text), whole);
    }

    void streamedInRandomChunks_equalsOneParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("fence lines inside an HTML block")
            << QStringLiteral("<div>\n```\n\n```\n\n# Title\n\nText after.\n");
        QTest::addRow("unclosed fence in a list item ends with the item")
            << QStringLiteral("- item\n\n  ```\n  code\n\nAfter\n\n  ```\n\n# Title\n\nEnd\n");
        QTest::addRow("comment over blank lines")
            << QStringLiteral("A\n\n<!-- x\n\n```\n\nB\n\n-->\n\n```\n\n# C\n");
        // The fixed seed makes the 300 generated rows the same on every run, so a failing row can
        // be reproduced.
        QRandomGenerator random(20261217);
        for (int i = 0; i < 300; ++i)
            QTest::addRow("generated %d", i) << generatedAnswer(random);
    }
    void streamedInRandomChunks_equalsOneParse()
    {
        QFETCH(QString, text);
        // Seeding from the text's hash gives each row its own chunk pattern, and that pattern is
        // the same on every run.
        QRandomGenerator random(static_cast<quint32>(qHash(text)));
        MarkdownBlockParser streamed;
        qsizetype end = 0;
        // Every chunk goes through the streamed parser; about 20 of them, and the last, are
        // checked against one parse of the same text.
        const qsizetype checkEvery = std::max<qsizetype>(1, text.size() / 20);
        qsizetype nextCheck = 0;
        while (end < text.size()) {
            // Half the calls are told that the text before the chunk is the one they saw.
            const qsizetype unchanged = random.bounded(2) ? end : 0;
            // Each step is 1 to 16 or 1 to 300 characters, never 0, so the loop always advances;
            // the result is clamped to the text length.
            end = std::min(text.size(),
                           end + 1 + qsizetype(random.bounded(random.bounded(2) ? 16 : 300)));
            const QString prefix = text.left(end);
            const QList<MarkdownBlock> &blocks = streamed.parse(prefix, unchanged);
            // Comparison is skipped until `nextCheck`, but the chunk that reaches the end of the
            // text is always compared.
            if (end < nextCheck && end < text.size())
                continue;
            nextCheck = end + checkEvery;
            // A stateless parse with a default style is the reference that the streamed result
            // must equal.
            if (blocks != parseMarkdownBlocks(prefix, MarkdownStyle{}))
                QFAIL(qPrintable(QStringLiteral("differs at %1 of %2").arg(end).arg(text.size())));
        }
    }

    void htmlBlockHoldingFenceLines_parsesAsOneText()
    {
        const QString text = QStringLiteral("<div>\n```\n\n```\n\n# Title\n\nText after.\n");
        const QList<MarkdownBlock> blocks = parseMarkdownBlocks(text, MarkdownStyle{});
        // The HTML block ends at its first blank line. The second "```" then opens a fence that is
        // never closed, so the heading and the rest of the text land in the code block at index 1.
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks[1].kind, MarkdownBlock::Kind::code);
        QVERIFY(blocks[1].code.contains(QLatin1String("# Title")));
    }

    void longCodeBlock_cutForCost_staysOneBlock()
    {
        QString code;
        // 3000 lines, each holding table, quote, list and link markers. This is long enough to be
        // cut for cost, and the markers must still stay plain code.
        for (int i = 0; i < 3000; ++i)
            code += QStringLiteral("line %1 | > - * [x]\n").arg(i);
        const QString text = QStringLiteral("```text\n") + code + QStringLiteral("```\n\nAfter\n");
        const QList<MarkdownBlock> blocks = parseMarkdownBlocks(text, MarkdownStyle{});
        // Only the code block and the "After" paragraph: cutting must not split the fence into
        // several blocks.
        QCOMPARE(blocks.size(), 2);
        // The block's code lacks the line feed just before the closing fence, so one is appended
        // before comparing.
        QCOMPARE(blocks[0].code + QLatin1Char('\n'), code);
        QCOMPARE(blocks[0].language, QStringLiteral("text"));
    }
};

QTEST_MAIN(MarkdownBlocksTest)
#include "markdown_blocks_test.moc"
