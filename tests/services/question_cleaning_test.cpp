/*
 * Checks how a streamed improved question is cleaned, using the one-shot function
 * cleanImprovedQuestion and the incremental QuestionCleaner. The table test fixes the one-shot
 * rule. Every incremental test feeds pieces to one cleaner and builds up the whole text alongside.
 * After each piece it compares the cleaner's result with the one-shot result on the text so far,
 * so the one-shot function is the reference. The last test reads the cleaner's examined() count to
 * check that the work per piece stays flat as the text grows.
 */
#include "services/ai/question_cleaning.h"

#include <QtTest>

#include <QRandomGenerator>

using namespace Qt::StringLiterals;
using quillmere::ai::cleanImprovedQuestion;
using quillmere::ai::QuestionCleaner;

class QuestionCleaningTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs accumulated model output with its expected cleaned form. The lead text
    // "Improved question:" is removed wherever it occurs, but only when complete and in that exact
    // case. A double-quote pair and then a single-quote pair inside it may be stripped. White
    // space is trimmed, including Unicode spaces and the byte-order mark.
    void cleanImprovedQuestion_table_data()
    {
        QTest::addColumn<QString>("accumulated");
        QTest::addColumn<QString>("cleaned");

        QTest::addRow("empty") << QString() << QString();
        QTest::addRow("plain") << u"What is X?"_s << u"What is X?"_s;
        QTest::addRow("lead text and double quotes")
            << u"Improved question: \"What is X?\""_s << u"What is X?"_s;
        // While streaming, an opening quote with no closing one yet stays in the result.
        QTest::addRow("opening quote while streaming")
            << u"Improved question: \"What"_s << u"\"What"_s;
        // A cut-off prefix of the lead text is not removed.
        QTest::addRow("lead text split, incomplete") << u"Improved quest"_s << u"Improved quest"_s;
        QTest::addRow("lead text anywhere, every occurrence")
            << u"Improved question:Improved question: x Improved question:"_s << u"x"_s;
        QTest::addRow("lead text is case-sensitive")
            << u"improved question: x"_s << u"improved question: x"_s;
        QTest::addRow("one quotation mark alone") << u"\""_s << u"\""_s;
        QTest::addRow("one apostrophe alone") << u"'"_s << u"'"_s;
        // A pair of marks with nothing between leaves an empty result, which compares equal to a
        // null QString.
        QTest::addRow("two marks only") << u"\"\""_s << QString();
        // At most one pair of each kind is stripped, so doubled apostrophes lose only the outer
        // pair.
        QTest::addRow("two apostrophes each side lose one pair") << u"''Hi''"_s << u"'Hi'"_s;
        QTest::addRow("double around single lose both") << u"\"'Hi'\""_s << u"Hi"_s;
        QTest::addRow("single around double lose the single pair only")
            << u"'\"Hi\"'"_s << u"\"Hi\""_s;
        QTest::addRow("double pair twice loses one") << u"\"\"Hi\"\""_s << u"\"Hi\""_s;
        // Trimming happens both outside and inside the stripped marks.
        QTest::addRow("white space inside the marks trimmed") << u"  \" Hi \"  "_s << u"Hi"_s;
        QTest::addRow("unicode white space and byte-order mark")
            << u"\uFEFF\u00A0\u2003Hi\u3000\n"_s << u"Hi"_s;
        QTest::addRow("lead text on its own line") << u"Improved question:\n'Q?'"_s << u"Q?"_s;
        // Marks are stripped only when they stand at the very first and very last positions.
        QTest::addRow("marks not at both ends kept") << u"\"A\" and B"_s << u"\"A\" and B"_s;
    }
    void cleanImprovedQuestion_table()
    {
        QFETCH(QString, accumulated);
        QFETCH(QString, cleaned);
        QCOMPARE(cleanImprovedQuestion(accumulated), cleaned);
    }

    // Piece by piece, the cleaner gives after every piece what cleaning the whole text gives.
    void questionCleaner_pieces_sameAsWholeText_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addRow("lead text split over pieces")
            << QStringList{u"Impro"_s, u"ved quest"_s, u"ion: \"Why"_s, u"?\""_s};
        // Splitting on an empty separator with SkipEmptyParts yields one piece per character.
        QTest::addRow("lead text one character at a time")
            << QString(u"Improved question: Q"_s).split(QString(), Qt::SkipEmptyParts);
        QTest::addRow("lead texts back to back")
            << QStringList{u"Improved question:Impr"_s, u"oved question:x"_s};
        // A false start of the lead text must not hide a real one that begins inside it.
        QTest::addRow("lead text inside a lead text")
            << QStringList{u"ImprovedImproved "_s, u"question: question:"_s};
        QTest::addRow("marks and white space arriving late")
            << QStringList{u"  \""_s, u"'"_s, u" A "_s, u"'"_s, u"\"  "_s, u"\n"_s};
        // Empty pieces may arrive at any point, including first.
        QTest::addRow("empty pieces") << QStringList{QString(), u"\"a"_s, QString(), u"\""_s};
        QTest::addRow("only white space") << QStringList{u" "_s, u"\uFEFF\n"_s, u"\u3000"_s};
    }
    void questionCleaner_pieces_sameAsWholeText()
    {
        QFETCH(QStringList, pieces);
        QuestionCleaner cleaner;
        QString whole;
        for (const QString &piece : pieces) {
            whole += piece;
            // The incremental result must match the one-shot cleaning of all text so far after
            // every piece, not only at the end.
            QCOMPARE(cleaner.add(piece), cleanImprovedQuestion(whole));
        }
    }

    // Random texts made of the characters the rule looks at, in random pieces.
    void questionCleaner_randomPieces_sameAsWholeText()
    {
        // Only characters the rule reacts to plus one ordinary letter, so random texts often hit
        // lead-text, mark and white-space cases.
        const QString alphabet = u"Improved question:\"' \n\uFEFFx"_s;
        // The fixed seed gives the same texts on every run, so a failure can be reproduced.
        QRandomGenerator random(20261217);
        for (int run = 0; run < 200; ++run) {
            QuestionCleaner cleaner;
            QString whole;
            for (int p = 0; p < 60; ++p) {
                QString piece;
                // One piece in four is a prefix of the 18-character lead text, 0 to 18 characters
                // long because bounded excludes its bound.
                if (random.bounded(4) == 0) {
                    piece = u"Improved question:"_s.left(random.bounded(19));
                } else {
                    // Other pieces are 0 to 5 random characters from the alphabet.
                    for (int n = random.bounded(6); n > 0; --n)
                        piece += alphabet.at(random.bounded(int(alphabet.size())));
                }
                whole += piece;
                QCOMPARE(cleaner.add(piece), cleanImprovedQuestion(whole));
            }
        }
    }

    // 1 MiB in 1 KiB pieces: the last 100 pieces cost what the first 100 did.
    void questionCleaner_longQuestion_workPerPieceFlat_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("unit");
        QTest::addRow("prose") << QString() << u"Which parts of the code "_s;
        // The lead text and both kinds of marks recur throughout the quoted body.
        QTest::addRow("quoted, lead text inside")
            << u"Improved question: \""_s << u"why Improved question: \" '"_s;
        QTest::addRow("white space after a word") << u"\"Why"_s << u" \n\t "_s;
        QTest::addRow("white space only") << QString() << u" \n"_s;
    }
    void questionCleaner_longQuestion_workPerPieceFlat()
    {
        QFETCH(QString, start);
        QFETCH(QString, unit);
        // 1024 pieces of 1024 characters cover the 1 MiB text exactly, as the size check below
        // confirms.
        const qsizetype pieceSize = 1024;
        QString text = start;
        // The unit is repeated past 1 MiB and cut back, so every piece is full-sized.
        while (text.size() < 1024 * 1024)
            text += unit;
        text.truncate(1024 * 1024);
        QuestionCleaner cleaner;
        QList<qsizetype> work;
        for (qsizetype at = 0; at < text.size(); at += pieceSize) {
            // The change in examined() across one add is the work spent on that piece.
            const qsizetype before = cleaner.examined();
            cleaner.add(QStringView(text).sliced(at, pieceSize));
            work.append(cleaner.examined() - before);
        }
        QCOMPARE(work.size(), 1024);
        qsizetype first = 0;
        qsizetype last = 0;
        for (qsizetype i = 0; i < 100; ++i) {
            first += work[i];
            last += work[work.size() - 100 + i];
        }
        // The last 100 pieces may cost at most 10% more than the first 100, e.g. 102400 examined
        // at first allows at most 112640 at the end.
        QVERIFY2(last <= first + first / 10, qPrintable(u"%1 then %2"_s.arg(first).arg(last)));
        // An absolute cap of three examined characters per incoming character, 307200 for 100
        // pieces, rejects a cleaner that is uniformly slow from the start.
        QVERIFY2(last <= 100 * 3 * pieceSize, qPrintable(QString::number(last)));
    }
};

QTEST_GUILESS_MAIN(QuestionCleaningTest)
#include "question_cleaning_test.moc"
