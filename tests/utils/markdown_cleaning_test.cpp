/*
 * Tests the cleaning of answer text through three entry points: the one-shot cleanMarkdown, the
 * incremental MarkdownCleaner and splitFileLine. Table-driven rows fix each rule exactly: outer
 * trimming, removal of a ```markdown fence around the answer, the File line plus fence form,
 * cutting a trailing Assistant: part, and dropping a trailing rule with blank lines. The streaming
 * tests feed one cleaner ever longer prefixes of the same text. They check that each result equals
 * cleaning the whole prefix, that the reported unchanged prefix really is unchanged, and that work
 * per call stays bounded near the newest chunk.
 */
#include "utils/markdown_cleaning.h"

#include <QRandomGenerator>
#include <QTest>

using namespace quillmere;

// Qt Test object whose private slots are each run as a test, with each _data slot supplying the
// rows for the slot of the same name.
class MarkdownCleaningTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanMarkdown_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Only this exact tag followed by a line feed opens a wrapping fence; the ```md row shows
        // that other tags are left as they are.
        const QString fence = QStringLiteral("```markdown\n");

        QTest::addRow("empty stays empty") << QString() << QString();
        QTest::addRow("white space alone becomes empty") << QStringLiteral(" \n\t \n") << QString();
        QTest::addRow("ends trimmed, inner lines kept")
            << QStringLiteral("\n  # Title\n\n  indented\n  ")
            << QStringLiteral("# Title\n\n  indented");
        // U+FEFF is trimmed at both ends just like spaces and line feeds.
        QTest::addRow("BOM counts as white space")
            << QStringLiteral("\uFEFFText\uFEFF") << QStringLiteral("Text");

        // Whole-answer fence.
        QTest::addRow("whole-answer fence removed")
            << fence + QStringLiteral("  # A\n\nbody\n```") << QStringLiteral("# A\n\nbody");
        // Outer trimming comes before fence detection, so blank lines around the fence do not stop
        // its removal.
        QTest::addRow("fence removed after outer trim")
            << QStringLiteral("\n\n") + fence + QStringLiteral("x\n```\n\n") << QStringLiteral("x");
        // Without a closing ``` the opening fence line is kept as text rather than removed.
        QTest::addRow("opening fence without closing keeps its line")
            << fence + QStringLiteral("# A\nbody") << fence + QStringLiteral("# A\nbody");
        QTest::addRow("other fence language untouched")
            << QStringLiteral("```md\nx\n```") << QStringLiteral("```md\nx\n```");
        QTest::addRow("fence with nothing inside") << fence + QStringLiteral("```") << QString();
        // The last ``` closes the wrapping fence, so an inner code block keeps its own closing
        // ```: removing the opening line and the final line feed and backticks leaves
        // "text\n```dart\nmain();\n```".
        QTest::addRow("inner code block ends the answer: its fence is eaten")
            << fence + QStringLiteral("text\n```dart\nmain();\n```\n```")
            << QStringLiteral("text\n```dart\nmain();\n```");

        // File-and-fence form.
        QTest::addRow("file and fence: name and inner part only")
            << QStringLiteral("File: lib/main.dart  \nintro dropped\n") + fence
                   + QStringLiteral("  ## Body\ntext\n```\ntrailer dropped")
            << QStringLiteral("File: lib/main.dart\n## Body\ntext");
        // In the file form, the text between the File line and the opening fence is dropped, and
        // the inner part again ends at the last backticks.
        QTest::addRow("file and fence: last backticks end the inner part")
            << QStringLiteral("File: a.md\n") + fence + QStringLiteral("x\n```js\ny\n```\n```")
            << QStringLiteral("File: a.md\nx\n```js\ny\n```");
        QTest::addRow("file and fence without closing stays")
            << QStringLiteral("File: a.md\n") + fence + QStringLiteral("body")
            << QStringLiteral("File: a.md\n") + fence + QStringLiteral("body");
        // The fence must start a line of its own right after the File line; otherwise nothing is
        // removed.
        QTest::addRow("file line with fence not on its own line stays")
            << QStringLiteral("File: a.md ") + fence + QStringLiteral("x\n```")
            << QStringLiteral("File: a.md ") + fence + QStringLiteral("x\n```");
        QTest::addRow("File: needs its space")
            << QStringLiteral("File:a.md\n") + fence + QStringLiteral("x\n```")
            << QStringLiteral("File:a.md\n") + fence + QStringLiteral("x\n```");
        // The wrapping fence goes first, and the remaining text is then in file form, so the note
        // and the inner fence go too.
        QTest::addRow("whole fence first, then file form")
            << fence + QStringLiteral("File: b.dart\nnote\n") + fence
                   + QStringLiteral("code\n```\n```")
            << QStringLiteral("File: b.dart\ncode");

        // Trailing assistant part.
        QTest::addRow("assistant part cut with its line feeds")
            << QStringLiteral("Answer\n\n\nAssistant: more\nand more") << QStringLiteral("Answer");
        // The cut begins at the first line that starts with Assistant: and takes the line feeds
        // before it, so "A\n" is what is left, trimmed to "A".
        QTest::addRow("first assistant line wins")
            << QStringLiteral("A\nAssistant: 1\nB\n\nAssistant: 2") << QStringLiteral("A");
        QTest::addRow("assistant in the middle of a line stays")
            << QStringLiteral("Ask the Assistant: now") << QStringLiteral("Ask the Assistant: now");
        QTest::addRow("assistant at the very start stays")
            << QStringLiteral("Assistant: hello\nworld")
            << QStringLiteral("Assistant: hello\nworld");
        QTest::addRow("assistant after spaces on the line stays")
            << QStringLiteral("A\n Assistant: x") << QStringLiteral("A\n Assistant: x");
        QTest::addRow("assistant case matters")
            << QStringLiteral("A\nassistant: x") << QStringLiteral("A\nassistant: x");
        // The Assistant: cut runs before trailing lines are dropped, so "A\n\n---" left by the cut
        // is reduced further to "A".
        QTest::addRow("assistant cut, then trailing rule dropped")
            << QStringLiteral("A\n\n---\n\nAssistant: x") << QStringLiteral("A");
        // The leading line feeds are trimmed away before any cut, so the Assistant: line becomes
        // the first line and stays.
        QTest::addRow("everything cut but the first line")
            << QStringLiteral("\n\nAssistant: x") << QStringLiteral("Assistant: x");

        // Trailing lines.
        QTest::addRow("trailing rule and blank lines dropped")
            << QStringLiteral("Text\n\n---\n \n\t") << QStringLiteral("Text");
        QTest::addRow("rule with more dashes and spaces dropped")
            << QStringLiteral("Text\n  ------  ") << QStringLiteral("Text");
        // A last line that starts with three dashes counts as a rule even when other characters
        // follow.
        QTest::addRow("rule-like prefix counts")
            << QStringLiteral("Text\n---x") << QStringLiteral("Text");
        // At most one trailing rule line is removed, so the earlier "---" survives.
        QTest::addRow("only one rule dropped")
            << QStringLiteral("Text\n---\n---") << QStringLiteral("Text\n---");
        // A rule is dropped only when a line stands above it.
        QTest::addRow("lone rule stays") << QStringLiteral("---") << QStringLiteral("---");
        QTest::addRow("lone rule with blank lines stays as trimmed")
            << QStringLiteral("\n---\n\n") << QStringLiteral("---");
        QTest::addRow("two dashes stay")
            << QStringLiteral("Text\n--") << QStringLiteral("Text\n--");
        QTest::addRow("inner lines keep their spaces")
            << QStringLiteral("a  \n  b\n---") << QStringLiteral("a  \n  b");
        // Trimming "a\r\n---\r\n" leaves "a\r\n---"; removing the rule and its line feed leaves
        // "a\r", so the carriage return on the kept line stays.
        QTest::addRow("carriage returns count as blank")
            << QStringLiteral("a\r\n---\r\n") << QStringLiteral("a\r");
        // The inner part holds only blank lines and a rule, so none of it survives and the File
        // line alone is returned.
        QTest::addRow("file form with an empty name, then its rule dropped")
            << QStringLiteral("File: \n") + fence + QStringLiteral("\n\n---\n```")
            << QStringLiteral("File: ");
        QTest::addRow("blank lines between kept lines stay")
            << QStringLiteral("a\n\n\nb\n\n---\n\n") << QStringLiteral("a\n\n\nb");
        QTest::addRow("multi-byte text untouched")
            << QStringLiteral("Grüße 🌍\n\n---") << QStringLiteral("Grüße 🌍");
    }
    void cleanMarkdown()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // Each row must match exactly, including inner spaces and line feeds.
        QCOMPARE(quillmere::cleanMarkdown(input), expected);
    }

    // Streamed in random pieces, the cleaner gives at every step what cleaning the whole text
    // gives.
    void cleanerEqualsWholeCleaning()
    {
        // The fragments are picked so that random joins build, often across chunk borders, every
        // marker the cleaner reacts to, plus a surrogate-pair emoji that a prefix cut can split.
        const QStringList parts = {
            QStringLiteral("a"),
            QStringLiteral(" "),
            QStringLiteral("\n"),
            QStringLiteral("\n\n"),
            QStringLiteral("---"),
            QStringLiteral("Assistant:"),
            QStringLiteral("\nAssistant:"),
            QStringLiteral("\uFEFF"),
            QStringLiteral("```markdown\n"),
            QStringLiteral("File: x\n"),
            QStringLiteral("```"),
            QStringLiteral("b c"),
            QStringLiteral("\t"),
            QStringLiteral("- item\n"),
            QStringLiteral("🌍"),
        };
        // The fixed seed makes all 400 rounds repeat the same way on every run.
        QRandomGenerator random(33);
        for (int round = 0; round < 400; ++round) {
            QString text;
            // bounded excludes its upper end, so a text has 1 to 29 fragments.
            const int count = random.bounded(1, 30);
            for (int i = 0; i < count; ++i)
                text += parts[random.bounded(int(parts.size()))];
            // One cleaner per round sees every prefix in order, the way a growing stream would be
            // fed to it.
            MarkdownCleaner cleaner;
            QString last;
            qsizetype at = 0;
            while (at < text.size()) {
                // Steps of 1 to 7 UTF-16 units, clamped so that the last call sees the whole text.
                at = std::min(text.size(), at + random.bounded(1, 8));
                const QString shown = text.left(at);
                const QString cleaned = cleaner.clean(shown).toString();
                QCOMPARE(cleaned, quillmere::cleanMarkdown(shown));
                // unchangedPrefix claims that many leading characters match the previous result;
                // on the first call last is empty, so the claim must be zero unless the result is
                // empty.
                QCOMPARE(cleaned.left(cleaner.unchangedPrefix()),
                         last.left(cleaner.unchangedPrefix()));
                last = cleaned;
            }
        }
    }

    // A chunk costs the cleaning the same however much text came before it, whatever wraps
    // the answer and however its end looks.
    void cleanerLooksOnlyAtTheEnd_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("line");
        const QString none;
        const QString file = QStringLiteral("File: lib/main.dart\n\n");
        const QString fence = QStringLiteral("```markdown\n");
        const QString lines = QStringLiteral("Some words of a line, then more.\n");
        QTest::addRow("lines") << none << lines;
        QTest::addRow("paragraphs") << none << QStringLiteral("Some words.\n\n");
        QTest::addRow("rules") << none << QStringLiteral("text\n---\n");
        QTest::addRow("one line without an end") << none << QStringLiteral("word ");
        QTest::addRow("white space after the text")
            << QStringLiteral("text") << QStringLiteral(" \n\t");
        QTest::addRow("below a file line") << file << lines;
        QTest::addRow("in a fence around the answer") << fence << lines;
        QTest::addRow("code blocks in a fence around the answer")
            << fence << QStringLiteral("```\ncode\n```\n");
        QTest::addRow("after an Assistant: part")
            << QStringLiteral("Answer\n\nAssistant:") << lines;
        // A 3402-character line, then a blank line and a growing line of dashes; the bound for a
        // one-character line is 235, so checking the dashes as a rule must not read back through
        // the long line.
        QTest::addRow("a rule line growing below a long line")
            << QStringLiteral("one long line without a line feed ").repeated(100)
                   + QStringLiteral("\n\n")
            << QStringLiteral("-");
    }
    void cleanerLooksOnlyAtTheEnd()
    {
        QFETCH(QString, head);
        QFETCH(QString, line);
        // Each unit is repeated 3000 times so that text read before the new end would show up far
        // above the bound.
        const QString text = head + line.repeated(3000);
        MarkdownCleaner cleaner;
        // Largest lastExamined over all calls after the first; the bound below allows about three
        // 64-character chunks plus three repeated lines plus 40, e.g. 192 + 99 + 40 = 331 for the
        // 33-character "lines" row against a text of about 99000.
        qsizetype most = 0;
        // Starting one chunk past the head, the prefix grows by 64 characters at each call.
        for (qsizetype at = head.size() + 64; at <= text.size(); at += 64) {
            const QString shown = text.left(at);
            const QString cleaned = cleaner.clean(shown).toString();
            if (at > head.size() + 64) // the first call reads all there was
                most = std::max(most, cleaner.lastExamined());
            // Whole-text cleaning runs only at lengths that are multiples of 4096, while the work
            // bound is checked at every step.
            if (at % 4096 == 0)
                QCOMPARE(cleaned, quillmere::cleanMarkdown(shown));
        }
        // A few readings of the new end and of the last lines, never of what came before.
        QVERIFY2(most <= 3 * 64 + 3 * line.size() + 40, qPrintable(QString::number(most)));
    }

    // Each row gives cleaned text and the expected split: whether it has a File line, the name and
    // the rest as body.
    void splitFileLine_data()
    {
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("body");
        QTest::addRow("no file line")
            << QStringLiteral("# Hi") << false << QString() << QStringLiteral("# Hi");
        // The name loses its trailing space, and the body loses the blank line and indentation in
        // front of it.
        QTest::addRow("file line and body")
            << QStringLiteral("File: lib/a.dart \n\n  body\ntext") << true
            << QStringLiteral("lib/a.dart") << QStringLiteral("body\ntext");
        // Unlike cleanMarkdown, which needs "File: " with its space, splitFileLine also accepts
        // the name right after the colon.
        QTest::addRow("no space after the colon")
            << QStringLiteral("File:x.json") << true << QStringLiteral("x.json") << QString();
        QTest::addRow("name alone, empty body") << QStringLiteral("File: pubspec.yaml") << true
                                                << QStringLiteral("pubspec.yaml") << QString();
        // A bare File: takes the next non-blank line, trimmed, as the name, and everything after
        // it as the body.
        QTest::addRow("bare File: takes the next non-blank line")
            << QStringLiteral("File:\n\n  name.md\nbody") << true << QStringLiteral("name.md")
            << QStringLiteral("body");
        // A bare File: with no line after it is not a file line, and the text comes back whole as
        // the body.
        QTest::addRow("bare File: alone is no file line")
            << QStringLiteral("File:") << false << QString() << QStringLiteral("File:");
        QTest::addRow("only at the very start")
            << QStringLiteral(" File: a") << false << QString() << QStringLiteral(" File: a");
        QTest::addRow("case matters")
            << QStringLiteral("file: a") << false << QString() << QStringLiteral("file: a");
        // The BOM makes the File: line bare, so the name is the next non-blank line, and its
        // dashes stay part of the name.
        QTest::addRow("BOM after File: is white space")
            << QStringLiteral("File:\uFEFF\n\n c.yml---") << true << QStringLiteral("c.yml---")
            << QString();
        QTest::addRow("BOM between spaces before the name")
            << QStringLiteral("File: \uFEFF a.dart\nbody") << true << QStringLiteral("a.dart")
            << QStringLiteral("body");
    }
    void splitFileLine()
    {
        QFETCH(QString, cleaned);
        QFETCH(bool, hasFile);
        QFETCH(QString, name);
        QFETCH(QString, body);
        const FileSplit split = quillmere::splitFileLine(cleaned);
        QCOMPARE(split.hasFile, hasFile);
        QCOMPARE(split.fileName, name);
        QCOMPARE(split.body, body);
    }
};

// Builds a main that runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(MarkdownCleaningTest)
#include "markdown_cleaning_test.moc"
