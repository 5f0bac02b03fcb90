#include "services/ai/event_stream.h"

#include <QStringDecoder>

namespace quillmere::ai {
namespace {
// Whether `bytes` can still become valid UTF-8: valid apart from a sequence cut at the end.
bool isValidUtf8Prefix(QByteArrayView bytes)
{
    qsizetype cut = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte
        // Bytes that never start a sequence count as complete, so the check below fails them.
        const qsizetype length = (byte >= 0xF0 && byte <= 0xF4)   ? 4
                                 : (byte >= 0xE0 && byte <= 0xEF) ? 3
                                 : (byte >= 0xC2 && byte <= 0xDF) ? 2
                                                                  : 1;
        if (length > back)
            cut = bytes.size() - back;
        break;
    }
    return bytes.first(cut).isValidUtf8();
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

void EventStreamReader::throwIfFailed() const
{
    if (m_failed)
        throw StreamDecodeError("Invalid UTF-8 in response body");
}

QStringList EventStreamReader::feed(QByteArrayView bytes)
{
    throwIfFailed();
    // A line feed byte never occurs inside a multi-byte sequence, so cutting the bytes first
    // and decoding each line gives the same lines as decoding the whole body.
    m_pending.append(bytes);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype lf = m_pending.indexOf('\n', start); lf >= 0;
         lf = m_pending.indexOf('\n', start)) {
        auto line = decodeUtf8Strict(QByteArrayView(m_pending).sliced(start, lf - start));
        if (!line) {
            // The lines before it are still handed out.
            m_failed = true;
            m_pending.clear();
            return lines;
        }
        lines.append(*std::move(line));
        start = lf + 1;
    }
    m_pending.remove(0, start);
    // Malformed bytes fail the body as soon as they arrive, not when their line is complete.
    if (!isValidUtf8Prefix(m_pending)) {
        m_failed = true;
        m_pending.clear();
    }
    return lines;
}

std::optional<QString> EventStreamReader::finish()
{
    throwIfFailed();
    if (m_pending.isEmpty())
        return std::nullopt;
    auto line = decodeUtf8Strict(std::exchange(m_pending, {}));
    m_failed = !line;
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
