#include "services/ai/event_stream.h"

#include <QStringDecoder>

namespace quillmere::ai {
namespace {
// The length of `bytes` without a multi-byte sequence cut at its end.
qsizetype completePrefixLength(QByteArrayView bytes)
{
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte
        // Bytes that never start a sequence count as complete, so the check fails them.
        const qsizetype length = (byte >= 0xF0 && byte <= 0xF4)   ? 4
                                 : (byte >= 0xE0 && byte <= 0xEF) ? 3
                                 : (byte >= 0xC2 && byte <= 0xDF) ? 2
                                                                  : 1;
        return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

} // namespace

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    if (!bytes.isValidUtf8())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless
                                                     | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

namespace {
constexpr const char *kMalformed = "Invalid UTF-8 in response body";
constexpr const char *kTooLong = "An event line is longer than 1048576 bytes";
static_assert(kMaxEventLineBytes == 1048576);
} // namespace

void EventStreamReader::throwIfFailed() const
{
    if (m_failure)
        throw StreamDecodeError(m_failure);
}

void EventStreamReader::failWith(const char *why)
{
    m_failure = why;
    m_pending = QByteArray();
    m_checked = 0;
}

QStringList EventStreamReader::feed(QByteArrayView bytes)
{
    throwIfFailed();
    // A line feed byte never occurs inside a multi-byte sequence, so cutting the bytes first
    // and decoding each line gives the same lines as decoding the whole body. The unfinished
    // line holds no line feed, so only the new bytes are searched.
    const qsizetype searchFrom = m_pending.size();
    m_pending.append(bytes);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype lf = m_pending.indexOf('\n', searchFrom); lf >= 0;
         lf = m_pending.indexOf('\n', start)) {
        if (lf - start > kMaxEventLineBytes) {
            failWith(kTooLong);
            return lines;
        }
        auto line = decodeUtf8Strict(QByteArrayView(m_pending).sliced(start, lf - start));
        if (!line) {
            // The lines before it are still handed out.
            failWith(kMalformed);
            return lines;
        }
        lines.append(*std::move(line));
        start = lf + 1;
    }
    if (start > 0) {
        m_pending.remove(0, start);
        m_checked = 0;
    }
    if (m_pending.size() > kMaxEventLineBytes) {
        failWith(kTooLong);
        return lines;
    }
    // Malformed bytes fail the body as soon as they arrive, not when their line is complete;
    // the part checked before is not checked again.
    const QByteArrayView unchecked = QByteArrayView(m_pending).sliced(m_checked);
    const qsizetype complete = completePrefixLength(unchecked);
    if (!unchecked.first(complete).isValidUtf8())
        failWith(kMalformed);
    else
        m_checked += complete;
    return lines;
}

std::optional<QString> EventStreamReader::finish()
{
    throwIfFailed();
    if (m_pending.isEmpty())
        return std::nullopt;
    auto line = decodeUtf8Strict(std::exchange(m_pending, {}));
    m_checked = 0;
    if (!line)
        failWith(kMalformed);
    throwIfFailed();
    return line;
}

std::optional<QString> dataPayload(const QString &line)
{
    if (!line.startsWith(kDataPrefix))
        return std::nullopt;
    return line.mid(kDataPrefix.size());
}

} // namespace quillmere::ai
