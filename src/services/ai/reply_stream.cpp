#include "services/ai/reply_stream.h"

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
// not failures. With a success status the same codes mean the body itself failed.
bool isStatusAnswer(QNetworkReply::NetworkError error, int status)
{
    if (status >= 200 && status < 300)
        return false;
    const int code = static_cast<int>(error);
    return (code >= 200 && code < 300) || error == QNetworkReply::ProtocolInvalidOperationError
           || (code >= 400 && code < 500);
}

// How much of the body waits in the reply before Qt stops reading from the network until the
// consumer catches up, and how much one piece hands out.
constexpr qint64 kReadBufferBytes = 256 * 1024;
constexpr qint64 kPieceBytes = 64 * 1024;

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

struct ReplyStream::Waiter
{
    std::coroutine_handle<> handle;
    bool forStatus = false;
    bool resumeQueued = false;
    QByteArray rescued; // body bytes taken out of the reply before it was aborted
};

ReplyStream::ReplyStream(const QUrl &url, const HttpHeaders &headers, const QByteArray &body)
    : m_waiter(std::make_shared<Waiter>())
    , m_context(std::make_unique<QObject>())
{
    for (const auto &[name, value] : headers) {
        // Qt writes raw header values as they are: a line break would start a header of its own.
        if (!isHeaderSafe(name) || !isHeaderSafe(value))
            throw HttpError(
                "A request header holds a line break or NUL character; nothing was sent");
    }
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        throw HttpError("Only http and https addresses can be requested");

    m_nam = new QNetworkAccessManager;
    QNetworkRequest request(url);
    // Credentials go to the address they were meant for only: a redirect is an answer of its own.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Over HTTP/2 (which Qt picks for TLS) Qt grants the server window as data arrives, not as
    // it is read, so the read limit below would hold nothing back.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Qt undoes a compression it asked for without regard to the read limit; asking for none
    // keeps every byte of the body under it (a compressed body anyway is refused below).
    request.setRawHeader("Accept-Encoding", "identity");
    // Qt drops a header whose value is null; an empty key is still a key and goes out empty.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value.isNull() ? QByteArray("") : value);

    m_stall = new QTimer(m_context.get());
    m_stall->setSingleShot(true);
    m_stall->setInterval(stallTimeout());
    QObject::connect(m_stall, &QTimer::timeout, m_context.get(), [this] { onStall(); });

    m_reply = m_nam->post(request, body);
    limitReading();
    // The limit reaches Qt's network thread only once the request has started there; set before
    // that it is lost, and the whole body is pulled in. Qt says when it has started.
    QObject::connect(m_reply, &QNetworkReply::socketStartedConnecting, m_context.get(),
                     [this] { limitReading(); });
    QObject::connect(m_reply, &QNetworkReply::requestSent, m_context.get(),
                     [this] { limitReading(); });
    QObject::connect(m_reply, &QNetworkReply::uploadProgress, m_context.get(),
                     [this] { m_stall->start(); });
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_context.get(), [this] {
        m_stall->start();
        onMetaData();
        wake();
    });
    QObject::connect(m_reply, &QIODevice::readyRead, m_context.get(), [this] {
        m_stall->start();
        wake();
    });
    QObject::connect(m_reply, &QNetworkReply::finished, m_context.get(), [this] { onFinished(); });
    // Nothing else bounds the wait for the head: Qt sits silently through interim answers
    // (100 Continue) and a head that arrives a byte at a time.
    m_stall->start();
    if (m_reply->isFinished()) // failed before the connections above existed
        onFinished();
}

ReplyStream::~ReplyStream()
{
    m_waiter->handle = {};
    m_context.reset(); // no more callbacks into this object
    if (m_reply->isRunning())
        m_reply->abort();
    // Deleted later: this may run while Qt is still inside the reply's own code.
    m_reply->deleteLater();
    m_nam->deleteLater();
}

void ReplyStream::limitReading()
{
    if (m_reply->isRunning())
        m_reply->setReadBufferSize(kReadBufferBytes);
}

bool ReplyStream::statusReady() const
{
    return m_status.has_value() || m_finished || m_error.has_value();
}

bool ReplyStream::bytesReady() const
{
    return m_finished || m_error.has_value() || !m_waiter->rescued.isEmpty()
           || m_reply->bytesAvailable() > 0;
}

void ReplyStream::suspend(std::coroutine_handle<> waiter, bool forStatus)
{
    m_waiter->handle = waiter;
    m_waiter->forStatus = forStatus;
}

int ReplyStream::takeStatus()
{
    if (m_status)
        return *m_status;
    if (m_error)
        throw HttpError(m_error->toStdString());
    throw HttpError("The response carried no status");
}

std::optional<QByteArray> ReplyStream::takeBytes()
{
    if (!m_finished)
        m_stall->start();
    // Bytes that arrived before a failure are still handed out first.
    if (!m_waiter->rescued.isEmpty())
        return std::exchange(m_waiter->rescued, {});
    if (m_reply->isOpen()) {
        // Taking bytes out frees room in the reply, and Qt reads on from the network.
        QByteArray bytes = m_reply->read(kPieceBytes);
        if (!bytes.isEmpty())
            return bytes;
    }
    if (m_error)
        throw HttpError(m_error->toStdString());
    if (m_finished)
        return std::nullopt;
    return QByteArray();
}

void ReplyStream::onMetaData()
{
    if (m_status || m_error)
        return;
    const QVariant attribute = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!attribute.isValid())
        return;
    const int status = attribute.toInt();
    m_status = status;
    const QByteArray length = m_reply->rawHeader("Content-Length").trimmed();
    const bool hasBody = status != 204 && status != 304 && length != "0";
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    // No compression is asked for, so none is undone.
    if (hasBody && !encoding.isEmpty() && encoding != "identity") {
        fail(QStringLiteral("The response body is compressed (%1), which was not asked for")
                 .arg(QString::fromLatin1(encoding)),
             false);
        return;
    }
    const bool chunked = m_reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
    m_endsAtClose = hasBody && length.isEmpty() && !chunked;
}

void ReplyStream::onFinished()
{
    m_stall->stop();
    onMetaData();
    const auto error = m_reply->error();
    if (!m_error && error != QNetworkReply::NoError
        && !(m_status && isStatusAnswer(error, *m_status)))
        m_error = m_reply->errorString();
    m_finished = true;
    wake();
}

void ReplyStream::onStall()
{
    if (m_finished || m_error)
        return;
    fail(describeStall(stallTimeout()), true);
}

void ReplyStream::fail(const QString &why, bool keepBytes)
{
    if (m_error)
        return;
    m_error = why;
    m_stall->stop();
    if (m_reply->isRunning()) {
        // What the reply holds (at most the read limit) is kept: aborting drops it.
        if (keepBytes)
            m_waiter->rescued += m_reply->readAll();
        QObject::disconnect(m_reply, nullptr, m_context.get(), nullptr);
        m_reply->abort();
    }
    m_finished = true;
    wake();
}

void ReplyStream::wake()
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
