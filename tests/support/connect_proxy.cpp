/*
 * Runs the loopback proxy. Each accepted socket gathers its request head and records the first
 * line. It then either answers 502 and closes, or replies 200, starts server-side TLS on the same
 * socket and relays the decrypted bytes both ways to a plain TCP connection on the target port.
 * Each client socket is the parent of its upstream socket, so both go when the client is deleted
 * after disconnecting.
 */
#include "support/connect_proxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>

#include <memory>

namespace quillmere::test {

ConnectProxy::ConnectProxy(quint16 targetPort, QSslCertificate certificate, QSslKey key,
                           QObject *parent)
    : QTcpServer(parent)
    , m_targetPort(targetPort)
    , m_certificate(std::move(certificate))
    , m_key(std::move(key))
{
    // Port 0 lets the system choose a free port; url() reads it back through serverPort().
    listen(QHostAddress::LocalHost, 0);
}

QByteArray ConnectProxy::url() const
{
    return "http://127.0.0.1:" + QByteArray::number(serverPort());
}

void ConnectProxy::incomingConnection(qintptr descriptor)
{
    auto *client = new QSslSocket(this);
    client->setSocketDescriptor(descriptor);
    // The buffer is shared by the handler's copies, so partial reads from this one client add up
    // across readyRead signals.
    auto head = std::make_shared<QByteArray>();
    connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QIODevice::readyRead, this, [this, client, head] {
        // Once the head is complete or the handshake is done, the tunnel's handlers read the
        // bytes, so this parser never treats tunnelled data as a head.
        if (client->isEncrypted() || head->endsWith("\r\n\r\n"))
            return; // the tunnel's own reader takes over
        head->append(client->readAll());
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray line = head->left(head->indexOf("\r\n"));
        m_requestLines.append(line);
        // Bytes after the blank line are cut off so the buffer ends in "\r\n\r\n", which makes the
        // first check return from then on.
        head->truncate(end + 4);
        if (!line.startsWith("CONNECT ")) {
            client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        // The tunnel: TLS ends here, the plain bytes go on to the target.
        auto *upstream = new QTcpSocket(client);
        // The guard lets the upstream-disconnect handler skip a client that is already gone.
        QPointer<QSslSocket> guard(client);
        connect(upstream, &QIODevice::readyRead, client,
                [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QAbstractSocket::disconnected, client, [guard] {
            if (guard)
                guard->disconnectFromHost();
        });
        // isEncrypted() stays false until the handshake completes, so nothing is forwarded before
        // then.
        connect(client, &QIODevice::readyRead, upstream, [client, upstream] {
            if (client->isEncrypted())
                upstream->write(client->readAll());
        });
        // Decrypted bytes already buffered when the handshake ends are forwarded here rather than
        // waiting for the next readyRead.
        connect(client, &QSslSocket::encrypted, upstream, [client, upstream] {
            if (client->bytesAvailable() > 0)
                upstream->write(client->readAll());
        });
        upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
        // The 200 reply is written before TLS starts, so it goes out in plain text; the client's
        // next bytes are then taken as the handshake.
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        client->setLocalCertificate(m_certificate);
        client->setPrivateKey(m_key);
        client->startServerEncryption();
    });
}

} // namespace quillmere::test
