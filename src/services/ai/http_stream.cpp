/*
 * A small HTTP/1.1 POST client on a raw Qt socket, built to hand a streamed response out piece by
 * piece. The constructor checks headers and scheme, prepares the whole request in m_request and
 * connects; socket signals drive readHead, which parses the status and picks the framing, while
 * the coroutine side pulls body pieces through takeBytes and readBody, which count a
 * Content-Length or strip chunk framing. A single waiter is registered by suspend and resumed by
 * wake through the event loop once its status or bytes are ready. A single-shot stall timer,
 * restarted on reads, writes and takes, fails the stream when nothing moves.
 */
#include "services/ai/http_stream.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>

namespace quillmere::ai {
namespace {
// Read when each stream is built, so setStallTimeout sets the interval only of streams created
// afterwards.
std::atomic<long long> g_stallMs{120'000};

QString describeStall(std::chrono::milliseconds timeout)
{
    const auto ms = timeout.count();
    // Example: 120000 ms gives "No data received for 120 seconds", 1500 ms gives "No data received
    // for 1500 ms".
    if (ms % 1000 == 0)
        return QStringLiteral("No data received for %1 seconds").arg(ms / 1000);
    return QStringLiteral("No data received for %1 ms").arg(ms);
}

// How much of the body the connection holds before it stops reading from the network until the
// consumer catches up, and how much one piece hands out.
constexpr qint64 kReadBufferBytes = 256 * 1024;
constexpr qint64 kPieceBytes = 64 * 1024;
// Limits of the response head and of a line of the chunk framing.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qsizetype kMaxFramingLineBytes = 4 * 1024;

bool isHeaderSafe(const QByteArray &value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

QByteArray withoutLineEnd(QByteArray line)
{
    // Strips any run of CR and LF, so CRLF and bare LF line ends are both accepted.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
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

// The coroutine waiting on the stream, whether it waits for the status or for body bytes, and
// whether a resume is already queued; kept behind a shared_ptr so a queued resume can check,
// through a weak pointer, whether the stream still exists.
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
        // A line break in a header would start a header of its own.
        if (!isHeaderSafe(name) || !isHeaderSafe(value))
            throw HttpError(
                "A request header holds a line break or NUL character; nothing was sent");
    }
    // The scheme alone picks TLS, and with it the default port of 443 or 80.
    const bool tls = url.scheme() == QLatin1String("https");
    if (!tls && url.scheme() != QLatin1String("http"))
        throw HttpError("Only http and https addresses can be requested");
    if (tls && !QSslSocket::supportsSsl())
        throw HttpError("TLS is not available on this system");

    // The target is the encoded path, "/" when empty, plus the encoded query; the Host value drops
    // any user info, so credentials in the address are not sent.
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    // Connection: close has the server end the connection after this one response, which a
    // close-framed body needs to end at all.
    m_request = "POST " + target + " HTTP/1.1\r\nHost: "
                + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1()
                + "\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\nConnection: close\r\nUser-Agent: Mozilla/5.0\r\n";
    for (const auto &[name, value] : headers)
        m_request += name + ": " + value + "\r\n";
    m_request += "\r\n" + body;

    // The socket has no Qt parent; the destructor aborts it and schedules its deletion.
    QTcpSocket *socket = tls ? new QSslSocket : new QTcpSocket;
    m_socket = socket;
    // Reading stops while this much waits unread: the server then waits too.
    socket->setReadBufferSize(kReadBufferBytes);

    m_stall = new QTimer(m_context.get());
    m_stall->setSingleShot(true);
    m_stall->setInterval(stallTimeout());
    // Every connection uses m_context as its receiver, so resetting it in the destructor cuts all
    // callbacks into this object at once.
    QObject::connect(m_stall, &QTimer::timeout, m_context.get(), [this] { onStall(); });
    QObject::connect(socket, &QIODevice::readyRead, m_context.get(), [this] { onReadyRead(); });
    QObject::connect(socket, &QAbstractSocket::disconnected, m_context.get(),
                     [this] { onDisconnected(); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, m_context.get(),
                     [this] { onSocketError(); });
    // Progress in sending the request counts as activity, so a slow upload of a large body does
    // not stall out.
    QObject::connect(socket, &QIODevice::bytesWritten, m_context.get(),
                     [this] { m_stall->start(); });
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls) {
        auto *ssl = static_cast<QSslSocket *>(socket);
        QObject::connect(ssl, &QSslSocket::encrypted, m_context.get(), [this] { onConnected(); });
        ssl->connectToHostEncrypted(url.host(), port);
    } else {
        QObject::connect(socket, &QAbstractSocket::connected, m_context.get(),
                         [this] { onConnected(); });
        socket->connectToHost(url.host(), port);
    }
    // Started before any connection exists, so a connect or TLS handshake that hangs also fails
    // after the interval.
    m_stall->start();
}

HttpStream::~HttpStream()
{
    // Clearing the handle first means a resume already queued by wake finds nothing to resume.
    m_waiter->handle = {};
    m_context.reset(); // no more callbacks into this object
    m_socket->abort();
    // Deleted later: this may run while Qt is still inside the socket's own code.
    m_socket->deleteLater();
}

bool HttpStream::statusReady() const
{
    return m_status.has_value() || m_error.has_value();
}

bool HttpStream::bytesReady() const
{
    // Every byte read from the connection is used up by readBody(), so bytes waiting there always
    // let it go on.
    return m_bodyDone || m_error.has_value() || m_disconnected || m_socket->bytesAvailable() > 0;
}

void HttpStream::suspend(std::coroutine_handle<> waiter, bool forStatus)
{
    // One waiter is kept; a later suspend replaces an earlier one.
    m_waiter->handle = waiter;
    m_waiter->forStatus = forStatus;
}

int HttpStream::takeStatus()
{
    // A status outlives a later error, so a failure after the head still lets the status be taken;
    // the error then surfaces from takeBytes.
    if (m_status)
        return *m_status;
    if (m_error)
        throw HttpError(m_error->toStdString());
    throw HttpError("The response carried no status");
}

std::optional<QByteArray> HttpStream::takeBytes()
{
    // Each take restarts the timer, so a consumer that is slow to ask is not mistaken for a silent
    // server.
    m_stall->start();
    // Bytes that arrived before a failure are still handed out first.
    const QByteArray bytes = readBody();
    if (!bytes.isEmpty())
        return bytes;
    if (m_error)
        throw HttpError(m_error->toStdString());
    if (m_bodyDone)
        return std::nullopt;
    // An empty array, unlike nullopt, means no bytes yet while the body goes on; the caller waits
    // again.
    return QByteArray();
}

void HttpStream::onConnected()
{
    m_stall->start();
    m_socket->write(m_request);
    // The request is written once and then released.
    m_request.clear();
}

void HttpStream::onReadyRead()
{
    m_stall->start();
    // Until the head is parsed, arriving bytes go to readHead; afterwards they stay in the socket
    // for readBody.
    if (!m_status)
        readHead();
    wake();
}

void HttpStream::onDisconnected()
{
    m_disconnected = true;
    // Closing before the status is a failure; after it, readBody decides from the framing whether
    // the body was complete.
    if (!m_status && !m_error)
        fail(QStringLiteral("The connection closed before a response arrived"));
    wake();
}

void HttpStream::onSocketError()
{
    // The server closing the connection ends a body that runs until then; the framing decides.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    // A socket error after the body is complete changes nothing.
    if (!m_bodyDone)
        fail(m_socket->errorString());
}

void HttpStream::onStall()
{
    if (m_bodyDone || m_error)
        return;
    fail(describeStall(stallTimeout()));
    // Disconnecting first keeps the abort from firing signals back into onDisconnected or
    // onSocketError.
    QObject::disconnect(m_socket, nullptr, m_context.get(), nullptr);
    m_socket->abort();
}

void HttpStream::fail(const QString &why)
{
    // Only the first failure is kept; later calls just stop the timer and wake the waiter.
    if (!m_error)
        m_error = why;
    m_stall->stop();
    wake();
}

void HttpStream::readHead()
{
    while (!m_status && !m_error && m_socket->canReadLine()) {
        // Reading at most one byte past the limit lets an over-long line be seen without reading
        // it whole; a line lacking its line feed then means readLine stopped at the limit.
        const QByteArray line = m_socket->readLine(kMaxHeadBytes + 1);
        m_headBytes += line.size();
        if (m_headBytes > kMaxHeadBytes || !line.endsWith('\n')) {
            fail(QStringLiteral("The response head is longer than 64 KiB"));
            m_socket->abort();
            return;
        }
        const QByteArray bare = withoutLineEnd(line);
        if (!bare.isEmpty()) {
            m_headLines.append(bare);
            continue;
        }
        // A blank line ends a head; the loop goes on, so after an interim 1xx head the real head
        // is read from the same buffered bytes with a fresh byte count.
        takeHead(std::exchange(m_headLines, {}));
        m_headBytes = 0;
    }
    // Catches a head whose line feed has not yet come, which canReadLine alone would wait on for
    // as long as bytes keep arriving.
    if (!m_status && !m_error && m_socket->bytesAvailable() > kMaxHeadBytes) {
        fail(QStringLiteral("The response head is longer than 64 KiB"));
        m_socket->abort();
    }
}

void HttpStream::takeHead(const QList<QByteArray> &lines)
{
    const QList<QByteArray> statusLine =
        lines.isEmpty() ? QList<QByteArray>() : lines.constFirst().split(' ');
    bool ok = false;
    // Example: "HTTP/1.1 200 OK" splits into three fields and gives 200; "HTTP/2 200" or "ICY 200
    // OK" fail as not HTTP.
    const int status = statusLine.size() >= 2 && statusLine[0].startsWith("HTTP/1.")
                           ? statusLine[1].toInt(&ok)
                           : 0;
    if (!ok || status < 100 || status > 999) {
        fail(QStringLiteral("The server's answer is not HTTP"));
        m_socket->abort();
        return;
    }
    // m_status stays unset, so readHead keeps reading for the next head.
    if (status < 200)
        return; // an interim answer (100 Continue): the real one follows

    std::optional<qint64> length;
    bool chunked = false;
    QByteArray encoding;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            const qint64 n = value.toLongLong(&ok);
            // Repeated Content-Length headers must agree; a negative or non-numeric one fails too.
            if (!ok || n < 0 || (length && *length != n)) {
                fail(QStringLiteral("The response gives no valid length"));
                m_socket->abort();
                return;
            }
            length = n;
        } else if (name == "transfer-encoding") {
            // Only the last coding counts, so "gzip, chunked" is chunked; the gzip part is not
            // checked here.
            chunked = value.toLower().endsWith("chunked");
        } else if (name == "content-encoding" && value.toLower() != "identity") {
            encoding = value;
        }
    }
    m_status = status;
    // Chunked framing wins over a Content-Length; with neither, the body runs until the connection
    // closes.
    if (chunked) {
        m_framing = Framing::chunked;
    } else if (length) {
        m_framing = Framing::length;
        m_remaining = *length;
    } else {
        m_framing = Framing::close;
    }
    // 204, 304 and a zero length carry no body, so the body is done at once and no encoding
    // matters.
    if (status == 204 || status == 304 || (m_framing == Framing::length && m_remaining == 0))
        m_bodyDone = true;
    // No compression is asked for, so none is undone.
    if (!encoding.isEmpty() && !m_bodyDone)
        fail(QStringLiteral("The response body is compressed (%1), which was not asked for")
                 .arg(QString::fromLatin1(encoding)));
}

// The next body bytes the connection holds, at most one piece; the chunk framing is taken out.
QByteArray HttpStream::readBody()
{
    QByteArray out;
    // After a failure, bytes already buffered are still handed out; only an empty buffer stops
    // here.
    if (!m_status || m_bodyDone || (m_error && m_socket->bytesAvailable() == 0))
        return out;
    while (out.size() < kPieceBytes && !m_bodyDone && m_socket->bytesAvailable() > 0) {
        if (m_framing == Framing::close) {
            out += m_socket->read(kPieceBytes - out.size());
            continue;
        }
        // A length body and the data of one chunk are read alike, with m_remaining counting what
        // is left of each.
        if (m_framing == Framing::length || m_chunkPart == ChunkPart::data) {
            const QByteArray data =
                m_socket->read(std::min<qint64>(m_remaining, kPieceBytes - out.size()));
            out += data;
            m_remaining -= data.size();
            if (m_remaining == 0) {
                if (m_framing == Framing::length)
                    m_bodyDone = true;
                else
                    m_chunkPart = ChunkPart::dataEnd;
            }
            continue;
        }
        // A line of the chunk framing: kept until its line feed has arrived.
        m_line += m_socket->readLine(kMaxFramingLineBytes + 1 - m_line.size());
        if (!m_line.endsWith('\n')) {
            if (m_line.size() > kMaxFramingLineBytes) {
                fail(QStringLiteral("The response's chunk framing is malformed"));
                m_socket->abort();
            }
            continue;
        }
        const QByteArray line = withoutLineEnd(std::exchange(m_line, {}));
        bool ok = true;
        switch (m_chunkPart) {
        case ChunkPart::size: {
            const qsizetype extension = line.indexOf(';');
            const QByteArray size = (extension < 0 ? line : line.left(extension)).trimmed();
            // The size is hex, any extension after ';' ignored: "1a;name=x" gives 26 bytes, while
            // "0" moves on to the trailer.
            m_remaining = size.toLongLong(&ok, 16);
            ok = ok && m_remaining >= 0;
            m_chunkPart = m_remaining == 0 ? ChunkPart::trailer : ChunkPart::data;
            break;
        }
        case ChunkPart::dataEnd:
            ok = line.isEmpty();
            m_chunkPart = ChunkPart::size;
            break;
        case ChunkPart::trailer:
            // Trailer fields are skipped; the first empty line ends the body.
            m_bodyDone = line.isEmpty();
            break;
        case ChunkPart::data:
            break;
        }
        if (!ok) {
            fail(QStringLiteral("The response's chunk framing is malformed"));
            m_socket->abort();
        }
    }
    // With everything read and the connection gone, a close-framed body is complete, while any
    // other framing was cut short.
    if (!m_bodyDone && m_socket->bytesAvailable() == 0 && m_disconnected) {
        if (m_framing == Framing::close)
            m_bodyDone = true;
        else
            fail(QStringLiteral("The connection closed before the response was complete"));
    }
    if (m_bodyDone)
        m_stall->stop();
    return out;
}

void HttpStream::wake()
{
    auto &w = *m_waiter;
    // One resume is queued at a time, and only when the awaited condition holds, so a signal that
    // brings nothing useful leaves the coroutine waiting.
    if (!w.handle || w.resumeQueued)
        return;
    if (!(w.forStatus ? statusReady() : bytesReady()))
        return;
    w.resumeQueued = true;
    // Resumed from the event loop, never from inside the socket's signals: the coroutine may
    // destroy this object as it goes on.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = std::weak_ptr<Waiter>(m_waiter)] {
            // The lambda holds only a weak pointer, so a stream destroyed before the event loop
            // runs it resumes nothing.
            auto waiter = weak.lock();
            if (!waiter)
                return;
            waiter->resumeQueued = false;
            // The handle is taken out before resuming, so the coroutine can suspend again with a
            // new one while it runs.
            if (auto handle = std::exchange(waiter->handle, {}))
                handle.resume();
        },
        Qt::QueuedConnection);
}

} // namespace quillmere::ai
