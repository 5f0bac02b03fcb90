// The ai_stream driver against a scripted server on loopback.

#include "support/fake_http_server.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using quillmere::test::FakeHttpServer;

// Runs the driver as a child process for each data row, with every provider's base URL pointed at
// m_server. It checks the exit, the stdout lines, the stderr, and the one request, if any, that
// the server received.
class AiStreamTest : public QObject
{
    Q_OBJECT

    FakeHttpServer m_server;
    // Holds the input files the driver reads; it is removed along with the test object.
    QTemporaryDir m_dir;

    // Returns the written file's path, or an empty string when the file cannot be opened, which
    // then reaches the driver as an empty path argument.
    QString write(const QString &name, const QByteArray &content)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(content);
        return file.fileName();
    }

private Q_SLOTS:
    void run_eachProvider_printsItemsAsJsonLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("stdoutText");
        QTest::addColumn<QByteArray>("target");

        // Shared by two rows that expect the same stdout and the same request path, so both read
        // the same body format.
        const QByteArray chat =
            "data: {\"choices\":[{\"delta\":{\"content\":\"Hi \\\"there\\\"\"}}]}\n"
            "data: {\"choices\":[{\"delta\":{\"content\":\"\\u00e9\\n\"}}]}\n"
            "data: [DONE]\n";
        QTest::addRow("openai analysis")
            << QStringList{u"--model"_s, u"gpt-4o"_s, u"--key"_s, u"openai=drv-key-1"_s} << chat
            << QByteArray("\"Hi \\\"there\\\"\"\n\"\xc3\xa9\\n\"\n")
            << QByteArray("/v1/chat/completions");
        QTest::addRow("xai analysis")
            << QStringList{u"--model"_s, u"grok-3-beta"_s, u"--key"_s, u"xai=drv-key-1"_s} << chat
            << QByteArray("\"Hi \\\"there\\\"\"\n\"\xc3\xa9\\n\"\n")
            << QByteArray("/v1/chat/completions");
        QTest::addRow("anthropic enhancement")
            << QStringList{u"--model"_s,   u"claude-3-5-sonnet-20240620"_s,
                           u"--key"_s,     u"anthropic=drv-key-1"_s,
                           u"--enhance"_s, u"--question"_s,
                           u"q"_s,         u"--analysis"_s,
                           u"a"_s}
            << QByteArray("data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":"
                          "\"text_delta\",\"text\":\"'Better?'\"}}\n")
            << QByteArray("\"Better?\"\n") << QByteArray("/v1/messages");
        QTest::addRow("gemini analysis")
            << QStringList{u"--model"_s, u"gemini-1.5-flash"_s, u"--key"_s, u"gemini=drv-key-1"_s}
            << QByteArray("data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"G\"}]}}]}\n")
            << QByteArray("\"G\"\n")
            << QByteArray("/v1beta/models/gemini-1.5-flash:streamGenerateContent?alt=sse");
        // No key is given, so the driver is expected to print the error item and send nothing; the
        // empty target means no request may arrive.
        QTest::addRow("no key")
            << QStringList{u"--model"_s, u"o3"_s} << QByteArray()
            << QByteArray("\"Error: OpenAI API key not set. Please add your OpenAI API key in "
                          "settings.\"\n")
            << QByteArray();
    }
    void run_eachProvider_printsItemsAsJsonLines()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, stdoutText);
        QFETCH(QByteArray, target);

        // The server is shared by every row, so its recorded requests and its response are reset
        // first.
        m_server.reset();
        m_server.setResponse(FakeHttpServer::body(body));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QUILLMERE_OPENAI_BASE_URL", "QUILLMERE_XAI_BASE_URL",
                                 "QUILLMERE_ANTHROPIC_BASE_URL", "QUILLMERE_GEMINI_BASE_URL"})
            env.insert(QString::fromLatin1(name), m_server.baseUrl());
        process.setProcessEnvironment(env);
        // The prompt's placeholder is expected to be filled with the contents file's text, which
        // is why the request body is later checked for that text.
        args << u"--contents-file"_s << write(u"contents.txt"_s, "FILES") << u"--prompt-file"_s
             << write(u"prompt.txt"_s, "Look at {file_contents}");
        process.start(QStringLiteral(AI_STREAM_PROGRAM), args);
        // QTRY_VERIFY_WITH_TIMEOUT processes events between checks, so this process keeps its
        // event loop running while the driver runs; after 30000 ms the test fails.
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000);

        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), stdoutText);
        const QByteArray console = process.readAllStandardError();
        QVERIFY(console.contains("[AiService]"));
        // The key's value must not appear anywhere in the driver's stderr.
        QVERIFY(!console.contains("drv-key-1"));
        if (target.isEmpty()) {
            QVERIFY(m_server.requests().isEmpty());
        } else {
            QCOMPARE(m_server.requests().size(), 1);
            QCOMPARE(m_server.requests().constFirst().target, target);
            QVERIFY(m_server.requests().constFirst().body.contains("FILES"));
        }
    }
};

QTEST_GUILESS_MAIN(AiStreamTest)
#include "ai_stream_test.moc"
