#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class QObject;
class QTcpSocket;
class QTimer;

namespace quillmere::ai {

/// The request could not be completed: no connection, an interrupted body, a stall.
class HttpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// How long a response may deliver no bytes before it counts as failed (120 s).
std::chrono::milliseconds stallTimeout();
/// Replaces the stall limit (tests use a short one).
void setStallTimeout(std::chrono::milliseconds timeout);

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

/// One streamed POST request over HTTP/1.1 on a connection of its own. The response is read
/// piece by piece with co_await, and the connection is read only as fast as the pieces are taken:
/// a server that sends faster than they are consumed waits, instead of filling memory. Destroying
/// the object aborts the request, so a coroutine that owns it stops the transfer when its frame
/// goes away.
class HttpStream
{
public:
    HttpStream(const QUrl &url, const HttpHeaders &headers, const QByteArray &body);
    ~HttpStream();
    HttpStream(const HttpStream &) = delete;
    HttpStream &operator=(const HttpStream &) = delete;

    struct StatusAwaiter
    {
        HttpStream &stream;
        bool await_ready() const { return stream.statusReady(); }
        void await_suspend(std::coroutine_handle<> waiter) { stream.suspend(waiter, true); }
        int await_resume() { return stream.takeStatus(); }
    };
    struct BytesAwaiter
    {
        HttpStream &stream;
        bool await_ready() const { return stream.bytesReady(); }
        void await_suspend(std::coroutine_handle<> waiter) { stream.suspend(waiter, false); }
        std::optional<QByteArray> await_resume() { return stream.takeBytes(); }
    };

    /// Awaits the response status. Throws HttpError.
    StatusAwaiter status() { return {*this}; }
    /// Awaits the next bytes of the body; nothing once it has ended. Throws HttpError.
    BytesAwaiter next() { return {*this}; }

private:
    struct Waiter;

    bool statusReady() const;
    bool bytesReady() const;
    void suspend(std::coroutine_handle<> waiter, bool forStatus);
    int takeStatus();
    std::optional<QByteArray> takeBytes();
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    void onStall();
    void readHead();
    void takeHead(const QList<QByteArray> &lines);
    QByteArray readBody();
    void fail(const QString &why);
    void wake();

    enum class Framing { length, chunked, close };
    enum class ChunkPart { size, data, dataEnd, trailer };

    std::shared_ptr<Waiter> m_waiter;
    std::unique_ptr<QObject> m_context;
    QTcpSocket *m_socket = nullptr;
    QTimer *m_stall = nullptr;
    QByteArray m_request;
    QList<QByteArray> m_headLines;
    qsizetype m_headBytes = 0;
    std::optional<int> m_status;
    Framing m_framing = Framing::close;
    qint64 m_remaining = 0; // bytes left in the body (length) or in the current chunk
    ChunkPart m_chunkPart = ChunkPart::size;
    QByteArray m_line; // an unfinished line of the chunk framing
    bool m_bodyDone = false;
    bool m_disconnected = false;
    std::optional<QString> m_error;
};

} // namespace quillmere::ai
