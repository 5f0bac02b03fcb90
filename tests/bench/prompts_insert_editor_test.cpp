// "prompts insert editor": the prompt editor's chip insertion through the driver, as JSON.

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

class PromptsInsertEditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs the JSON written to the program's stdin with the object it must print. Base
    // and extent are the selection's two ends, so base 4 with extent 2 selects "XX" at offsets 2
    // to 4, read from right to left.
    void insertEditor_input_printsTextCaretAndMessage_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        // "XX" gives way to the ten characters of "{question}", which puts the caret at 2 + 10 =
        // 12.
        QTest::addRow("right to left selection")
            << QByteArray(R"({"text": "a XX b", "base": 4, "extent": 2, "name": "question"})")
            << QByteArray(R"({"caret": 12, "message": null, "text": "a {question} b"})");
        // With both ends at -1 the chip goes after the three characters of "Q: ", so the caret
        // lands at 3 + 10 = 13.
        QTest::addRow("no caret appends")
            << QByteArray(R"({"text": "Q: ", "base": -1, "extent": -1, "name": "analysis"})")
            << QByteArray(R"({"caret": 13, "message": null, "text": "Q: {analysis}"})");
        // When the text already holds the chip, the text is left unchanged, the caret is null and
        // a message is returned instead.
        QTest::addRow("already added")
            << QByteArray(R"({"text": "{question}", "base": 0, "extent": 0, "name": "question"})")
            << QByteArray(
                   R"({"caret": null, "message": "{question} already added.", "text": "{question}"})");
    }
    void insertEditor_input_printsTextCaretAndMessage()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QProcess process;
        process.start(QStringLiteral(PROMPTS_PROGRAM), {u"insert"_s, u"editor"_s});
        QVERIFY(process.waitForStarted());
        process.write(input);
        // Closing stdin marks the end of input, so a program that reads until its input runs out
        // can finish.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray out = process.readAllStandardOutput();
        // Parsing the JSON ignores a trailing newline, so the newline is checked on the raw bytes.
        QVERIFY(out.endsWith('\n'));
        // Comparing parsed objects ignores key order and spacing. Output that does not parse
        // yields an empty object, and the comparison then fails.
        QCOMPARE(QJsonDocument::fromJson(out).object(), QJsonDocument::fromJson(expected).object());
    }
};

QTEST_GUILESS_MAIN(PromptsInsertEditorTest)
#include "prompts_insert_editor_test.moc"
