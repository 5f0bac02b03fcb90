// The provider requests go through the proxy that the environment names, as other programs'
// requests do: https_proxy for https addresses, http_proxy for http ones, none for a host that
// no_proxy names. A proxy on loopback reaches the test's server for any host name.

#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "services/ai_service.h"
#include "support/connect_proxy.h"
#include "support/fake_http_server.h"
#include "support/stream_collect.h"

#include <QtTest>

#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>

using namespace Qt::StringLiterals;

using namespace quillmere;
using quillmere::test::ConnectProxy;
using quillmere::test::FakeHttpServer;

namespace {

// Reached only through a proxy: no resolver knows it.
constexpr auto kProxiedHost = "provider.quillmere.test";

QByteArray chat(const QByteArray &content)
{
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + content + "\"}}]}\n\n";
}

// A name that the hosts file gives a loopback address (Qt itself never proxies "localhost" or
// a loopback address, so neither shows whether no_proxy is honoured).
QString loopbackHostName()
{
    QFile hosts(u"/etc/hosts"_s);
    if (!hosts.open(QIODevice::ReadOnly))
        return {};
    while (!hosts.atEnd()) {
        const QString line = QString::fromUtf8(hosts.readLine()).section(u'#', 0, 0);
        const QStringList fields = line.simplified().split(u' ', Qt::SkipEmptyParts);
        if (fields.size() < 2 || !QHostAddress(fields[0]).isLoopback())
            continue;
        for (qsizetype i = 1; i < fields.size(); ++i) {
            const QString name = fields[i].toLower();
            if (name != QLatin1String("localhost") && !name.startsWith(u"localhost."_s)
                && !name.contains(u':'))
                return name;
        }
    }
    return {};
}

QStringList generate(const QString &model)
{
    state::Container container({
        openAIApiKeyProvider.overrideWithValue(std::optional<QString>(u"k"_s)),
        xAIApiKeyProvider.overrideWithValue(std::optional<QString>(u"k"_s)),
        currentModelProvider.overrideWithValue(model),
    });
    const AiServicePtr service = container.read(aiProvider);
    return test::collect(model.startsWith(u"grok-"_s) ? service->_generateWithXAI(u"p"_s)
                                                      : service->_generateWithOpenAI(u"p"_s));
}

} // namespace

class AiProxyTest : public QObject
{
    Q_OBJECT

    FakeHttpServer *m_server = nullptr;
    ConnectProxy *m_httpsProxy = nullptr;
    ConnectProxy *m_httpProxy = nullptr;
    QString m_directHost;

private Q_SLOTS:
    void initTestCase()
    {
        QFile pem(QStringLiteral(QUILLMERE_TEST_TLS_DIR "/provider.pem"));
        QFile keyFile(QStringLiteral(QUILLMERE_TEST_TLS_DIR "/provider.key"));
        QVERIFY(pem.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(pem.readAll());
        const QSslKey key(keyFile.readAll(), QSsl::Rsa);
        QVERIFY(!certificate.isNull() && !key.isNull());
        // The test certificate is trusted like a public one.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(tls);

        m_server = new FakeHttpServer(this);
        m_httpsProxy = new ConnectProxy(m_server->port(), certificate, key, this);
        m_httpProxy = new ConnectProxy(m_server->port(), certificate, key, this);
        m_directHost = loopbackHostName();
        const QByteArray port = QByteArray::number(m_server->port());
        // OpenAI: an https address that only the proxy can reach; xAI: a plain address on this
        // machine, for no_proxy.
        qputenv("QUILLMERE_OPENAI_BASE_URL", "https://" + QByteArray(kProxiedHost) + ":" + port);
        qputenv("QUILLMERE_XAI_BASE_URL", "http://" + m_directHost.toUtf8() + ":" + port);
    }

    void init()
    {
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                                 "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
            qunsetenv(name);
        m_server->reset();
        m_server->setResponse(FakeHttpServer::body(chat("through") + chat(" it")));
    }

    // With only https_proxy set, an https provider is asked through a CONNECT tunnel, and where
    // http_proxy names another proxy, that one is left alone.
    void request_httpsProxy_tunnelsTheRequest_data()
    {
        QTest::addColumn<bool>("alsoHttpProxy");
        QTest::newRow("only https_proxy") << false;
        QTest::newRow("http_proxy names another proxy") << true;
    }
    void request_httpsProxy_tunnelsTheRequest()
    {
        QFETCH(bool, alsoHttpProxy);
        const int before = m_httpsProxy->requestLines().size();
        qputenv("https_proxy", m_httpsProxy->url());
        if (alsoHttpProxy)
            qputenv("http_proxy", m_httpProxy->url());
        QCOMPARE(generate(u"gpt-4o"_s), (QStringList{u"through"_s, u" it"_s}));
        const QList<QByteArray> lines = m_httpsProxy->requestLines().mid(before);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.constFirst(), "CONNECT " + QByteArray(kProxiedHost) + ":"
                                         + QByteArray::number(m_server->port()) + " HTTP/1.1");
        QVERIFY(m_httpProxy->requestLines().isEmpty());
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().constFirst().target, QByteArray("/v1/chat/completions"));
    }

    // A host that no_proxy names is asked directly; without it, the same request goes to the
    // proxy (which refuses it), so the proxy's silence is the proxy choice.
    void request_noProxyNamesHost_direct_data()
    {
        QTest::addColumn<bool>("noProxy");
        QTest::newRow("no_proxy names the host") << true;
        QTest::newRow("no no_proxy") << false;
    }
    void request_noProxyNamesHost_direct()
    {
        QFETCH(bool, noProxy);
        if (m_directHost.isEmpty())
            QSKIP("the hosts file names no loopback host besides localhost");
        const int before = m_httpProxy->requestLines().size();
        qputenv("http_proxy", m_httpProxy->url());
        qputenv("https_proxy", m_httpsProxy->url());
        if (noProxy)
            qputenv("no_proxy", m_directHost.toUtf8());
        const QStringList items = generate(u"grok-3-beta"_s);
        const QList<QByteArray> lines = m_httpProxy->requestLines().mid(before);
        if (noProxy) {
            QCOMPARE(items, (QStringList{u"through"_s, u" it"_s}));
            QVERIFY(lines.isEmpty());
            QCOMPARE(m_server->requests().size(), 1);
        } else {
            QCOMPARE(lines.size(), 1);
            const QByteArray expected = "POST http://" + m_directHost.toUtf8() + ":";
            QVERIFY2(lines.constFirst().startsWith(expected), lines.constFirst().constData());
            QVERIFY(m_server->requests().isEmpty());
            QCOMPARE(items, QStringList{u"xAI API error: 502 - "_s});
        }
    }
};

QTEST_GUILESS_MAIN(AiProxyTest)
#include "ai_proxy_test.moc"
