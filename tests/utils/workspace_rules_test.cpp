// The workspace's pure rules: measurement, sizes, the Copy text, Clear, layouts, the model chip.

#include "utils/workspace_rules.h"

#include <QtTest>

using namespace quillmere;
using namespace Qt::StringLiterals;

class WorkspaceRulesTest : public QObject
{
    Q_OBJECT
private slots:
    // statisticsReport prints four lines summed over the three boxes. Chars counts UTF-16 units,
    // Tokens is a range around chars / 4, and Size is the UTF-8 byte count. A box that is empty
    // adds no line, while any text adds one line plus one for each line feed. For example, "a\n"
    // gives 2 lines, and "ab" gives 2 / 4 = 0.5 tokens, rounded up to 1.
    void statisticsReport_measuresBoxes_data()
    {
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("analysis");
        QTest::addColumn<QString>("expected");
        const QString e;
        QTest::addRow("everything empty")
            << e << e << e << "Lines: 0\nChars: 0\nTokens: 0 - 0\nSize: 0 B\n";
        QTest::addRow("three blanks")
            << e << "   " << e << "Lines: 1\nChars: 3\nTokens: 1 - 1\nSize: 3 B\n";
        QTest::addRow("two characters, half a token rounds up")
            << "ab" << e << e << "Lines: 1\nChars: 2\nTokens: 1 - 1\nSize: 2 B\n";
        // 10 / 4 = 2.5 rounds up to 3, and the range 2.7 to 3.3 rounds to 3 - 3.
        QTest::addRow("ten characters give three tokens")
            << "0123456789" << e << e << "Lines: 1\nChars: 10\nTokens: 3 - 3\nSize: 10 B\n";
        QTest::addRow("trailing line feed counts a line")
            << "a\n"
            << e << e << "Lines: 2\nChars: 2\nTokens: 1 - 1\nSize: 2 B\n";
        // One UTF-16 unit gives 0.25 tokens, which rounds to 0, while the UTF-8 encoding takes two
        // bytes.
        QTest::addRow("accented letter: one char, two bytes")
            << QStringLiteral("\u00e9") << e << e
            << "Lines: 1\nChars: 1\nTokens: 0 - 0\nSize: 2 B\n";
        // The emoji takes two UTF-16 units, giving 0.5 tokens rounded to 1, and four UTF-8 bytes.
        QTest::addRow("outside the BMP: two chars, four bytes")
            << QString::fromUtf8("\xF0\x9F\x98\x80") << e << e
            << "Lines: 1\nChars: 2\nTokens: 1 - 1\nSize: 4 B\n";
        QTest::addRow("three-byte character") << QStringLiteral("\u20ac") << e << e
                                              << "Lines: 1\nChars: 1\nTokens: 0 - 0\nSize: 3 B\n";
        // 80 characters: 20 tokens, range 18 - 22; lines add up over the boxes.
        QTest::addRow("boxes add up")
            << QString(40, QLatin1Char('x')) << QString(20, QLatin1Char('y'))
            << QString(20, QLatin1Char('z'))
            << "Lines: 3\nChars: 80\nTokens: 18 - 22\nSize: 80 B\n";
        // 5 tokens: 4.5 and 5.5 round away from zero.
        QTest::addRow("range halves away from zero")
            << QString(20, QLatin1Char('x')) << e << e
            << "Lines: 1\nChars: 20\nTokens: 5 - 6\nSize: 20 B\n";
        // 4000 / 4 = 1000 tokens, 10% either side gives 900 - 1100 with no group separator, and
        // 4000 / 1024 = 3.906 prints as 3.9 KB.
        QTest::addRow("no digit grouping")
            << QString(4000, QLatin1Char('x')) << e << e
            << "Lines: 1\nChars: 4000\nTokens: 900 - 1100\nSize: 3.9 KB\n";
    }
    void statisticsReport_measuresBoxes()
    {
        QFETCH(QString, contents);
        QFETCH(QString, question);
        QFETCH(QString, analysis);
        QFETCH(QString, expected);
        QCOMPARE(statisticsReport(contents, question, analysis), expected);
    }

    // Whatever Qt's own UTF-8 encoder produces, unpaired surrogates included, utf8Length must
    // count the same number of bytes.
    void utf8Length_matchesEncoder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("mixed") << QString::fromUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
        QTest::addRow("lone high surrogate") << QString(QChar(0xD800)) + QStringLiteral("x");
        QTest::addRow("lone low surrogate at end") << QStringLiteral("x") + QChar(0xDC00);
    }
    void utf8Length_matchesEncoder()
    {
        QFETCH(QString, text);
        QCOMPARE(utf8Length(text), text.toUtf8().size());
    }

    // Below 1024 the count prints as whole bytes. Up to 1048575 it prints as KB, and from 1048576
    // as MB, each with one decimal. The unit is chosen from the byte count, not the rounded value,
    // so 1048575 / 1024 = 1023.999 prints as "1024.0 KB". For ties, 1280 / 1024 = 1.25 rounds to
    // 1.3 and 2359296 / 1048576 = 2.25 rounds to 2.3, while 1126 / 1024 = 1.0996 gives 1.1.
    void formatSize_oneDecimalTiesAwayFromZero_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::addRow("zero") << qint64(0) << "0 B";
        QTest::addRow("512") << qint64(512) << "512 B";
        QTest::addRow("1023") << qint64(1023) << "1023 B";
        QTest::addRow("1024") << qint64(1024) << "1.0 KB";
        QTest::addRow("1280 tie") << qint64(1280) << "1.3 KB";
        QTest::addRow("1536") << qint64(1536) << "1.5 KB";
        QTest::addRow("1126 tie below") << qint64(1126) << "1.1 KB";
        QTest::addRow("1048575") << qint64(1048575) << "1024.0 KB";
        QTest::addRow("1048576") << qint64(1048576) << "1.0 MB";
        QTest::addRow("2.25 MB tie") << qint64(2359296) << "2.3 MB";
        QTest::addRow("50 MB") << qint64(52428800) << "50.0 MB";
    }
    void formatSize_oneDecimalTiesAwayFromZero()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(FileStats::formatSize(bytes), expected);
    }

    // One TextStats serves a single box across passes, and each StatsTotals::add adds that box's
    // measures to one total. An empty text adds zero characters but leaves the cached text alone,
    // while a different text is measured again and replaces the cache.
    void statsCache_reusedWhenTextComesBack()
    {
        TextStats cache;
        StatsTotals first;
        first.add(cache, QStringLiteral("hello"));
        QCOMPARE(cache.characters, 5);
        StatsTotals empty;
        empty.add(cache, QString());
        QCOMPARE(empty.characters, 0);
        QCOMPARE(cache.text, QStringLiteral("hello")); // kept while the box is empty
        StatsTotals changed;
        changed.add(cache, QStringLiteral("hello!"));
        QCOMPARE(changed.characters, 6);
        QCOMPARE(cache.text, QStringLiteral("hello!"));
    }

    // The three texts are joined in the order question, analysis, contents, with a blank line
    // between them. Only empty texts are dropped: whitespace counts as content, and a trailing
    // line feed is kept as it is.
    void joinForCopy_dropsEmptyKeepsBlanks_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("analysis");
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QString>("expected");
        QTest::addRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "";
        QTest::addRow("blanks are content") << "   "
                                            << ""
                                            << ""
                                            << "   ";
        QTest::addRow("order question analysis contents") << "q"
                                                          << "a"
                                                          << "c"
                                                          << "q\n\na\n\nc";
        QTest::addRow("middle empty") << "q"
                                      << ""
                                      << "c"
                                      << "q\n\nc";
        QTest::addRow("only contents") << ""
                                       << ""
                                       << "c\n"
                                       << "c\n";
    }
    void joinForCopy_dropsEmptyKeepsBlanks()
    {
        QFETCH(QString, question);
        QFETCH(QString, analysis);
        QFETCH(QString, contents);
        QFETCH(QString, expected);
        QCOMPARE(joinForCopy(question, analysis, contents), expected);
    }

    // The result is true when either optional holds a value, even an empty string, or when either
    // box holds text. It is false only when all four are absent or empty.
    void clearVisible_rule_data()
    {
        QTest::addColumn<std::optional<QString>>("generated");
        QTest::addColumn<std::optional<QString>>("analysis");
        QTest::addColumn<QString>("contentsText");
        QTest::addColumn<QString>("analysisText");
        QTest::addColumn<bool>("expected");
        const std::optional<QString> none;
        // An engaged optional holding an empty string counts differently from std::nullopt, as the
        // second and third rows show.
        const std::optional<QString> emptyText = QString();
        QTest::addRow("nothing") << none << none << ""
                                 << "" << false;
        QTest::addRow("empty file contents present") << emptyText << none << ""
                                                     << "" << true;
        QTest::addRow("empty analysis present") << none << emptyText << ""
                                                << "" << true;
        QTest::addRow("contents box text") << none << none << "x"
                                           << "" << true;
        QTest::addRow("analysis box text") << none << none << ""
                                           << "typed" << true;
    }
    void clearVisible_rule()
    {
        QFETCH(std::optional<QString>, generated);
        QFETCH(std::optional<QString>, analysis);
        QFETCH(QString, contentsText);
        QFETCH(QString, analysisText);
        QFETCH(bool, expected);
        QCOMPARE(clearVisible(generated, analysis, contentsText, analysisText), expected);
    }

    // The precedence is question, then analysis, then file contents, then standard. A set question
    // flag wins whatever the other two are.
    void chooseLayout_precedence_data()
    {
        QTest::addColumn<bool>("q");
        QTest::addColumn<bool>("a");
        QTest::addColumn<bool>("f");
        QTest::addColumn<int>("expected");
        // The layouts are carried as ints in the data table and compared as ints below.
        const int std_ = int(WorkspaceLayout::standard), qu = int(WorkspaceLayout::question),
                  an = int(WorkspaceLayout::analysis), fc = int(WorkspaceLayout::fileContents);
        QTest::addRow("none") << false << false << false << std_;
        QTest::addRow("file contents") << false << false << true << fc;
        QTest::addRow("analysis") << false << true << false << an;
        QTest::addRow("analysis over contents") << false << true << true << an;
        QTest::addRow("question") << true << false << false << qu;
        QTest::addRow("question over analysis") << true << true << false << qu;
        QTest::addRow("question over all") << true << true << true << qu;
        QTest::addRow("question over contents") << true << false << true << qu;
    }
    void chooseLayout_precedence()
    {
        QFETCH(bool, q);
        QFETCH(bool, a);
        QFETCH(bool, f);
        QFETCH(int, expected);
        QCOMPARE(int(chooseLayout(q, a, f)), expected);
    }

    // The label is the text after the last '/'. A path with no slash is kept whole, and a trailing
    // slash gives an empty label.
    void chipLabel_baseName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::addRow("nested") << "/a/b/c.txt"
                                << "c.txt";
        QTest::addRow("no slash") << "c.txt"
                                  << "c.txt";
        QTest::addRow("trailing slash") << "/a/b/"
                                        << "";
    }
    void chipLabel_baseName()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(chipLabel(path), expected);
    }
};

QTEST_GUILESS_MAIN(WorkspaceRulesTest)
#include "workspace_rules_test.moc"
