// Where the prompt editor's chips put their tokens.

#include "utils/placeholder_insertion.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace quillmere;

class PlaceholderInsertionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the text, the selection's base and extent (-1 for no caret; base may exceed
    // extent), the placeholder name, whether it is already present, and the expected text and
    // caret. The caret lands just past the token: in "one two three" the selection 4..7 covers
    // "two", and the 10-unit "{analysis}" puts the caret at 4 + 10 = 14.
    void insertPlaceholderInEditor_selection_placesToken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("extent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("already");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caret");
        QTest::addRow("no caret appends")
            << u"Ask "_s << -1 << -1 << u"question"_s << false << u"Ask {question}"_s << 14;
        QTest::addRow("empty text, no caret")
            << QString() << -1 << -1 << u"analysis"_s << false << u"{analysis}"_s << 10;
        QTest::addRow("caret in the middle")
            << u"AB"_s << 1 << 1 << u"question"_s << false << u"A{question}B"_s << 11;
        QTest::addRow("selection left to right") << u"one two three"_s << 4 << 7 << u"analysis"_s
                                                 << false << u"one {analysis} three"_s << 14;
        QTest::addRow("selection right to left") << u"one two three"_s << 7 << 4 << u"analysis"_s
                                                 << false << u"one {analysis} three"_s << 14;
        QTest::addRow("caret at start")
            << u"x"_s << 0 << 0 << u"file_contents"_s << false << u"{file_contents}x"_s << 15;
        QTest::addRow("already there: nothing changes")
            << u"Q: {question}"_s << 0 << 3 << u"question"_s << true << u"Q: {question}"_s << 0;
        // Only the exact "{question}" counts as present, so "{Question}" does not stop the token
        // being appended.
        QTest::addRow("case-sensitive test") << u"{Question}"_s << -1 << -1 << u"question"_s
                                             << false << u"{Question}{question}"_s << 20;
        // Both offsets are held to the text's length 2, so the token goes in at 2 and the caret
        // ends at 2 + 10 = 12.
        QTest::addRow("offsets beyond the text held to its end")
            << u"ab"_s << 9 << 12 << u"question"_s << false << u"ab{question}"_s << 12;
        // The emoji is a surrogate pair of two UTF-16 units, so offset 2 falls just after it and
        // the caret ends at 2 + 10 = 12.
        QTest::addRow("text beyond ASCII counts code units")
            << u"\U0001F600!"_s << 2 << 2 << u"analysis"_s << false << u"\U0001F600{analysis}!"_s
            << 12;
    }
    void insertPlaceholderInEditor_selection_placesToken()
    {
        QFETCH(QString, text);
        QFETCH(int, base);
        QFETCH(int, extent);
        QFETCH(QString, name);
        QFETCH(bool, already);
        QFETCH(QString, result);
        QFETCH(int, caret);
        const EditorInsertion edit = insertPlaceholderInEditor(text, base, extent, name);
        QCOMPARE(edit.alreadyAdded, already);
        QCOMPARE(edit.text, result);
        // The token is always "{" + name + "}", even when nothing is inserted.
        QCOMPARE(edit.token, u'{' + name + u'}');
        // The caret and the from/to splice are checked only when a token is inserted, so the caret
        // value in the "already there" row is never compared.
        if (!already) {
            QCOMPARE(edit.caret, caret);
            // The edit the editor applies gives the same text.
            QCOMPARE(text.left(edit.from) + edit.token + text.mid(edit.to), result);
        }
    }
};

QTEST_GUILESS_MAIN(PlaceholderInsertionTest)
#include "placeholder_insertion_test.moc"
