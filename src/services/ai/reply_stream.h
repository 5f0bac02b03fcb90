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

class QNetworkAccessManager;
class QNetworkReply;
class QObject;
class QTimer;

namespace quillmere::ai {

/// The request could not be completed: no connection, an interrupted body, a stall.
class HttpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// How long a request may go without a sign of progress (120 s): no response head, or no body
/// bytes, for that long counts as failed.
std::chrono::milliseconds stallTimeout();
/// Replaces the stall limit (tests use a short one).
void setStallTimeout(std::chrono::milliseconds timeout);

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

/// One streamed POST request through Qt's network client (so the user's proxy, dual-stack
/// connects and TLS checks apply), with a client of its own. The response is read piece by piece
/// with co_await, and the network is read only about as fast as the pieces are taken: a server
/// that sends faster than they are consumed waits, instead of filling memory. Destroying the
/// object aborts the request, so a coroutine that owns it stops the transfer when its frame goes
/// away.
class ReplyStream
{
public:
    ReplyStream(const QUrl &url, const HttpHeaders &headers, const QByteArray &body);
    ~ReplyStream();
    ReplyStream(const ReplyStream &) = delete;
    ReplyStream &operator=(const ReplyStream &) = delete;

    struct StatusAwaiter
    {
        ReplyStream &stream;
        bool await_ready() const { return stream.statusReady(); }
        void await_suspend(std::coroutine_handle<> waiter) { stream.suspend(waiter, true); }
        int await_resume() { return stream.takeStatus(); }
    };
    struct BytesAwaiter
    {
        ReplyStream &stream;
        bool await_ready() const { return stream.bytesReady(); }
        void await_suspend(std::coroutine_handle<> waiter) { stream.suspend(waiter, false); }
        std::optional<QByteArray> await_resume() { return stream.takeBytes(); }
    };

    /// Awaits the response status. Throws HttpError.
    StatusAwaiter status() { return {*this}; }
    /// Awaits the next bytes of the body; nothing once it has ended. Throws HttpError.
    BytesAwaiter next() { return {*this}; }
    /// The body gives neither its length nor chunked framing, so only the end of the connection
    /// ends it; Qt reads a reset there as an orderly end, so its end proves nothing.
    bool endsAtClose() const { return m_endsAtClose; }

private:
    struct Waiter;

    bool statusReady() const;
    bool bytesReady() const;
    void suspend(std::coroutine_handle<> waiter, bool forStatus);
    int takeStatus();
    std::optional<QByteArray> takeBytes();
    void limitReading();
    void onMetaData();
    void onFinished();
    void onStall();
    /// Ends the request with `why`; with `keepBytes`, the body bytes already there are still
    /// handed out first.
    void fail(const QString &why, bool keepBytes);
    void wake();

    std::shared_ptr<Waiter> m_waiter;
    std::unique_ptr<QObject> m_context;
    QNetworkAccessManager *m_nam = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_stall = nullptr;
    std::optional<int> m_status;
    bool m_finished = false;
    bool m_endsAtClose = false;
    std::optional<QString> m_error;
};

} // namespace quillmere::ai
