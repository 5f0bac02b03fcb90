#include "services/ai/question_cleaning.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using quillmere::ai::cleanImprovedQuestion;

class QuestionCleaningTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanImprovedQuestion_table_data()
    {
        QTest::addColumn<QString>("accumulated");
        QTest::addColumn<QString>("cleaned");

        QTest::addRow("empty") << QString() << QString();
        QTest::addRow("plain") << u"What is X?"_s << u"What is X?"_s;
        QTest::addRow("lead text and double quotes")
            << u"Improved question: \"What is X?\""_s << u"What is X?"_s;
        QTest::addRow("opening quote while streaming")
            << u"Improved question: \"What"_s << u"\"What"_s;
        QTest::addRow("lead text split, incomplete") << u"Improved quest"_s << u"Improved quest"_s;
        QTest::addRow("lead text anywhere, every occurrence")
            << u"Improved question:Improved question: x Improved question:"_s << u"x"_s;
        QTest::addRow("lead text is case-sensitive")
            << u"improved question: x"_s << u"improved question: x"_s;
        QTest::addRow("one quotation mark alone") << u"\""_s << u"\""_s;
        QTest::addRow("one apostrophe alone") << u"'"_s << u"'"_s;
        QTest::addRow("two marks only") << u"\"\""_s << QString();
        QTest::addRow("two apostrophes each side lose one pair") << u"''Hi''"_s << u"'Hi'"_s;
        QTest::addRow("double around single lose both") << u"\"'Hi'\""_s << u"Hi"_s;
        QTest::addRow("single around double lose the single pair only")
            << u"'\"Hi\"'"_s << u"\"Hi\""_s;
        QTest::addRow("double pair twice loses one") << u"\"\"Hi\"\""_s << u"\"Hi\""_s;
        QTest::addRow("white space inside the marks trimmed") << u"  \" Hi \"  "_s << u"Hi"_s;
        QTest::addRow("unicode white space and byte-order mark")
            << u"\uFEFF\u00A0\u2003Hi\u3000\n"_s << u"Hi"_s;
        QTest::addRow("lead text on its own line") << u"Improved question:\n'Q?'"_s << u"Q?"_s;
        QTest::addRow("marks not at both ends kept") << u"\"A\" and B"_s << u"\"A\" and B"_s;
    }
    void cleanImprovedQuestion_table()
    {
        QFETCH(QString, accumulated);
        QFETCH(QString, cleaned);
        QCOMPARE(cleanImprovedQuestion(accumulated), cleaned);
    }
};

QTEST_GUILESS_MAIN(QuestionCleaningTest)
#include "question_cleaning_test.moc"
