#include "services/ai/http_stream.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <atomic>

namespace quillmere::ai {
namespace {
std::atomic<long long> g_stallMs{120'000};

QString describeStall(std::chrono::milliseconds timeout)
{
    const auto ms = timeout.count();
    if (ms % 1000 == 0)
        return QStringLiteral("No data received for %1 seconds").arg(ms / 1000);
    return QStringLiteral("No data received for %1 ms").arg(ms);
}

// Errors that Qt derives from an HTTP error status; with such a status in hand they are answers,
// not failures. With a success status the same codes mean the body itself failed (a
// decompression error is reported as UnknownContentError).
bool isStatusAnswer(QNetworkReply::NetworkError error, int status)
{
    if (status >= 200 && status < 300)
        return false;
    const int code = static_cast<int>(error);
    return (code >= 200 && code < 300) || error == QNetworkReply::ProtocolInvalidOperationError
           || (code >= 400 && code < 500);
}

// How much of the body waits in the reply before reading stops until the consumer catches up.
constexpr qint64 kReadBufferBytes = 256 * 1024;

bool isHeaderSafe(const QByteArray &value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}
} // namespace

std::chrono::milliseconds stallTimeout()
{
    return std::chrono::milliseconds(g_stallMs.load());
}

void setStallTimeout(std::chrono::milliseconds timeout)
{
    g_stallMs.store(timeout.count());
}

struct HttpStream::Waiter
{
    std::coroutine_handle<> handle;
    bool forStatus = false;
    bool resumeQueued = false;
};

HttpStream::HttpStream(const QUrl &url, const HttpHeaders &headers, const QByteArray &body)
    : m_waiter(std::make_shared<Waiter>())
    , m_context(std::make_unique<QObject>())
{
    for (const auto &[name, value] : headers) {
        // Qt writes raw header values as they are: a line break would start a header of its own.
        if (!isHeaderSafe(name) || !isHeaderSafe(value))
            throw HttpError(
                "A request header holds a line break or NUL character; nothing was sent");
    }
    m_nam = new QNetworkAccessManager;
    QNetworkRequest request(url);
    // Credentials go to the address they were meant for only: a redirect is an answer of its own.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Qt drops a header whose value is null; an empty key is still a key and goes out empty.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value.isNull() ? QByteArray("") : value);
    m_reply = m_nam->post(request, body);
    m_reply->setReadBufferSize(kReadBufferBytes);

    auto *stall = new QTimer(m_context.get());
    stall->setSingleShot(true);
    stall->setInterval(stallTimeout());
    QObject::connect(stall, &QTimer::timeout, m_context.get(), [this] { onStall(); });
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_context.get(), [this, stall] {
        stall->start();
        captureStatus();
        wake();
    });
    QObject::connect(m_reply, &QIODevice::readyRead, m_context.get(), [this, stall] {
        stall->start();
        onReadyRead();
    });
    QObject::connect(m_reply, &QNetworkReply::finished, m_context.get(), [this, stall] {
        stall->stop();
        onFinished();
    });
    stall->start();
    if (m_reply->isFinished()) // failed before the connections above existed
        onFinished();
}

HttpStream::~HttpStream()
{
    m_waiter->handle = {};
    m_context.reset(); // no more callbacks into this object
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
    // Deleted later: this may run while Qt is still inside the reply's own code.
    if (m_reply)
        m_reply->deleteLater();
    m_nam->deleteLater();
}

bool HttpStream::statusReady() const
{
    return m_status.has_value() || m_finished || m_error.has_value();
}

bool HttpStream::bytesReady() const
{
    return !m_buffer.isEmpty() || m_finished || m_error.has_value()
           || (m_reply && m_reply->bytesAvailable() > 0);
}

void HttpStream::suspend(std::coroutine_handle<> waiter, bool forStatus)
{
    m_waiter->handle = waiter;
    m_waiter->forStatus = forStatus;
}

int HttpStream::takeStatus()
{
    if (m_status)
        return *m_status;
    if (m_error)
        throw HttpError(m_error->toStdString());
    throw HttpError("The response carried no status");
}

std::optional<QByteArray> HttpStream::takeBytes()
{
    if (m_buffer.isEmpty() && m_reply)
        m_buffer = m_reply->readAll();
    // Bytes that arrived before a failure are still handed out first.
    if (!m_buffer.isEmpty())
        return std::exchange(m_buffer, {});
    if (m_error)
        throw HttpError(m_error->toStdString());
    return std::nullopt;
}

void HttpStream::captureStatus()
{
    if (m_status)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        m_status = status.toInt();
}

void HttpStream::onReadyRead()
{
    captureStatus();
    // Bytes the consumer has not taken yet stay in the reply, whose full buffer stops reading
    // from the connection: a fast server cannot fill memory ahead of a slow consumer.
    if (m_buffer.size() < kReadBufferBytes)
        m_buffer.append(m_reply->readAll());
    wake();
}

void HttpStream::onFinished()
{
    captureStatus();
    m_buffer.append(m_reply->readAll());
    const auto error = m_reply->error();
    if (error != QNetworkReply::NoError && !(m_status && isStatusAnswer(error, *m_status)))
        m_error = m_reply->errorString();
    m_finished = true;
    wake();
}

void HttpStream::onStall()
{
    if (m_finished)
        return;
    m_error = describeStall(stallTimeout());
    m_finished = true;
    QObject::disconnect(m_reply, nullptr, m_context.get(), nullptr);
    m_reply->abort();
    wake();
}

void HttpStream::wake()
{
    auto &w = *m_waiter;
    if (!w.handle || w.resumeQueued)
        return;
    if (!(w.forStatus ? statusReady() : bytesReady()))
        return;
    w.resumeQueued = true;
    // Resumed from the event loop, never from inside the reply's signals: the coroutine may
    // destroy this object as it goes on.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = std::weak_ptr<Waiter>(m_waiter)] {
            auto waiter = weak.lock();
            if (!waiter)
                return;
            waiter->resumeQueued = false;
            if (auto handle = std::exchange(waiter->handle, {}))
                handle.resume();
        },
        Qt::QueuedConnection);
}

} // namespace quillmere::ai
