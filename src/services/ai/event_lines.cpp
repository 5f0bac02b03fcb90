#include "services/ai/event_lines.h"

namespace quillmere::ai {

QCoro::Task<std::optional<QStringList>> EventLines::next()
{
    m_reader.throwIfFailed();
    if (m_ended)
        co_return std::nullopt;
    QStringList lines;
    if (auto bytes = co_await m_http.next()) {
        lines = m_reader.feed(*bytes);
    } else {
        m_ended = true;
        if (auto last = m_reader.finish())
            lines.append(*last);
    }
    co_return lines;
}

QCoro::Task<QByteArray> readAll(HttpStream &http)
{
    QByteArray body;
    while (auto bytes = co_await http.next())
        body += *bytes;
    co_return body;
}

QString decodeBody(const QByteArray &body)
{
    auto text = decodeUtf8Strict(body);
    if (!text)
        throw StreamDecodeError("Invalid UTF-8 in response body");
    return *std::move(text);
}

QString withoutKey(QString text, const QString &key)
{
    if (!key.isEmpty())
        text.replace(key, QStringLiteral("[REDACTED]"));
    return text;
}

} // namespace quillmere::ai
