// A chat-completions provider on loopback for the workspace drivers: it answers every request,
// once its body has arrived, with the event stream that `body` makes (its length given) and
// closes the connection.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace quillmere::bench {

/// One streamed chunk carrying `text`.
inline QByteArray chatChunk(const QByteArray &text)
{
    QByteArray escaped = text;
    escaped.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
    return "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + escaped + "\"}}]}\n\n";
}

class LoopbackChat : public QObject
{
public:
    /// `body` gives the events of one answer (without the closing "[DONE]").
    explicit LoopbackChat(std::function<QByteArray()> body)
        : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (auto *s = m_server.nextPendingConnection()) {
                auto *buffer = new QByteArray;
                connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    qsizetype length = 0;
                    for (const QByteArray &line : buffer->left(end).split('\n')) {
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                    if (buffer->size() < end + 4 + length)
                        return;
                    delete buffer;
                    const QByteArray events = m_body() + "data: [DONE]\n\n";
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                             "Content-Length: "
                             + QByteArray::number(events.size()) + "\r\nConnection: close\r\n\r\n"
                             + events);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString baseUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }

private:
    std::function<QByteArray()> m_body;
    QTcpServer m_server;
};

} // namespace quillmere::bench
