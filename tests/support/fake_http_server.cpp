/*
 * Serves scripted HTTP answers on a loopback port. Each socket keeps its input in a dynamic
 * property until the head and the body promised by Content-Length have arrived; the request is
 * then recorded, the socket is marked answered and the current script is played. play() writes the
 * head at once, schedules each body step on a timer at its running delay, and adds a final timer
 * that ends the connection with an orderly close, a chunk terminator or a reset. A disconnect
 * before that final timer sets the aborted flag.
 */
#include "support/fake_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <memory>

namespace quillmere::test {

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // A linear scan returns the first match, so a repeated header yields its first value; an
    // absent one yields a null array.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
    // Port 0 picks a free port; it is kept in m_port so resumeListening() can reopen that same
    // port.
    m_server.listen(QHostAddress::LocalHost, 0);
    m_port = m_server.serverPort();
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
}

FakeHttpServer::~FakeHttpServer() = default;

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

ScriptedResponse FakeHttpServer::body(QByteArray bytes, int status)
{
    ScriptedResponse r;
    r.status = status;
    r.body = {{std::move(bytes), 0}};
    return r;
}

void FakeHttpServer::reset()
{
    m_response = ScriptedResponse{};
    m_requests.clear();
    m_clientAborted = false;
}

void FakeHttpServer::refuseConnections()
{
    m_server.close();
}

void FakeHttpServer::resumeListening()
{
    if (!m_server.isListening())
        m_server.listen(QHostAddress::LocalHost, m_port);
}

void FakeHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // Per-socket state lives in properties: "buffer" holds the bytes received so far, and
        // "answered" is set once a request has been played.
        socket->setProperty("buffer", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakeHttpServer::onReadyRead(QTcpSocket *socket)
{
    // Only the first request on a connection is answered; later bytes are read and dropped.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    RecordedRequest request;
    // Lines are split on '\n' and trimmed, which also strips each '\r'.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // "GET /v1/x HTTP/1.1" gives method GET and target /v1/x; a missing part becomes an empty
    // array.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // Waits for the whole body. With the blank line at index 40 and Content-Length 10, the buffer
    // must hold 54 bytes (40 + 4 + 10). Without Content-Length the body is empty.
    if (buffer.size() < headEnd + 4 + length)
        return;
    request.body = buffer.mid(headEnd + 4, length);
    m_requests.append(request);
    socket->setProperty("answered", true);
    play(socket);
}

void FakeHttpServer::play(QTcpSocket *socket)
{
    // The script is copied, so a setResponse call during the delayed steps does not change this
    // answer.
    const ScriptedResponse response = m_response;
    QPointer<QTcpSocket> guard(socket);
    // Shared with the closing timer and set only there, so a disconnect while it is false counts
    // as a client abort, including on a script that never closes.
    auto finished = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::disconnected, this, [this, finished] {
        if (!*finished)
            m_clientAborted = true;
    });

    // A script that states its own framing keeps it.
    bool framed = false;
    for (const auto &[name, value] : response.headers) {
        framed = framed || name.compare("Content-Length", Qt::CaseInsensitive) == 0
                 || name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
    }
    // Chunking applies only when a head is sent and the script gives no framing header, and then
    // only when chunks are asked for or the body stays open.
    const bool chunked = response.sendHead && !framed && (response.chunked || !response.close);
    if (response.sendHead) {
        // The reason phrase is always "Status"; only the code varies.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        // A body that stays open is sent in chunks; one that ends carries its length unless
        // chunks are asked for, so its end never depends on how the connection ends.
        if (chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (!framed) {
            qsizetype length = 0;
            for (const ResponseStep &step : response.body)
                length += step.bytes.size();
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        socket->flush();
    }
    // Delays add up: steps with delays 10, 0 and 20 go out at 10, 10 and 30 ms.
    int at = 0;
    for (const ResponseStep &step : response.body) {
        at += step.delayMs;
        QByteArray bytes = step.bytes;
        // Each non-empty step becomes one chunk, for example 26 bytes become "1a\r\n" + bytes +
        // "\r\n". An empty step is skipped rather than framed, so it never writes the zero-length
        // terminator early.
        if (chunked && !bytes.isEmpty())
            bytes = QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
        QTimer::singleShot(at, this, [guard, bytes] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState) {
                guard->write(bytes);
                guard->flush();
            }
        });
    }
    // Scheduled at the last step's time. With close false it returns at once, so the connection
    // stays open and finished stays false.
    QTimer::singleShot(at, this,
                       [guard, finished, close = response.close, chunked, reset = response.reset] {
                           if (!close || !guard)
                               return;
                           *finished = true;
                           if (reset) {
                               guard->flush();
                               // No lingering: closing now sends a reset instead of an orderly end.
                               const linger abrupt{1, 0};
                               ::setsockopt(int(guard->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                                            &abrupt, sizeof abrupt);
                               // abort() drops the socket without a graceful shutdown; with zero
                               // linger the peer sees a reset.
                               guard->abort();
                               return;
                           }
                           if (chunked) {
                               // A chunked body needs the zero-length chunk before the orderly
                               // close.
                               guard->write("0\r\n\r\n");
                               guard->flush();
                           }
                           guard->disconnectFromHost();
                       });
}

} // namespace quillmere::test
