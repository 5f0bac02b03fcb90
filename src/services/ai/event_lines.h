#pragma once

#include "services/ai/event_stream.h"
#include "services/ai/reply_stream.h"

#include <QCoroTask>

namespace quillmere::ai {

/// Whether a line is the one a provider sends after the last piece of its answer.
using LastEventTest = bool (*)(const QString &line);

/// The lines of a streamed event-stream response, batch by batch as the body arrives.
class EventLines
{
public:
    /// `isLastEvent` tells the provider's end marker; a body that only the end of the connection
    /// ends counts as whole only once that marker has come.
    EventLines(ReplyStream &http, LastEventTest isLastEvent)
        : m_http(http)
        , m_isLastEvent(isLastEvent)
    {}

    /// The lines completed by the next part of the body (the last line included once the body
    /// has ended); nothing when everything has been handed out. Throws HttpError (also when a
    /// body that ends at the close of the connection ends without the end marker), and
    /// StreamDecodeError once the lines before malformed bytes have been handed out.
    QCoro::Task<std::optional<QStringList>> next();

private:
    ReplyStream &m_http;
    LastEventTest m_isLastEvent;
    EventStreamReader m_reader;
    bool m_ended = false;
    bool m_sawLastEvent = false;
};

/// The longest answer handed on, in UTF-8 bytes (16 MiB): far beyond any real answer.
inline constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;
/// The longest improved question handed on (256 KiB): the request asks for a short one, and
/// each piece shows the whole question again.
inline constexpr qint64 kMaxImprovedQuestionBytes = 256 * 1024;

/// The answer went past its limit.
class AnswerTooLongError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Adds up an answer as its pieces arrive, so a provider cannot hand on more than its limit.
class AnswerLimit
{
public:
    enum class Kind { answer, improvedQuestion };
    explicit AnswerLimit(Kind kind = Kind::answer)
        : m_kind(kind)
    {}

    /// Throws AnswerTooLongError when `piece` would take the answer past the limit.
    void add(QStringView piece);

private:
    Kind m_kind;
    qint64 m_bytes = 0;
};

/// How much of an error body is read (64 KiB); the rest is never fetched.
inline constexpr qsizetype kMaxErrorBodyBytes = 64 * 1024;

/// The remaining body of a response (an error body, for one), at most `limit` bytes. A body cut
/// at the limit loses a character cut in two, so it still decodes.
QCoro::Task<QByteArray> readAtMost(ReplyStream &http, qsizetype limit = kMaxErrorBodyBytes);

/// A response body as text. Throws StreamDecodeError when it is not valid UTF-8.
QString decodeBody(const QByteArray &body);

/// `text` with every occurrence of `key` replaced by "[REDACTED]": a server or a client error may
/// quote the key it was given, and it must never reach the console or the items. Also finds the
/// key written with JSON escapes or percent-encoding, in any mix.
QString withoutKey(QString text, const QString &key);

/// Throws HttpError, naming no key, when `key` holds a line break or NUL character: sent as a
/// header it would add headers of its own.
void requireSendableKey(const QString &key);

} // namespace quillmere::ai
