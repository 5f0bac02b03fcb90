// The model_format driver: its modes, its input and its exact output lines.

#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

// Feeds each row's input on stdin to the driver, in the mode its arguments name, and compares all
// of stdout byte for byte.
class ModelFormatTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void modelFormat_modes_printExpectedLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        // Rounds to thousands with a separator: 999500 is expected as "1,000K", not as a millions
        // value.
        QTest::addRow("context K") << QStringList{u"context"_s, u"999500"_s} << QByteArray()
                                   << QByteArray("1,000K Context\n");
        // 1000000000 is expected in millions, as "1,000M".
        QTest::addRow("context M") << QStringList{u"context"_s, u"1000000000"_s} << QByteArray()
                                   << QByteArray("1,000M Context\n");
        // Each field gets its own line, holding its message, or "-" when it passes.
        QTest::addRow("check failing")
            << QStringList{u"check"_s}
            << QByteArray(R"({"name": "", "description": "d", "code": "Gemini-x", "window": "0"})")
            << QByteArray("Model Name: Please enter a model name\nDescription: -\n"
                          "Model Code: Model code must start with \"gemini-\"\n"
                          "Context Window: Please enter a valid number\n");
        // A name of one space passes, and a passing check also prints the derived badge and
        // context window lines.
        QTest::addRow("check passing")
            << QStringList{u"check"_s}
            << QByteArray(
                   R"({"name": " ", "description": "d", "code": "gemini-x-exp", "window": "1"})")
            << QByteArray("Model Name: -\nDescription: -\nModel Code: -\nContext Window: -\n"
                          "badge: EXPERIMENTAL\ncontextWindow: 1\n");
        QTest::addRow("tap without key")
            << QStringList{u"tap"_s} << QByteArray(R"({"brand": "google", "key": null})")
            << QByteArray("No API key for Google. Please add your API key in settings.\n");
        // A null key and an empty key differ: only null gives the message, while an empty string
        // prints "-".
        QTest::addRow("tap with empty key")
            << QStringList{u"tap"_s} << QByteArray(R"({"brand": "openai", "key": ""})")
            << QByteArray("-\n");
        // One model list is shared by the pick rows; each row expects either an index into it or
        // "keep".
        const QByteArray list = R"("models": [["anthropic", "claude"], ["openai", "gpt"],
            ["google", "gemini-2.5-flash-preview-04-17"]])";
        QTest::addRow("screen-sync writes")
            << QStringList{u"pick"_s, u"screen-sync"_s}
            << QByteArray(R"({"current": "gpt", "selected": "claude", )" + list + "}")
            << QByteArray("1\n");
        QTest::addRow("screen-sync error code")
            << QStringList{u"pick"_s, u"screen-sync"_s}
            << QByteArray(R"({"current": "error", "selected": null, )" + list + "}")
            << QByteArray("keep\n");
        QTest::addRow("panel-sync default")
            << QStringList{u"pick"_s, u"panel-sync"_s}
            << QByteArray(R"({"current": "gone", "selected": "claude", )" + list + "}")
            << QByteArray("2\n");
        QTest::addRow("chip") << QStringList{u"pick"_s, u"chip"_s}
                              << QByteArray(R"({"current": "claude", "selected": null, )" + list
                                            + "}")
                              << QByteArray("0\n");
    }
    void modelFormat_modes_printExpectedLines()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        QProcess process;
        process.start(QStringLiteral(MODEL_FORMAT_PROGRAM), args);
        QVERIFY(process.waitForStarted());
        process.write(input);
        // Closing the write channel gives the driver the end of its input, also for rows whose
        // input is empty.
        process.closeWriteChannel();
        // The driver must finish within 60000 ms and exit with code 0 before stdout is compared.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), output);
    }
};

QTEST_GUILESS_MAIN(ModelFormatTest)
#include "model_format_test.moc"
