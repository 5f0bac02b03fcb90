#pragma once

// A scripted HTTP/1.1 server on loopback for the provider tests: records each request and
// answers with a status, headers and a body written in timed steps.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <utility>

class QTcpSocket;

namespace quillmere::test {

struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    /// The value of the header `name` (case-insensitive), or a null array.
    QByteArray header(const QByteArray &name) const;
};

struct ResponseStep
{
    QByteArray bytes;
    int delayMs = 0; // wait before writing these bytes
};

struct ScriptedResponse
{
    int status = 200;
    QByteArray contentType = "text/event-stream";
    /// Further header lines, e.g. Location or Content-Encoding.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QList<ResponseStep> body;
    /// False: after the last step the connection stays open and silent (a stall).
    bool close = true;
    /// False: not even the status line is sent.
    bool sendHead = true;
    /// Chunked transfer encoding (each step one chunk) instead of a Content-Length. A body that
    /// stays open is always chunked; headers that give a length or a transfer encoding keep
    /// their own framing. With sendHead false nothing is framed: the steps are the raw answer.
    bool chunked = false;
    /// The connection ends with a TCP reset instead of an orderly close.
    bool reset = false;
};

class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    /// "http://127.0.0.1:<port>".
    QString baseUrl() const;
    quint16 port() const { return m_port; }

    /// The answer to every following request.
    void setResponse(ScriptedResponse response) { m_response = std::move(response); }
    /// A body of one step.
    static ScriptedResponse body(QByteArray bytes, int status = 200);

    QList<RecordedRequest> requests() const { return m_requests; }
    /// Whether a client closed its connection before the script had finished.
    bool clientAborted() const { return m_clientAborted; }
    void reset();

    /// Stops listening (connections are refused) until resume().
    void refuseConnections();
    void resumeListening();

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void play(QTcpSocket *socket);

    QTcpServer m_server;
    quint16 m_port = 0;
    ScriptedResponse m_response;
    QList<RecordedRequest> m_requests;
    bool m_clientAborted = false;
};

} // namespace quillmere::test
