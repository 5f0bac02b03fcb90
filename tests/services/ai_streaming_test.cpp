// The provider operations against a scripted server on loopback: requests, stream reading,
// failures, cancellation and stalls.

#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "services/ai/reply_stream.h"
#include "services/ai_service.h"
#include "support/console_capture.h"
#include "support/fake_http_server.h"
#include "support/stream_collect.h"

#include <QtTest>

#include <QCoroTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace Qt::StringLiterals;

using namespace quillmere;
using quillmere::test::ConsoleCapture;
using quillmere::test::FakeHttpServer;
using quillmere::test::ResponseStep;
using quillmere::test::ScriptedResponse;

namespace {

// The key is distinctive enough that any console line or item holding it, or its slice kKey.mid(2,
// 12), can only have come from the key itself.
const QString kKey = QStringLiteral("k-Distinctive-5c1e-KEY");

// A provider and the model code that selects it.
QString modelFor(const QString &provider)
{
    // Any name not listed here maps to Gemini. The codes must fall under the service's prefix
    // rules, since Harness lets the service pick the provider from the code.
    if (provider == QLatin1String("openai"))
        return QStringLiteral("gpt-4o");
    if (provider == QLatin1String("xai"))
        return QStringLiteral("grok-3-beta");
    if (provider == QLatin1String("anthropic"))
        return QStringLiteral("claude-3-7-sonnet@20250219");
    return QStringLiteral("gemini-2.0-flash");
}

// These labels are the provider names used in the service's error items and console lines; the
// tests build their expected texts from them.
QString labelFor(const QString &provider)
{
    if (provider == QLatin1String("openai"))
        return QStringLiteral("OpenAI");
    if (provider == QLatin1String("xai"))
        return QStringLiteral("xAI");
    if (provider == QLatin1String("anthropic"))
        return QStringLiteral("Anthropic");
    return QStringLiteral("Gemini");
}

/// A container whose four keys and model code are fixed.
struct Harness
{
    // All four key providers get the same key, so whichever provider the model selects has it.
    // std::nullopt means no key at all, while an empty QString is a present, empty key. container
    // is declared before service, so it is built before service reads from it.
    explicit Harness(const QString &model, std::optional<QString> key = kKey)
        : container({
            geminiApiKeyProvider.overrideWithValue(key),
            openAIApiKeyProvider.overrideWithValue(key),
            anthropicApiKeyProvider.overrideWithValue(key),
            xAIApiKeyProvider.overrideWithValue(key),
            currentModelProvider.overrideWithValue(model),
        })
        , service(container.read(aiProvider))
    {}

    // The provider-specific method is called directly instead of the public entry point. No prompt
    // assembly or formatting text is added, so the request body holds exactly the prompt given.
    QCoro::AsyncGenerator<QString> generate(const QString &prompt)
    {
        switch (service->providerType()) {
        case AiProviderType::google:
            return service->_generateWithGemini(prompt);
        case AiProviderType::anthropic:
            return service->_generateWithAnthropic(prompt);
        case AiProviderType::openai:
            return service->_generateWithOpenAI(prompt);
        case AiProviderType::xai:
            return service->_generateWithXAI(prompt);
        }
        return {};
    }
    // A null token is accepted, and the stream then runs to its end; most tests call enhance
    // without one.
    QCoro::AsyncGenerator<QString> enhance(const QString &prompt, CancellationTokenPtr token = {})
    {
        switch (service->providerType()) {
        case AiProviderType::google:
            return service->_enhanceQuestionWithGemini(prompt, token);
        case AiProviderType::anthropic:
            return service->_enhanceQuestionWithAnthropic(prompt, token);
        case AiProviderType::openai:
            return service->_enhanceQuestionWithOpenAI(prompt, token);
        case AiProviderType::xai:
            return service->_enhanceQuestionWithXAI(prompt, token);
        }
        return {};
    }

    state::Container container;
    AiServicePtr service;
};

// "|~|" in a body marks a pause, so the parts reach the client in separate reads.
ScriptedResponse scripted(const QByteArray &body, int status = 200, bool close = true)
{
    // The body is split at every "|", so a "|" in a body passed here always acts as a marker. For
    // example, "A|~|B" splits into "A", "~", "B": part A goes out with delay 0 and part B with
    // delay 40.
    ScriptedResponse r;
    r.status = status;
    r.close = close;
    int delay = 0;
    for (const QByteArray &part : body.split('|')) {
        if (part == "~") {
            delay = 40;
            continue;
        }
        r.body.append({part, delay});
        // The delay applies to the one part after a marker and is then reset, so each "|~|" pauses
        // once.
        delay = 0;
    }
    return r;
}

// Builds one OpenAI-style event: a data line plus the empty line that ends it. content is spliced
// in unescaped, so callers pass JSON-escaped text, such as \\\" for a quotation mark.
QByteArray chat(const QByteArray &content)
{
    return "data: {\"id\":\"c1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + content
           + "\"}}]}\n\n";
}

QByteArray anth(const QByteArray &text)
{
    // Only this text_delta shape carries output text; the event line names the same type as the
    // data line.
    return "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
           "\"delta\":{\"type\":\"text_delta\",\"text\":\""
           + text + "\"}}\n\n";
}

QByteArray gem(const QByteArray &text)
{
    // The CRLF pairs here show that Gemini reading accepts that line ending. By contrast, an
    // OpenAI-style "[DONE]\r" line is not taken as the end marker.
    return "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"" + text
           + "\"}],\"role\":\"model\"},\"index\":0}]}\r\n\r\n";
}

// A provider that writes its whole response at once, from a thread of its own: what the client
// has not read waits in the network, never in this process.
class BurstServer
{
public:
    // The address is zeroed, so the port is 0 and the system picks a free one, which getsockname
    // then reports. The thread starts last, once the port is known.
    explicit BurstServer(QByteArray response)
        : m_response(std::move(response))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(m_listener, 1);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The listener is shut down before join because serve() may still be blocked in accept when no
    // client came. The listener is closed only after join, so the descriptor stays valid while the
    // thread may still use it.
    ~BurstServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    // ReplyStream posts straight to this address; the path is the chat completions target.
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1/v1/chat/completions"_s.arg(m_port)); }

private:
    void serve()
    {
        // accept fails once the listener has been shut down, and serve then ends without a client.
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        // The request is read first: closing with unread bytes would reset the connection.
        QByteArray request;
        char buffer[4096];
        // end stays -1 until the head has arrived. It then becomes the head length plus
        // Content-Length: a blank line found at 120 with "content-length: 2" gives end = 120 + 4 +
        // 2 = 126. Reading stops once 126 bytes are in, or when the peer closes or fails.
        for (qsizetype end = -1; end < 0 || request.size() < end;) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, n);
            const qsizetype head = request.indexOf("\r\n\r\n");
            if (end < 0 && head >= 0) {
                // Searching a lower-cased copy matches the header name in any case; 15 is the
                // length of "content-length:".
                const qsizetype at = request.toLower().indexOf("content-length:");
                end = head + 4
                      + request.mid(at + 15, request.indexOf('\r', at) - at - 15)
                            .trimmed()
                            .toLongLong();
            }
        }
        // Sending repeats until the whole response is out, since send may take only part of it.
        // MSG_NOSIGNAL turns a write to a closed peer into an error return rather than a SIGPIPE
        // that would end the test process.
        for (qsizetype sent = 0; sent < m_response.size();) {
            const ssize_t n = ::send(client, m_response.constData() + sent,
                                     size_t(m_response.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::close(client);
    }

    // The whole raw HTTP response, head included, written as fast as the socket takes it.
    QByteArray m_response;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

// The second field of /proc/self/statm is the resident set size in pages, so it is multiplied by
// the page size. For example, 1000 pages at 4096 bytes each give 4,096,000. When the file cannot
// be read, both readings are 0.
qint64 residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// Drains the generator into a list. The hook gets the items so far after each item: returning true
// goes on reading, and returning false stops reading and drops the stream.
QStringList run(QCoro::AsyncGenerator<QString> stream, test::ItemHook hook = {})
{
    return test::collect(std::move(stream), std::move(hook));
}

} // namespace

class AiStreamingTest : public QObject
{
    Q_OBJECT

    FakeHttpServer *m_server = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new FakeHttpServer(this);
        const QByteArray base = m_server->baseUrl().toUtf8();
        // All four providers point at the one fake server. The Anthropic base carries a trailing
        // slash, yet its request target still comes out as /v1/messages.
        qputenv("QUILLMERE_OPENAI_BASE_URL", base);
        qputenv("QUILLMERE_XAI_BASE_URL", base);
        qputenv("QUILLMERE_ANTHROPIC_BASE_URL", base + "/");
        qputenv("QUILLMERE_GEMINI_BASE_URL", base);
    }

    void init()
    {
        // Each test starts with an empty request log and a listening server, because
        // refuseConnections in an earlier test stops listening.
        m_server->reset();
        m_server->resumeListening();
        // A long stall limit here means only tests that lower it can see stall failures.
        ai::setStallTimeout(std::chrono::seconds(120));
    }

    void request_eachOperation_matchesWire_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("enhance");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");

        const QByteArray json = "application/json; charset=utf-8";
        // This is the prompt from the test body in JSON form. It shows that quotes, line feed, tab
        // and backslash are escaped, while the slash and the non-ASCII characters go out as raw
        // UTF-8.
        const QByteArray p = "\"Say \\\"hi\\\"\\n\\t\xc3\xa4\xf0\x9f\x98\x80 / \\\\ end\"";
        // The rows pin per-operation differences. Limits are 4000 for generation and 300 for
        // enhancement. OpenAI generation sends an empty system message. xAI generation names its
        // limit max_tokens, but xAI enhancement uses max_completion_tokens. Gemini sends one body
        // for both operations, with no limit.
        QTest::addRow("openai generation")
            << u"openai"_s << false << QByteArray("/v1/chat/completions") << json
            << "{\"model\":\"gpt-4o\",\"messages\":[{\"role\":\"system\",\"content\":\"\"},"
               "{\"role\":\"user\",\"content\":"
                   + p + "}],\"stream\":true,\"max_completion_tokens\":4000}";
        QTest::addRow("xai generation")
            << u"xai"_s << false << QByteArray("/v1/chat/completions") << json
            << "{\"model\":\"grok-3-beta\",\"messages\":[{\"role\":\"system\",\"content\":\"You "
               "are a helpful AI assistant\"},{\"role\":\"user\",\"content\":"
                   + p + "}],\"stream\":true,\"max_tokens\":4000}";
        QTest::addRow("openai enhancement")
            << u"openai"_s << true << QByteArray("/v1/chat/completions") << json
            << "{\"model\":\"gpt-4o\",\"messages\":[{\"role\":\"system\",\"content\":\"You are a "
               "helpful AI assistant that improves a users question\"},{\"role\":\"user\","
               "\"content\":"
                   + p + "}],\"stream\":true,\"max_completion_tokens\":300}";
        QTest::addRow("xai enhancement")
            << u"xai"_s << true << QByteArray("/v1/chat/completions") << json
            << "{\"model\":\"grok-3-beta\",\"messages\":[{\"role\":\"system\",\"content\":\"You "
               "are a helpful AI assistant.\"},{\"role\":\"user\",\"content\":"
                   + p + "}],\"stream\":true,\"max_completion_tokens\":300}";
        QTest::addRow("anthropic generation")
            << u"anthropic"_s << false << QByteArray("/v1/messages") << json
            << "{\"model\":\"claude-3-7-sonnet@20250219\",\"max_tokens\":4000,\"messages\":[{"
               "\"role\":\"user\",\"content\":"
                   + p + "}],\"stream\":true}";
        QTest::addRow("anthropic enhancement")
            << u"anthropic"_s << true << QByteArray("/v1/messages") << json
            << "{\"model\":\"claude-3-7-sonnet@20250219\",\"max_tokens\":300,\"messages\":[{"
               "\"role\":\"user\",\"content\":"
                   + p + "}],\"stream\":true}";
        const QByteArray geminiBody =
            "{\"contents\":[{\"role\":\"user\",\"parts\":[{\"text\":" + p + "}]}]}";
        const QByteArray geminiTarget =
            "/v1beta/models/gemini-2.0-flash:streamGenerateContent?alt=sse";
        QTest::addRow("gemini generation")
            << u"gemini"_s << false << geminiTarget << QByteArray("application/json") << geminiBody;
        QTest::addRow("gemini enhancement")
            << u"gemini"_s << true << geminiTarget << QByteArray("application/json") << geminiBody;
    }
    void request_eachOperation_matchesWire()
    {
        QFETCH(QString, provider);
        QFETCH(bool, enhance);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);

        // An empty body is enough here, because only the request is compared.
        m_server->setResponse(FakeHttpServer::body(""));
        Harness h(modelFor(provider));
        const QString prompt = QStringLiteral("Say \"hi\"\n\t\u00e4\U0001F600 / \\ end");
        run(enhance ? h.enhance(prompt) : h.generate(prompt));

        QCOMPARE(m_server->requests().size(), 1);
        const auto request = m_server->requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, target);
        QCOMPARE(request.header("Content-Type"), contentType);
        QCOMPARE(request.body, body);
        const QByteArray key = kKey.toUtf8();
        // The bearer header belongs to the OpenAI-style providers. Anthropic and Gemini carry the
        // key in their own headers and send no Authorization header at all.
        if (provider == QLatin1String("openai") || provider == QLatin1String("xai")) {
            QCOMPARE(request.header("Authorization"), "Bearer " + key);
        } else if (provider == QLatin1String("anthropic")) {
            QCOMPARE(request.header("x-api-key"), key);
            QCOMPARE(request.header("anthropic-version"), QByteArray("2023-06-01"));
            QVERIFY(request.header("Authorization").isNull());
        } else {
            QCOMPARE(request.header("x-goog-api-key"), key);
            QVERIFY(request.header("Authorization").isNull());
        }
    }

    void request_emptyKey_sentUnchanged_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("key"); // null or empty: both are a present, empty key
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value"); // as the server reads it, trailing space trimmed
        for (const QString &key : {QString(), QStringLiteral("")}) {
            const char *kind = key.isNull() ? "null" : "empty";
            QTest::addRow("openai %s", kind)
                << u"openai"_s << key << QByteArray("Authorization") << QByteArray("Bearer");
            QTest::addRow("xai %s", kind)
                << u"xai"_s << key << QByteArray("Authorization") << QByteArray("Bearer");
            QTest::addRow("anthropic %s", kind)
                << u"anthropic"_s << key << QByteArray("x-api-key") << QByteArray();
            QTest::addRow("gemini %s", kind)
                << u"gemini"_s << key << QByteArray("x-goog-api-key") << QByteArray();
        }
    }
    void request_emptyKey_sentUnchanged()
    {
        QFETCH(QString, provider);
        QFETCH(QString, key);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, value);
        m_server->setResponse(FakeHttpServer::body(""));
        Harness h(modelFor(provider), key);
        run(h.generate(QStringLiteral("p")));
        QCOMPARE(m_server->requests().size(), 1);
        const auto headers = m_server->requests().constFirst().headers;
        // Header names are compared without case, since the test does not rely on the case the
        // client writes them in.
        const auto sent = std::find_if(headers.begin(), headers.end(), [&](const auto &h) {
            return h.first.compare(header, Qt::CaseInsensitive) == 0;
        });
        QVERIFY2(sent != headers.end(), header.constData());
        // An empty value is turned into a null QByteArray, so it compares equal to the null
        // expected in the non-bearer rows.
        QCOMPARE(sent->second.isEmpty() ? QByteArray() : sent->second, value);
    }

    void generation_body_emitsPieces_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("consoleLine");

        // The split falls inside a JSON key, so the reader must keep a partial line until its line
        // feed arrives rather than parse each read on its own.
        QTest::addRow("line split over two reads")
            << u"openai"_s
            << QByteArray("data: {\"choices\":[{\"delta\":{\"con|~|tent\":\"Hello\"}}]}\n")
            << QStringList{u"Hello"_s} << QString();
        // The split falls inside a two-byte character. Decoding has to wait for the rest of it, or
        // the character would be lost.
        QTest::addRow("multi-byte character split over two reads")
            << u"openai"_s
            << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"\xc3|~|\xa4\"}}]}\n")
            << QStringList{QStringLiteral("\u00e4")} << QString();
        // A last line with no line feed is still parsed when the body ends.
        QTest::addRow("no final line feed")
            << u"openai"_s << chat("A") + "data: {\"choices\":[{\"delta\":{\"content\":\"B\"}}]}"
            << QStringList{u"A"_s, u"B"_s} << QString();
        // Only "data: " with its space starts a data line; a line starting "data:" without it is
        // passed over without a log line.
        QTest::addRow("data without space skipped")
            << u"openai"_s << "data:{\"choices\":[{\"delta\":{\"content\":\"X\"}}]}\n" + chat("Y")
            << QStringList{u"Y"_s} << QString();
        // A null content yields nothing, while an empty string is emitted as a real, empty item.
        QTest::addRow("null content skipped, empty content emitted")
            << u"openai"_s
            << "data: {\"choices\":[{\"delta\":{\"content\":null}}]}\n" + chat("") + chat("Z")
            << QStringList{u""_s, u"Z"_s} << QString();
        // An event with an empty choices array is logged as a parse error and skipped, and reading
        // goes on to the next line.
        QTest::addRow("empty choices logged and skipped")
            << u"openai"_s << "data: {\"choices\":[],\"usage\":{\"total_tokens\":3}}\n" + chat("a")
            << QStringList{u"a"_s} << u"[AiService] Error parsing OpenAI chunk: "_s;
        QTest::addRow("unparsable line logged and skipped")
            << u"xai"_s << "data: {nope\n" + chat("a") << QStringList{u"a"_s}
            << u"[AiService] Error parsing xAI chunk: "_s;
        QTest::addRow("content that is not text logged and skipped")
            << u"openai"_s << "data: {\"choices\":[{\"delta\":{\"content\":5}}]}\n" + chat("a")
            << QStringList{u"a"_s} << u"[AiService] Error parsing OpenAI chunk: "_s;
        // For OpenAI-style reading, [DONE] does not stop the stream: text after it is still
        // emitted.
        QTest::addRow("DONE in the middle does not stop reading")
            << u"openai"_s << chat("a") + "data: [DONE]\n\n" + chat("b")
            << QStringList{u"a"_s, u"b"_s} << QString();
        QTest::addRow("DONE at the end")
            << u"xai"_s << chat("a") + chat("b") + "data: [DONE]\n\n"
            << QStringList{u"a"_s, u"b"_s} << u"[AiService] Finished receiving response from xAI"_s;
        // The CR stays on each line. The JSON line still parses, because CR is JSON whitespace.
        // But "[DONE]\r" no longer matches the end marker, so it is parsed as a chunk and logged
        // as an error.
        QTest::addRow("carriage return stays part of the line")
            << u"openai"_s
            << QByteArray(
                   "data: {\"choices\":[{\"delta\":{\"content\":\"r\"}}]}\r\ndata: [DONE]\r\n")
            << QStringList{u"r"_s} << u"[AiService] Error parsing OpenAI chunk: "_s;
        // Only text_delta deltas are emitted. Start events, pings, an input_json_delta and even an
        // error event are passed over without ending the stream, and message_stop logs the finish
        // line.
        QTest::addRow("anthropic events, pings and other deltas")
            << u"anthropic"_s
            << QByteArray("event: message_start\n"
                          "data: {\"type\":\"message_start\",\"message\":{\"id\":\"m\"}}\n\n"
                          "event: content_block_start\n"
                          "data: {\"type\":\"content_block_start\",\"index\":0,"
                          "\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"
                          "event: ping\ndata: {\"type\": \"ping\"}\n\n")
                   + anth("Hel")
                   + "event: content_block_delta\ndata: {\"type\":\"content_block_delta\","
                     "\"index\":1,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{\"}}"
                     "\n\n"
                   + anth("lo")
                   + "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":"
                     "\"overloaded_error\",\"message\":\"Overloaded\"}}\n\n"
                   + anth("!") + "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"
            << QStringList{u"Hel"_s, u"lo"_s, u"!"_s}
            << u"[AiService] Finished receiving response from Anthropic"_s;
        // A valid text delta whose text holds "data: [DONE]" is skipped entirely, not emitted.
        QTest::addRow("anthropic DONE inside a text delta skipped")
            << u"anthropic"_s << anth("say data: [DONE] now") + anth("ok") << QStringList{u"ok"_s}
            << QString();
        QTest::addRow("anthropic empty text delta emitted")
            << u"anthropic"_s << anth("") + anth("x") << QStringList{u""_s, u"x"_s} << QString();
        QTest::addRow("anthropic delta text not a string logged")
            << u"anthropic"_s
            << "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\","
               "\"text\":1}}\n"
                   + anth("x")
            << QStringList{u"x"_s} << u"[AiService] Error parsing Anthropic chunk: "_s;
        // Invalid UTF-8 after good text ends generation. The text so far stays, a failure item
        // follows, and the console gets the matching error line. The pause makes the bad line
        // arrive in a later read than "ok".
        QTest::addRow("malformed UTF-8 mid-body")
            << u"openai"_s
            << chat("ok") + "|~|data: {\"choices\":[{\"delta\":{\"content\":\"\xff\"}}]}\n"
            << QStringList{u"ok"_s, u"Error using OpenAI API: Invalid UTF-8 in response body"_s}
            << u"[AiService] Error in OpenAI generation: Invalid UTF-8 in response body"_s;
        QTest::addRow("anthropic malformed UTF-8")
            << u"anthropic"_s << anth("ok") + anth("\xc0\xaf")
            << QStringList{u"ok"_s, u"Error using Anthropic API: Invalid UTF-8 in response body"_s}
            << QString();
        // A last chunk whose parts array is empty emits nothing and is logged with length 0.
        QTest::addRow("gemini chunks, a chunk without text")
            << u"gemini"_s
            << gem("Hel") + "|~|" + gem("lo")
                   + "data: {\"candidates\":[{\"content\":{\"parts\":[]},\"finishReason\":"
                     "\"STOP\"}]}\r\n\r\n"
            << QStringList{u"Hel"_s, u"lo"_s}
            << u"[AiService] Raw Gemini Response Chunk length: 0 chars"_s;
        // The text parts of one chunk are joined into one item, and a part without text is left
        // out, so "a" and "b" give "ab".
        QTest::addRow("gemini parts joined")
            << u"gemini"_s
            << QByteArray("data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"a\"},"
                          "{\"inlineData\":{}},{\"text\":\"b\"}]}}]}\n")
            << QStringList{u"ab"_s} << u"[AiService] Finished receiving response from Gemini"_s;
        QTest::addRow("gemini blocked prompt")
            << u"gemini"_s
            << QByteArray("data: {\"promptFeedback\":{\"blockReason\":\"SAFETY\"}}\n")
            << QStringList{u"Error using Gemini API: The prompt was blocked: SAFETY"_s}
            << u"[AiService] Error in Gemini generation: The prompt was blocked: SAFETY"_s;
        // A finishReason of SAFETY ends the stream with an error item, and the text "more" in that
        // same chunk is not emitted.
        QTest::addRow("gemini safety stop after text")
            << u"gemini"_s
            << gem("partial")
                   + "data: {\"candidates\":[{\"finishReason\":\"SAFETY\",\"content\":{\"parts\":"
                     "[{\"text\":\"more\"}]}}]}\n"
            << QStringList{u"partial"_s,
                           u"Error using Gemini API: The response was stopped: SAFETY"_s}
            << QString();
        QTest::addRow("gemini recitation stop")
            << u"gemini"_s
            << QByteArray("data: {\"candidates\":[{\"finishReason\":\"RECITATION\"}]}\n")
            << QStringList{u"Error using Gemini API: The response was stopped: RECITATION"_s}
            << QString();
        QTest::addRow("gemini malformed UTF-8")
            << u"gemini"_s << gem("ok") + gem("\xed\xa0\x80")
            << QStringList{u"ok"_s, u"Error using Gemini API: Invalid UTF-8 in response body"_s}
            << QString();
    }
    void generation_body_emitsPieces()
    {
        QFETCH(QString, provider);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, items);
        QFETCH(QString, consoleLine);

        ConsoleCapture console;
        m_server->setResponse(scripted(body));
        Harness h(modelFor(provider));
        // Only when a row names a console line is the console checked. The rows give just the
        // start of the expected line.
        QCOMPARE(run(h.generate(QStringLiteral("prompt"))), items);
        if (!consoleLine.isEmpty())
            QVERIFY2(!console.matching(consoleLine).isEmpty(),
                     qPrintable(console.lines().join(u'\n')));
    }

    void generation_chunkedTransfer_sameItems_data() { providers(); }
    void generation_chunkedTransfer_sameItems()
    {
        QFETCH(QString, provider);
        const auto line = [&](const QByteArray &t) {
            return provider == QLatin1String("anthropic")
                       ? anth(t)
                       : (provider == QLatin1String("gemini") ? gem(t) : chat(t));
        };
        // Both events have the same length, so the middle is their boundary; three bytes past it
        // the split falls inside the second event.
        const QByteArray body = line("one") + line("two");
        ScriptedResponse response =
            scripted(body.left(body.size() / 2 + 3) + "|~|" + body.mid(body.size() / 2 + 3));
        response.chunked = true;
        m_server->setResponse(response);
        Harness h(modelFor(provider));
        QCOMPARE(run(h.generate(u"p"_s)), (QStringList{u"one"_s, u"two"_s}));
    }

    // 2 million events (116 MB) sent in one burst while the consumer takes nothing for a second:
    // the body waits in the network instead of in memory, and then arrives whole.
    void stream_burstWhileConsumerPauses_memoryStaysBounded()
    {
        const QByteArray event = chat("x");
        const qint64 events = 2'000'000;
        // The head is written by hand with an exact Content-Length, so the body counts as whole
        // only once every event has arrived.
        QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                              "Content-Length: "
                              + QByteArray::number(event.size() * events) + "\r\n\r\n";
        const qsizetype head = response.size();
        response.reserve(head + event.size() * events);
        for (qint64 i = 0; i < events; ++i)
            response += event;
        BurstServer server(response);
        // The baseline is taken before the request, so grown covers all that the stream holds in
        // memory while the consumer sleeps.
        const qint64 before = residentBytes();

        int status = 0;
        qint64 grown = 0;
        qint64 received = 0;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            // The stream posts "{}". status() waits for the head, and next() yields the body in
            // byte pieces until it yields nothing at the end.
            ai::ReplyStream http(server.url(), {{"Content-Type", "application/json"}}, "{}");
            status = co_await http.status();
            if (auto first = co_await http.next())
                received += first->size();
            // While this coroutine sleeps, nobody calls next. Growth must still stay under 16 MiB,
            // far below the body of about 116 MB.
            co_await QCoro::sleepFor(std::chrono::seconds(1));
            grown = residentBytes() - before;
            while (auto bytes = co_await http.next())
                received += bytes->size();
        }());
        QCOMPARE(status, 200);
        QVERIFY2(grown < 16 * 1024 * 1024, qPrintable(u"grew by %1 bytes"_s.arg(grown)));
        // Once reading resumes, every body byte arrives: the count equals the response size minus
        // its head.
        QCOMPARE(received, response.size() - head);
    }

    // Where the body ends decides whether it is whole: a reset is never an end. A body that only
    // the end of the connection frames is whole once the provider's end marker has come, since
    // Qt reads a reset there as an orderly end.
    void operations_bodyEnd_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("enhance");
        QTest::addColumn<QByteArray>("framing");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("failure"); // how the failure item starts; empty: none

        const QString cut = u"The connection closed before the answer was complete"_s;
        const QMap<QString, QByteArray> text = {
            {u"openai"_s, chat("a")}, {u"anthropic"_s, anth("a")}, {u"gemini"_s, gem("a")}};
        const QMap<QString, QByteArray> marker = {
            {u"openai"_s, "data: [DONE]\n\n"},
            {u"anthropic"_s, "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"},
            {u"gemini"_s, "data: {\"candidates\":[{\"content\":{\"parts\":[]},"
                          "\"finishReason\":\"STOP\",\"index\":0}]}\r\n\r\n"}};
        // For each provider and operation there are three rows. With no length and no chunks, only
        // the close ends the body. An orderly close after the end marker is whole. Without the
        // marker, an orderly close and a reset alike keep "a" and add the cut failure.
        for (const QString &provider : {u"openai"_s, u"anthropic"_s, u"gemini"_s}) {
            for (const bool enhance : {false, true}) {
                const QString failure =
                    (enhance ? u"Error enhancing question with %1: "_s : u"Error using %1 API: "_s)
                        .arg(labelFor(provider))
                    + cut;
                const char *op = enhance ? "enhancement" : "generation";
                const QByteArray p = provider.toLatin1();
                const QByteArray &line = text[provider];
                QTest::addRow("%s %s, no length, end marker, orderly close", p.data(), op)
                    << provider << enhance << QByteArray() << line + marker[provider] << false
                    << QStringList{u"a"_s} << QString();
                QTest::addRow("%s %s, no length, no end marker, orderly close", p.data(), op)
                    << provider << enhance << QByteArray() << line << false << QStringList{u"a"_s}
                    << failure;
                QTest::addRow("%s %s, no length, no end marker, reset", p.data(), op)
                    << provider << enhance << QByteArray() << line << true << QStringList{u"a"_s}
                    << failure;
            }
        }
        // For Anthropic a DONE line is not its end marker, so the body still counts as cut.
        QTest::addRow("anthropic, no length, only a DONE line at the end")
            << u"anthropic"_s << false << QByteArray() << anth("a") + "data: [DONE]\n\n"
            << false << QStringList{u"a"_s} << u"Error using Anthropic API: "_s + cut;
        // For OpenAI the DONE line is the marker, so an orderly close after it is whole, and text
        // after it still comes through.
        QTest::addRow("openai, no length, text after a DONE line")
            << u"openai"_s << false << QByteArray() << chat("a") + "data: [DONE]\n\n" + chat("b")
            << false << QStringList{u"a"_s, u"b"_s} << QString();

        const QByteArray line = chat("a");
        // A reset before the promised 500 bytes, or before the last chunk, is a failure even
        // though one line got through.
        QTest::newRow("length, cut by a reset")
            << u"openai"_s << false << QByteArray("Content-Length: 500\r\n") << line << true
            << QStringList{u"a"_s} << u"Error using OpenAI API: "_s;
        QTest::newRow("chunks, cut by a reset")
            << u"openai"_s << false << QByteArray("Transfer-Encoding: chunked\r\n")
            << QByteArray::number(line.size(), 16) + "\r\n" + line + "\r\n"
            << true << QStringList{u"a"_s} << u"Error using OpenAI API: "_s;
        // A body that reaches its Content-Length is whole without any end marker.
        QTest::newRow("length, whole, no end marker")
            << u"openai"_s << false << "Content-Length: " + QByteArray::number(line.size()) + "\r\n"
            << line << false << QStringList{u"a"_s} << QString();
    }
    void operations_bodyEnd()
    {
        QFETCH(QString, provider);
        QFETCH(bool, enhance);
        QFETCH(QByteArray, framing);
        QFETCH(QByteArray, body);
        QFETCH(bool, reset);
        QFETCH(QStringList, items);
        QFETCH(QString, failure);
        ConsoleCapture console;
        ScriptedResponse response;
        // The head goes out as part of the body script, so each row chooses its own framing
        // headers. Connection: close lets the close end an unframed body.
        response.sendHead = false;
        response.reset = reset;
        response.body = {{"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n" + framing
                              + "Connection: close\r\n\r\n",
                          0},
                         {body, 40}};
        m_server->setResponse(response);
        Harness h(modelFor(provider));
        QStringList got = run(enhance ? h.enhance(u"p"_s) : h.generate(u"p"_s));
        if (!failure.isEmpty()) {
            QVERIFY2(!got.isEmpty() && got.constLast().startsWith(failure),
                     qPrintable(got.join(u'|')));
            // The reason after the item's lead must also appear in the console line. For example,
            // "Error using OpenAI API: <reason>" must be matched by "[AiService] Error in OpenAI
            // generation: <reason>". indexOf(": ") finds the end of the lead in either form.
            const QString why = got.takeLast().mid(failure.indexOf(u": "_s) + 2);
            const QString lead = enhance ? u"[AiService] Error in %1 question enhancement: "_s
                                         : u"[AiService] Error in %1 generation: "_s;
            QVERIFY2(console.contains(lead.arg(labelFor(provider)) + why),
                     qPrintable(console.lines().join(u'\n')));
        } else {
            // Rows without a failure must log no error line at all.
            QVERIFY(console.matching(u"[AiService] Error in "_s).isEmpty());
        }
        QCOMPARE(got, items);
    }

    // Nothing the server sends before a whole head counts as progress: interim answers without
    // end or a head that drips in end at the stall limit, long before the real answer would come.
    void generation_headNeverCompletes_failsAtStall_data()
    {
        QTest::addColumn<QList<QByteArray>>("steps");
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: "
                                  + QByteArray::number(chat("a").size()) + "\r\n\r\n" + chat("a");
        // Forty interim heads keep bytes arriving, yet none of them is a final head, so none
        // resets the stall timer.
        QList<QByteArray> interim(40, "HTTP/1.1 100 Continue\r\n\r\n");
        QTest::newRow("100 Continue again and again") << (interim << answer);
        // The head grows one byte per step and never completes until the last step, which is far
        // behind the stall limit.
        QList<QByteArray> drip{"HTTP/1.1 200 OK\r\nX-Slow: "};
        drip.append(QList<QByteArray>(40, "x"));
        drip.append("\r\nContent-Length: " + QByteArray::number(chat("a").size()) + "\r\n\r\n"
                    + chat("a"));
        QTest::newRow("a head one byte at a time") << drip;
    }
    void generation_headNeverCompletes_failsAtStall()
    {
        QFETCH(QList<QByteArray>, steps);
        ai::setStallTimeout(std::chrono::milliseconds(200));
        ScriptedResponse response;
        response.sendHead = false;
        response.close = false;
        for (const QByteArray &step : steps)
            response.body.append({step, 50});
        m_server->setResponse(response);
        Harness h(modelFor(u"openai"_s));
        // The item holds only the stall failure. Neither the interim heads nor the partial head
        // produce any output.
        QCOMPARE(run(h.generate(u"p"_s)),
                 QStringList{u"Error using OpenAI API: No data received for 200 ms"_s});
    }

    // Chunk framing lines of any length neither hold the window's thread nor end a request that
    // cannot go on; a long but legal chunk extension is read as usual.
    void generation_chunkFraming_data()
    {
        QTest::addColumn<QByteArray>("chunks");
        QTest::addColumn<bool>("fails");
        const QByteArray line = chat("a");
        // Its size line stays under the reader's limits, so the chunk is read and its one event
        // emitted.
        QTest::newRow("a 5,000-byte chunk extension")
            << QByteArray::number(line.size(), 16) + ";ext=" + QByteArray(4995, 'e') + "\r\n" + line
                   + "\r\n0\r\n\r\n"
            << false;
        // A size line of 10,000,002 bytes that never ends must fail rather than be buffered
        // without end.
        QTest::newRow("a 10 MB size line") << "1;ext=" + QByteArray(10'000'000, 'e') << true;
        // A chunk declared as one byte, followed by 100,001 bytes without the CRLF that should
        // close it, must fail too.
        QTest::newRow("chunk data past its size, no line feed")
            << "1\r\nab" + QByteArray(100'000, 'b') << true;
    }
    void generation_chunkFraming()
    {
        QFETCH(QByteArray, chunks);
        QFETCH(bool, fails);
        ai::setStallTimeout(std::chrono::milliseconds(500));
        ScriptedResponse response;
        response.sendHead = false;
        // Failing rows keep the connection open, so only the reader's own check or the 500 ms
        // stall can end them. Either way, the single item starts with the OpenAI lead.
        response.close = !fails;
        response.body = {{"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n",
                          0},
                         {chunks, 0}};
        m_server->setResponse(response);
        Harness h(modelFor(u"openai"_s));
        const QStringList items = run(h.generate(u"p"_s));
        if (!fails) {
            QCOMPARE(items, QStringList{u"a"_s});
            return;
        }
        QCOMPARE(items.size(), 1);
        QVERIFY2(items.constFirst().startsWith(u"Error using OpenAI API: "_s),
                 qPrintable(items.constFirst()));
    }

    // An improved question of 1 MiB in 1 KiB events ends at 256 KiB with an error item that
    // says so; every item before it is the whole question so far.
    void enhancement_longQuestion_cutAt256KiB_data() { providers(); }
    void enhancement_longQuestion_cutAt256KiB()
    {
        QFETCH(QString, provider);
        const QByteArray piece(1024, 'q');
        const QByteArray line =
            provider == QLatin1String("anthropic")
                ? anth(piece)
                : (provider == QLatin1String("gemini") ? gem(piece) : chat(piece));
        // The body is 1024 events of 1 KiB each, that is 1 MiB. Each enhancement item is the whole
        // question so far.
        m_server->setResponse(FakeHttpServer::body(line.repeated(1024)));
        Harness h(modelFor(provider));
        qsizetype count = 0;
        bool grows = true;
        QString last;
        run(h.enhance(u"p"_s), [&](const QStringList &items) {
            ++count;
            last = items.constLast();
            // Item n must be n × 1024 characters long; for example, item 3 is 3072. The check runs
            // for the first 256 items, which is 256 KiB.
            if (count <= 256)
                grows = grows && last.size() == count * 1024;
            return true;
        });
        QVERIFY(grows);
        // 256 growing items are followed by one error item.
        QCOMPARE(count, 257);
        QCOMPARE(last, u"Error enhancing question with %1: The improved question is longer than "
                       "256 KiB; the rest was not read"_s.arg(labelFor(provider)));
    }

    // An answer past 16 MiB ends with an error item; what came before it stays.
    void generation_answerPast16MiB_cutWithErrorItem_data() { providers(); }
    void generation_answerPast16MiB_cutWithErrorItem()
    {
        QFETCH(QString, provider);
        const QByteArray piece(512 * 1024, 'a');
        const QByteArray line =
            provider == QLatin1String("anthropic")
                ? anth(piece)
                : (provider == QLatin1String("gemini") ? gem(piece) : chat(piece));
        // The body is 33 pieces of 512 KiB. The first 32 make exactly 16 MiB and arrive whole, one
        // item each. The 33rd would pass the limit, so the 33rd item is the error.
        m_server->setResponse(FakeHttpServer::body(line.repeated(33)));
        ConsoleCapture console;
        Harness h(modelFor(provider));
        const QStringList items = run(h.generate(u"p"_s));
        QCOMPARE(items.size(), 33);
        for (qsizetype i = 0; i < 32; ++i)
            QCOMPARE(items[i].size(), piece.size());
        QCOMPARE(
            items.constLast(),
            u"Error using %1 API: The answer is longer than 16 MiB; the rest was not read"_s.arg(
                labelFor(provider)));
    }

    void generation_status_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("items");

        const QByteArray openAIError = "{\"error\":{\"message\":\"Incorrect API key provided\","
                                       "\"type\":\"invalid_request_error\"}}";
        const QByteArray anthropicError = "{\"type\":\"error\",\"error\":{\"type\":"
                                          "\"overloaded_error\",\"message\":\"Overloaded\"}}";
        // For the OpenAI-style and Anthropic providers, the item is "<label> API error: <status> -
        // <body>", with the body taken verbatim.
        for (const char *provider : {"openai", "xai"}) {
            for (int status : {401, 429, 529}) {
                QTest::addRow("%s %d", provider, status)
                    << QString::fromLatin1(provider) << status << openAIError
                    << QStringList{labelFor(QString::fromLatin1(provider))
                                   + QStringLiteral(" API error: %1 - ").arg(status)
                                   + QString::fromUtf8(openAIError)};
            }
        }
        for (int status : {401, 429, 529}) {
            QTest::addRow("anthropic %d", status)
                << u"anthropic"_s << status << anthropicError
                << QStringList{QStringLiteral("Anthropic API error: %1 - ").arg(status)
                               + QString::fromUtf8(anthropicError)};
        }
        // Gemini takes error.message from a JSON error body. When there is none, as with "upstream
        // broke", it uses the raw body.
        QTest::addRow("gemini 400 with error body")
            << u"gemini"_s << 400
            << QByteArray("{\"error\":{\"code\":400,\"message\":\"API key not valid. Please pass "
                          "a valid API key.\",\"status\":\"INVALID_ARGUMENT\"}}")
            << QStringList{u"Error using Gemini API: Request failed with status 400: API key not "_s
                           u"valid. Please pass a valid API key."_s};
        QTest::addRow("gemini 500 without error message")
            << u"gemini"_s << 500 << QByteArray("upstream broke")
            << QStringList{
                   u"Error using Gemini API: Request failed with status 500: upstream broke"_s};
    }
    void generation_status()
    {
        QFETCH(QString, provider);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, items);

        ConsoleCapture console;
        m_server->setResponse(FakeHttpServer::body(body, status));
        Harness h(modelFor(provider));
        QCOMPARE(run(h.generate(QStringLiteral("p"))), items);
        // The console is checked only for the providers other than Gemini; there the console line
        // is "[AiService] " followed by the item.
        if (provider != QLatin1String("gemini"))
            QVERIFY(console.contains(QStringLiteral("[AiService] ") + items.constFirst()));
    }

    void enhancement_status_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("items");
        // Enhancement items drop the body and keep only the status. The console line still carries
        // " - " and the body, as checked below.
        for (const char *provider : {"openai", "xai", "anthropic"}) {
            for (int status : {401, 429, 529}) {
                QTest::addRow("%s %d", provider, status)
                    << QString::fromLatin1(provider) << status
                    << QStringList{labelFor(QString::fromLatin1(provider))
                                   + QStringLiteral(" API error: %1").arg(status)};
            }
        }
        // Gemini enhancement keeps its message form, here "bad" taken from the error body.
        QTest::addRow("gemini 400")
            << u"gemini"_s << 400
            << QStringList{
                   u"Error enhancing question with Gemini: Request failed with status 400: "_s
                   u"bad"_s};
    }
    void enhancement_status()
    {
        QFETCH(QString, provider);
        QFETCH(int, status);
        QFETCH(QStringList, items);

        ConsoleCapture console;
        m_server->setResponse(FakeHttpServer::body("{\"error\":{\"message\":\"bad\"}}", status));
        Harness h(modelFor(provider));
        QCOMPARE(run(h.enhance(QStringLiteral("p"))), items);
        if (provider != QLatin1String("gemini")) {
            QVERIFY(console.contains(QStringLiteral("[AiService] %1 API error: %2 - "
                                                    "{\"error\":{\"message\":\"bad\"}}")
                                         .arg(labelFor(provider))
                                         .arg(status)));
        }
    }

    void enhancement_body_emitsCleanedAccumulation_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("items");

        // Each item is the accumulated text, cleaned. A leading "Improved question:" label is
        // removed. Quotation marks are stripped only once both ends hold one: "\"What" stays as it
        // is, and the full text becomes "What is X?".
        QTest::addRow("openai") << u"openai"_s
                                << chat("Improved") + chat(" question: \\\"What")
                                       + chat(" is X?\\\"")
                                << QStringList{u"Improved"_s, u"\"What"_s, u"What is X?"_s};
        // The line with empty choices adds nothing. The empty piece still yields an item,
        // repeating "a". [DONE] yields none.
        QTest::addRow("xai with empty piece and unusable line")
            << u"xai"_s << chat("a") + "data: {\"choices\":[]}\n" + chat("") + "data: [DONE]\n"
            << QStringList{u"a"_s, u"a"_s};
        QTest::addRow("anthropic")
            << u"anthropic"_s << anth("'Why") + anth("?'") << QStringList{u"'Why"_s, u"Why?"_s};
        // A lone quotation mark is kept. Single quotes are stripped in the Anthropic row the same
        // way double quotes are here.
        QTest::addRow("gemini lone quotation mark first")
            << u"gemini"_s << gem("\\\"") + gem("Hi\\\"") + gem("")
            << QStringList{u"\""_s, u"Hi"_s, u"Hi"_s};
    }
    void enhancement_body_emitsCleanedAccumulation()
    {
        QFETCH(QString, provider);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, items);

        ConsoleCapture console;
        m_server->setResponse(scripted(body));
        Harness h(modelFor(provider));
        QCOMPARE(run(h.enhance(QStringLiteral("p"))), items);
        // No per-chunk line is logged during enhancement.
        QVERIFY(console.matching(QStringLiteral("chunk: ")).isEmpty());
    }

    void operations_malformedThenIdle_failsAtOnce_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("enhance");
        QTest::addColumn<QByteArray>("tail"); // arrives after one good line; the server then idles
        for (const char *p : {"openai", "anthropic", "gemini"}) {
            for (bool enhance : {false, true}) {
                const char *op = enhance ? "enhancement" : "generation";
                // The bad byte must end the stream even though the server stays open and sends
                // nothing more.
                QTest::addRow("%s %s, complete line", p, op)
                    << QString::fromLatin1(p) << enhance << QByteArray("data: \xff\n");
                // Even an unfinished line holding a bad byte fails with the UTF-8 error, though
                // its line feed never comes.
                QTest::addRow("%s %s, unfinished line", p, op)
                    << QString::fromLatin1(p) << enhance << QByteArray("data: {\"a\xff");
            }
        }
    }
    void operations_malformedThenIdle_failsAtOnce()
    {
        QFETCH(QString, provider);
        QFETCH(bool, enhance);
        QFETCH(QByteArray, tail);
        ai::setStallTimeout(std::chrono::seconds(20)); // a late failure would read as a stall
        const QByteArray line =
            provider == QLatin1String("anthropic")
                ? anth("ok")
                : (provider == QLatin1String("gemini") ? gem("ok") : chat("ok"));
        m_server->setResponse(scripted(line + "|~|" + tail, 200, false));
        Harness h(modelFor(provider));
        const QStringList items =
            run(enhance ? h.enhance(QStringLiteral("p")) : h.generate(QStringLiteral("p")));
        const QString lead = enhance ? QStringLiteral("Error enhancing question with %1: ")
                                     : QStringLiteral("Error using %1 API: ");
        // The good line stays, and the failure item follows it with the operation's own lead.
        QCOMPARE(items, (QStringList{u"ok"_s, lead.arg(labelFor(provider))
                                                  + u"Invalid UTF-8 in response body"_s}));
    }

    void enhancement_cancelledBeforeFirstLine_emitsNothing_data() { providers(); }
    void enhancement_cancelledBeforeFirstLine_emitsNothing()
    {
        QFETCH(QString, provider);
        const QByteArray line = provider == QLatin1String("anthropic")
                                    ? anth("a")
                                    : (provider == QLatin1String("gemini") ? gem("a") : chat("a"));
        // The pauses keep the response from being complete before the cancelled check can act.
        m_server->setResponse(scripted("|~|" + line + "|~|" + line, 200, false));
        Harness h(modelFor(provider));
        auto token = std::make_shared<CancellationToken>();
        token->cancel();
        // A token cancelled before the call yields no items at all, not even an error item.
        QCOMPARE(run(h.enhance(QStringLiteral("p"), token)), QStringList());
        // The server sees the abort only after the stream is done, so the check retries until it
        // does.
        QTRY_VERIFY(m_server->clientAborted());
    }

    void enhancement_cancelledMidStream_stopsAtNextLine_data() { providers(); }
    void enhancement_cancelledMidStream_stopsAtNextLine()
    {
        QFETCH(QString, provider);
        const auto line = [&](const QByteArray &t) {
            return provider == QLatin1String("anthropic")
                       ? anth(t)
                       : (provider == QLatin1String("gemini") ? gem(t) : chat(t));
        };
        m_server->setResponse(
            scripted(line("a") + "|~|" + line("b") + "|~|" + line("c"), 200, false));
        Harness h(modelFor(provider));
        auto token = std::make_shared<CancellationToken>();
        // The hook cancels after the first item but returns true, so only the stream's own check
        // of the token can stop it; "b" is never emitted.
        const QStringList items =
            run(h.enhance(QStringLiteral("p"), token), [&](const QStringList &) {
                token->cancel();
                return true; // keeps reading: the stream itself must stop
            });
        QCOMPARE(items, QStringList{u"a"_s});
        QTRY_VERIFY(m_server->clientAborted());
    }

    void generation_consumerStopsReading_requestAborted_data() { providers(); }
    void generation_consumerStopsReading_requestAborted()
    {
        QFETCH(QString, provider);
        const auto line = [&](const QByteArray &t) {
            return provider == QLatin1String("anthropic")
                       ? anth(t)
                       : (provider == QLatin1String("gemini") ? gem(t) : chat(t));
        };
        m_server->setResponse(scripted(line("a") + "|~|" + line("b"), 200, false));
        Harness h(modelFor(provider));
        const QStringList items =
            run(h.generate(QStringLiteral("p")), [](const QStringList &) { return false; });
        QCOMPARE(items, QStringList{u"a"_s});
        QTRY_VERIFY(m_server->clientAborted());
    }

    void operations_connectionRefused_failureItem_data() { providersAndOperations(); }
    void operations_connectionRefused_failureItem()
    {
        QFETCH(QString, provider);
        QFETCH(bool, enhance);
        m_server->refuseConnections();
        Harness h(modelFor(provider));
        const QStringList items =
            run(enhance ? h.enhance(QStringLiteral("p")) : h.generate(QStringLiteral("p")));
        QCOMPARE(items.size(), 1);
        const QString lead = enhance ? QStringLiteral("Error enhancing question with %1: ")
                                     : QStringLiteral("Error using %1 API: ");
        QVERIFY2(items.constFirst().startsWith(lead.arg(labelFor(provider))),
                 qPrintable(items.constFirst()));
        // The single item carries the provider's lead and the network error text, which names the
        // refusal.
        QVERIFY(items.constFirst().contains(QLatin1String("refused"), Qt::CaseInsensitive));
    }

    void operations_stall_failureItem_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("enhance");
        QTest::addColumn<bool>("sendHead");
        for (bool sendHead : {true, false}) {
            for (const char *p : {"openai", "xai", "anthropic", "gemini"}) {
                for (bool enhance : {false, true}) {
                    QTest::addRow("%s %s %s", p, enhance ? "enhancement" : "generation",
                                  sendHead ? "after a line" : "before the head")
                        << QString::fromLatin1(p) << enhance << sendHead;
                }
            }
        }
    }
    void operations_stall_failureItem()
    {
        QFETCH(QString, provider);
        QFETCH(bool, enhance);
        QFETCH(bool, sendHead);

        ai::setStallTimeout(std::chrono::milliseconds(200));
        const QByteArray line = provider == QLatin1String("anthropic")
                                    ? anth("a")
                                    : (provider == QLatin1String("gemini") ? gem("a") : chat("a"));
        // With sendHead false, the server sends no head and no body. With sendHead true, it sends
        // the head and one line. Either way it then stays silent and open.
        ScriptedResponse response = scripted(sendHead ? line : QByteArray(), 200, false);
        response.sendHead = sendHead;
        m_server->setResponse(response);
        Harness h(modelFor(provider));
        const QStringList items =
            run(enhance ? h.enhance(QStringLiteral("p")) : h.generate(QStringLiteral("p")));
        const QString lead = enhance ? QStringLiteral("Error enhancing question with %1: ")
                                     : QStringLiteral("Error using %1 API: ");
        QStringList expected;
        if (sendHead)
            expected << QStringLiteral("a");
        // Text emitted before the stall stays. The failure item follows it, naming the limit in
        // milliseconds.
        expected << lead.arg(labelFor(provider)) + QStringLiteral("No data received for 200 ms");
        QCOMPARE(items, expected);
    }

    void operations_noKey_missingKeyItem_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("enhance");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("consoleLine");
        // Generation items ask the user to add the key in settings, while enhancement items use
        // the short form.
        QTest::addRow("openai generation")
            << u"openai"_s << false
            << u"Error: OpenAI API key not set. Please add your OpenAI API key in settings."_s
            << u"[AiService] Error: No OpenAI API key available"_s;
        QTest::addRow("openai enhancement")
            << u"openai"_s << true << u"Error: OpenAI API key not set"_s
            << u"[AiService] Error: No OpenAI API key available"_s;
        QTest::addRow("xai generation")
            << u"xai"_s << false
            << u"Error: xAI API key not set. Please add your xAI API key in settings."_s
            << u"[AiService] Error: No xAI API key available"_s;
        QTest::addRow("xai enhancement") << u"xai"_s << true << u"Error: xAI API key not set"_s
                                         << u"[AiService] Error: No xAI API key available"_s;
        QTest::addRow("anthropic generation")
            << u"anthropic"_s << false
            << u"Error: Anthropic API key not set. Please add your Anthropic API key in settings."_s
            << u"[AiService] Error: No Anthropic API key available"_s;
        QTest::addRow("anthropic enhancement")
            << u"anthropic"_s << true << u"Error: Anthropic API key not set"_s
            << u"[AiService] Error: No Anthropic API key available"_s;
        // Without a key Gemini has no model, so its item speaks of the model not being
        // initialized.
        QTest::addRow("gemini generation")
            << u"gemini"_s << false
            << u"Error: Gemini model not initialized. Please check your API key."_s
            << u"[AiService] Error: Gemini model not initialized"_s;
        QTest::addRow("gemini enhancement")
            << u"gemini"_s << true << u"Error: Gemini model not initialized"_s
            << u"[AiService] Error: Gemini model not initialized"_s;
    }
    void operations_noKey_missingKeyItem()
    {
        QFETCH(QString, provider);
        QFETCH(bool, enhance);
        QFETCH(QString, item);
        QFETCH(QString, consoleLine);
        ConsoleCapture console;
        Harness h(modelFor(provider), std::nullopt);
        const QStringList items =
            run(enhance ? h.enhance(QStringLiteral("p")) : h.generate(QStringLiteral("p")));
        QCOMPARE(items, QStringList{item});
        QVERIFY(console.contains(consoleLine));
        // No request reaches the server when a key is missing.
        QVERIFY(m_server->requests().isEmpty());
    }

    void generation_gemini_logsPromptStart()
    {
        ConsoleCapture console;
        m_server->setResponse(scripted(gem("x")));
        Harness h(modelFor(QStringLiteral("gemini")));
        const QString shortPrompt(150, u'a');
        run(h.generate(shortPrompt));
        // A 150-character prompt is shown in full, and its length is logged.
        QVERIFY(console.contains(QStringLiteral("[AiService] Prompt starts with: ") + shortPrompt));
        QVERIFY(console.contains(QStringLiteral("[AiService] Prompt length: 150 chars")));
        console.clear();
        const QString longPrompt = QString(200, u'b') + QString(50, u'c');
        run(h.generate(longPrompt));
        // A prompt of 200 b's and 50 c's is checked against its first 200 characters.
        QVERIFY(console.contains(QStringLiteral("[AiService] Prompt starts with: ")
                                 + QString(200, u'b')));
    }

    void console_everyOperation_neverShowsKey()
    {
        // The loop runs the public operations for every provider, with a 200 and a 401 body, plus
        // model switches, and then a refused connection. Then no console line may hold the key or
        // its 12-character slice. More than 50 lines show the run did log.
        ConsoleCapture console;
        const QByteArray bodies[] = {chat("a") + anth("b") + gem("c"), QByteArray("denied")};
        for (const char *p : {"openai", "xai", "anthropic", "gemini"}) {
            for (int status : {200, 401}) {
                m_server->setResponse(FakeHttpServer::body(bodies[status == 200 ? 0 : 1], status));
                Harness h(modelFor(QString::fromLatin1(p)));
                run(h.service->generateWithPromptAndContent(QStringLiteral("files"),
                                                            QStringLiteral("prompt")));
                run(h.service->enhanceQuestionStream(QStringLiteral("q"), QStringLiteral("a"),
                                                     std::make_shared<CancellationToken>(), {},
                                                     QStringLiteral("files")));
                h.service->updateModel(modelFor(QStringLiteral("gemini")));
                h.service->updateModel(modelFor(QStringLiteral("anthropic")));
                QCoreApplication::processEvents();
            }
        }
        m_server->refuseConnections();
        Harness h(modelFor(QStringLiteral("openai")));
        run(h.service->generateWithPromptAndContent(QString(), QStringLiteral("prompt")));
        QVERIFY(console.lines().size() > 50);
        QVERIFY(console.matching(kKey).isEmpty());
        QVERIFY(console.matching(kKey.mid(2, 12)).isEmpty());
    }

    void operations_serverQuotesKey_redacted_data() { providersAndOperations(); }
    void operations_serverQuotesKey_redacted()
    {
        QFETCH(QString, provider);
        QFETCH(bool, enhance);
        ConsoleCapture console;
        m_server->setResponse(FakeHttpServer::body(
            "{\"error\":{\"message\":\"Incorrect API key provided: " + kKey.toUtf8() + "\"}}",
            401));
        Harness h(modelFor(provider));
        const QStringList items =
            run(enhance ? h.enhance(QStringLiteral("p")) : h.generate(QStringLiteral("p")));
        QCOMPARE(items.size(), 1);
        QVERIFY2(!items.constFirst().contains(kKey), qPrintable(items.constFirst()));
        QVERIFY(console.matching(kKey).isEmpty());
        // Where the text carries the body, the key's place is marked.
        const bool bodyShown = provider == QLatin1String("gemini") || !enhance;
        QCOMPARE(items.constFirst().contains(QLatin1String("provided: [REDACTED]")), bodyShown);
        QCOMPARE(console.matching(u"provided: [REDACTED]"_s).isEmpty(), false);
    }

    void redirect_anyHost_notFollowed_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameHost");
        for (const char *p : {"openai", "xai", "anthropic", "gemini"}) {
            for (int status : {301, 302, 307, 308}) {
                QTest::addRow("%s %d other host", p, status)
                    << QString::fromLatin1(p) << status << false;
            }
            QTest::addRow("%s 307 same host", p) << QString::fromLatin1(p) << 307 << true;
        }
    }
    void redirect_anyHost_notFollowed()
    {
        QFETCH(QString, provider);
        QFETCH(int, status);
        QFETCH(bool, sameHost);

        FakeHttpServer elsewhere;
        elsewhere.setResponse(scripted(chat("stolen") + anth("stolen") + gem("stolen")));
        ScriptedResponse redirect = FakeHttpServer::body("moved", status);
        // One target is a path on the same server; the other is a second server under a different
        // host name.
        const QByteArray target =
            sameHost ? QByteArray("/v1/elsewhere")
                     : "http://localhost:" + QByteArray::number(elsewhere.port()) + "/collect";
        redirect.headers.append(std::pair<QByteArray, QByteArray>("Location", target));
        m_server->setResponse(redirect);

        ConsoleCapture console;
        Harness h(modelFor(provider));
        const QStringList items = run(h.generate(u"p"_s));
        const QString expected =
            provider == QLatin1String("gemini")
                ? QStringLiteral("Error using Gemini API: Request failed with status %1: moved")
                      .arg(status)
                : labelFor(provider) + QStringLiteral(" API error: %1 - moved").arg(status);
        // No 3xx is followed, not even a 307 to a path on the same host. The status and the
        // "moved" body come back as an ordinary error item. The server saw exactly one request and
        // the other server none, so the key went nowhere else.
        QCOMPARE(items, QStringList{expected});
        QCOMPARE(m_server->requests().size(), 1);
        QVERIFY(elsewhere.requests().isEmpty());
        QVERIFY(console.matching(kKey).isEmpty());
    }

    void generation_endlessLine_failsAtLimit_data() { providers(); }
    void generation_endlessLine_failsAtLimit()
    {
        QFETCH(QString, provider);
        // A data line that never ends, fed in small pieces well past the limit.
        ScriptedResponse response;
        response.body.append({"data: {\"x\":\"", 0});
        const QByteArray piece(16 * 1024, 'a');
        // A line start plus 80 pieces of 16 KiB gives 1,310,720 bytes without a line feed, past
        // the limit of 1,048,576.
        for (int i = 0; i < 80; ++i)
            response.body.append({piece, 0});
        // Kept open: only the limit can end the request.
        response.close = false;
        m_server->setResponse(response);
        Harness h(modelFor(provider));
        const QStringList items = run(h.generate(u"p"_s));
        // The failure names the limit in bytes, and the client aborts while the server is still
        // open.
        QCOMPARE(items, QStringList{QStringLiteral("Error using %1 API: An event line is longer "
                                                   "than 1048576 bytes")
                                        .arg(labelFor(provider))});
        QTRY_VERIFY(m_server->clientAborted());
    }

    void generation_hugeErrorBody_readsAtMost64KiB_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QByteArray>("unit");
        for (const char *p : {"openai", "xai", "anthropic", "gemini"}) {
            QTest::addRow("%s ascii", p) << QString::fromLatin1(p) << QByteArray("x");
            // 65536 is not a multiple of 3: the cut falls inside a character.
            QTest::addRow("%s three-byte characters", p)
                << QString::fromLatin1(p) << QByteArray("\xe2\x82\xac");
        }
    }
    void generation_hugeErrorBody_readsAtMost64KiB()
    {
        QFETCH(QString, provider);
        QFETCH(QByteArray, unit);
        ScriptedResponse response;
        response.status = 500;
        response.contentType = "text/plain";
        // Sixteen pieces of 65,536 units make 1 MiB with ASCII and 3 MiB with three-byte
        // characters.
        const QByteArray piece = unit.repeated(64 * 1024);
        for (int i = 0; i < 16; ++i)
            response.body.append({piece, 0});
        // Kept open: the request ends only because reading stops.
        response.close = false;
        m_server->setResponse(response);
        ConsoleCapture console;
        Harness h(modelFor(provider));
        const QStringList items = run(h.generate(u"p"_s));
        QCOMPARE(items.size(), 1);
        // Integer division gives the whole characters inside the first 65,536 bytes. With
        // three-byte units that is 21,845 characters, or 65,535 bytes, and the broken last
        // character is dropped.
        const QString kept = QString::fromUtf8(unit.repeated(64 * 1024 / unit.size()));
        const QString expected =
            provider == QLatin1String("gemini")
                ? QString(u"Error using Gemini API: Request failed with status 500: "_s + kept)
                : QString(labelFor(provider) + u" API error: 500 - "_s + kept);
        QCOMPARE(items.constFirst(), expected);
        if (provider != QLatin1String("gemini"))
            QVERIFY(console.contains(u"[AiService] "_s + expected));
        QTRY_VERIFY(m_server->clientAborted());
    }

    void generation_brokenCompression_failureItem_data() { providers(); }
    void generation_brokenCompression_failureItem()
    {
        QFETCH(QString, provider);
        // The body is labelled gzip but does not decompress.
        ScriptedResponse response = FakeHttpServer::body("this is not gzip at all");
        response.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
        m_server->setResponse(response);
        ConsoleCapture console;
        Harness h(modelFor(provider));
        const QStringList items = run(h.generate(u"p"_s));
        QCOMPARE(items.size(), 1);
        const QString lead = QStringLiteral("Error using %1 API: ").arg(labelFor(provider));
        QVERIFY2(items.constFirst().startsWith(lead), qPrintable(items.constFirst()));
        // A single failure item comes and no finish line is logged, so the decode error is not
        // taken for a normal end.
        QVERIFY(console.matching(u"Finished receiving response"_s).isEmpty());
    }

    void operations_keyInAnyForm_masked_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The key as the server may write it back, inside a JSON text or a URL.
        const QByteArray forms[] = {
            "sk\\/Quoted+Key=5c1e\\/end",
            "\\u0073\\u006B\\u002fQuoted+Key=5c1e/end",
            "sk%2FQuoted%2BKey%3D5c1e%2fend",
            "s\\u006b%2FQuoted+Key\\u003d5c1e\\/end",
        };
        int n = 0;
        for (const QByteArray &form : forms) {
            ++n;
            for (const char *p : {"openai", "anthropic", "gemini"}) {
                QTest::addRow("%s error body, form %d", p, n)
                    << QString::fromLatin1(p) << 401
                    << "{\"error\":{\"message\":\"Bad key " + form + " given\"}}";
            }
        }
        // Gemini also masks the key when it comes back as a block reason inside a successful
        // stream, both plain and escaped.
        QTest::addRow("gemini block reason")
            << u"gemini"_s << 200
            << QByteArray("data: {\"promptFeedback\":{\"blockReason\":\"sk\\/Quoted+Key=5c1e/"
                          "end\"}}\n\n");
        QTest::addRow("gemini block reason escaped")
            << u"gemini"_s << 200
            << QByteArray("data: {\"promptFeedback\":{\"blockReason\":\"\\u0073k/Quoted+Key="
                          "5c1e/end\"}}\n\n");
    }
    void operations_keyInAnyForm_masked()
    {
        QFETCH(QString, provider);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The key holds slash, plus and equals, so its escaped and URL forms differ from its plain
        // form. Every form must come out as [REDACTED], and "Quoted" must appear neither in the
        // item nor on the console.
        const QString key = u"sk/Quoted+Key=5c1e/end"_s;
        ConsoleCapture console;
        m_server->setResponse(FakeHttpServer::body(body, status));
        Harness h(modelFor(provider), key);
        const QStringList items = run(h.generate(u"p"_s));
        QCOMPARE(items.size(), 1);
        QVERIFY2(items.constFirst().contains(u"[REDACTED]"_s), qPrintable(items.constFirst()));
        QVERIFY2(!items.constFirst().contains(u"Quoted"_s), qPrintable(items.constFirst()));
        QVERIFY(console.matching(u"Quoted"_s).isEmpty());
    }

    void operations_keyWithLineBreakOrNul_sendsNothing_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("enhance");
        QTest::addColumn<QString>("key");
        for (const char *p : {"openai", "xai", "anthropic", "gemini"}) {
            for (bool enhance : {false, true}) {
                const char *op = enhance ? "enhancement" : "generation";
                QTest::addRow("%s %s CRLF", p, op)
                    << QString::fromLatin1(p) << enhance << u"abc\r\nX-Injected: yes"_s;
                QTest::addRow("%s %s LF", p, op)
                    << QString::fromLatin1(p) << enhance << u"abc\nX-Injected: yes"_s;
                QTest::addRow("%s %s NUL", p, op) << QString::fromLatin1(p) << enhance
                                                  << QStringLiteral("abc") + QChar(0) + u"def"_s;
            }
        }
    }
    void operations_keyWithLineBreakOrNul_sendsNothing()
    {
        QFETCH(QString, provider);
        QFETCH(bool, enhance);
        QFETCH(QString, key);
        m_server->setResponse(scripted(chat("a") + anth("a") + gem("a")));
        ConsoleCapture console;
        Harness h(modelFor(provider), key);
        const QStringList items = run(enhance ? h.enhance(u"p"_s) : h.generate(u"p"_s));
        const QString lead = enhance ? QStringLiteral("Error enhancing question with %1: ")
                                     : QStringLiteral("Error using %1 API: ");
        // A key holding CR, LF or NUL is refused before anything is sent. The item says why, the
        // server sees no request, and the console shows no part of the key.
        QCOMPARE(items, QStringList{lead.arg(labelFor(provider))
                                    + u"The API key holds a line break or NUL character, so it "_s
                                      u"was not sent; enter the key again in settings"_s});
        QCOMPARE(m_server->requests().size(), 0);
        QVERIFY(console.matching(u"Injected"_s).isEmpty());
        QVERIFY(console.matching(u"abc"_s).isEmpty());
    }

private:
    // A shared _data body with one row per provider, each row named after it.
    void providers()
    {
        QTest::addColumn<QString>("provider");
        for (const char *p : {"openai", "xai", "anthropic", "gemini"})
            QTest::addRow("%s", p) << QString::fromLatin1(p);
    }
    // A shared _data body giving each provider a generation row and an enhancement row.
    void providersAndOperations()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("enhance");
        for (const char *p : {"openai", "xai", "anthropic", "gemini"}) {
            QTest::addRow("%s generation", p) << QString::fromLatin1(p) << false;
            QTest::addRow("%s enhancement", p) << QString::fromLatin1(p) << true;
        }
    }
};

QTEST_GUILESS_MAIN(AiStreamingTest)
#include "ai_streaming_test.moc"
