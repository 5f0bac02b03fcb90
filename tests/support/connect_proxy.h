#pragma once

// A small HTTP proxy on loopback for the proxy tests. It answers CONNECT, ends the TLS of the
// tunnel itself with a test certificate and passes the plain bytes on to one target port, so a
// request to any host name reaches the test's server only through it. Every other request gets
// 502. It records the first line of each request it receives.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

namespace quillmere::test {

class ConnectProxy : public QTcpServer
{
    Q_OBJECT
public:
    ConnectProxy(quint16 targetPort, QSslCertificate certificate, QSslKey key,
                 QObject *parent = nullptr);

    /// "http://127.0.0.1:<port>", as a proxy variable names it.
    QByteArray url() const;
    /// The first line of each request received, e.g. "CONNECT host:443 HTTP/1.1".
    QList<QByteArray> requestLines() const { return m_requestLines; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    quint16 m_targetPort;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QList<QByteArray> m_requestLines;
};

} // namespace quillmere::test
