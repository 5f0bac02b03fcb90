/*
 * Turns a streamed response body into event lines and guards what leaves it. EventLines pulls byte
 * pieces from a ReplyStream, feeds them to an EventStreamReader and tracks whether the provider's
 * end marker has passed, so a body ended only by the connection closing fails without that marker.
 * AnswerLimit counts an answer's UTF-8 size piece by piece and throws once a limit would be
 * passed. readAtMost and decodeBody read and decode a bounded error body. withoutKey masks the API
 * key in its plain, escaped and percent-encoded spellings, and requireSendableKey refuses a key
 * that would break a header.
 */
#include "services/ai/event_lines.h"

#include <algorithm>

namespace quillmere::ai {

QCoro::Task<std::optional<QStringList>> EventLines::next()
{
    // A reader that failed during an earlier batch throws here, after that batch's good lines were
    // already returned.
    m_reader.throwIfFailed();
    // Once the body has ended, a close-framed body without the end marker throws on this and every
    // later call instead of ending quietly.
    if (m_ended) {
        // Qt ends such a body on a reset as on an orderly close; only the provider's own end
        // marker shows that nothing was cut off.
        if (m_http.endsAtClose() && !m_sawLastEvent)
            throw HttpError("The connection closed before the answer was complete");
        co_return std::nullopt;
    }
    QStringList lines;
    // A missing piece means the body is over; any text after the final line feed is then returned
    // as the last line of this same batch.
    if (auto bytes = co_await m_http.next()) {
        lines = m_reader.feed(*bytes);
    } else {
        m_ended = true;
        if (auto last = m_reader.finish())
            lines.append(*last);
    }
    // The marker is tracked only for bodies ended by the connection closing; once seen it stays
    // seen, so later batches skip the scan.
    if (m_http.endsAtClose() && !m_sawLastEvent)
        m_sawLastEvent = std::any_of(lines.cbegin(), lines.cend(), m_isLastEvent);
    co_return lines;
}

void AnswerLimit::add(QStringView piece)
{
    // UTF-8 length: a surrogate pair is four bytes, two for each half.
    qint64 bytes = 0;
    for (const QChar c : piece) {
        const char16_t u = c.unicode();
        // Example: 'a' counts 1, 'é' (U+00E9) counts 2, '€' (U+20AC) counts 3.
        bytes += u < 0x80 ? 1 : (u < 0x800 || c.isSurrogate()) ? 2 : 3;
    }
    const bool question = m_kind == Kind::improvedQuestion;
    // The check runs before adding, so a piece that would pass the limit is refused whole and the
    // total keeps only what was accepted.
    if (m_bytes + bytes > (question ? kMaxImprovedQuestionBytes : kMaxAnswerBytes))
        throw AnswerTooLongError(
            question ? "The improved question is longer than 256 KiB; the rest was not read"
                     : "The answer is longer than 16 MiB; the rest was not read");
    m_bytes += bytes;
}

QCoro::Task<QByteArray> readAtMost(ReplyStream &http, qsizetype limit)
{
    QByteArray body;
    // Whole pieces are appended until the limit is reached or passed; the overshoot of the last
    // piece is cut off by the truncate below.
    while (body.size() < limit) {
        auto bytes = co_await http.next();
        if (!bytes)
            co_return body;
        body += *bytes;
    }
    body.truncate(limit);
    // Drop a multi-byte sequence that the cut left unfinished.
    qsizetype back = 0;
    // Walks back over at most three trailing continuation bytes (10xxxxxx) to reach the lead byte
    // of the last sequence.
    while (back < 3 && back < body.size()
           && (static_cast<unsigned char>(body.at(body.size() - 1 - back)) & 0xC0) == 0x80)
        ++back;
    if (back < body.size()) {
        const auto lead = static_cast<unsigned char>(body.at(body.size() - 1 - back));
        const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Example: a body ending E2 82 (two of the three bytes of '€') gives back = 1, lead E2,
        // length 3 > 2, so both bytes go; a whole E2 82 AC gives back = 2, length 3, and stays.
        if (lead >= 0xC0 && length > back + 1)
            body.truncate(body.size() - 1 - back);
    }
    co_return body;
}

QString decodeBody(const QByteArray &body)
{
    auto text = decodeUtf8Strict(body);
    if (!text)
        throw StreamDecodeError("Invalid UTF-8 in response body");
    return *std::move(text);
}

namespace {
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Length of the form of the UTF-16 unit `unit` (with its UTF-8 bytes) at `text[at]`: the unit
// itself, a JSON escape (\uXXXX, \/, \n ...) or its percent-encoded bytes; 0 when none.
qsizetype matchUnit(QStringView text, qsizetype at, char16_t unit, const QByteArray &utf8)
{
    const qsizetype n = text.size();
    if (text[at].unicode() == unit)
        return 1;
    if (text[at] == u'\\' && at + 1 < n) {
        const QChar e = text[at + 1];
        if (e == u'u' && at + 5 < n) {
            int value = 0;
            for (qsizetype i = 2; i < 6; ++i) {
                const int h = hexValue(text[at + i]);
                if (h < 0)
                    return 0;
                value = value * 16 + h;
            }
            return value == unit ? 6 : 0;
        }
        const char16_t simple = e == u'/'    ? u'/'
                                : e == u'\\' ? u'\\'
                                : e == u'"'  ? u'"'
                                : e == u'b'  ? u'\b'
                                : e == u'f'  ? u'\f'
                                : e == u'n'  ? u'\n'
                                : e == u'r'  ? u'\r'
                                : e == u't'  ? u'\t'
                                             : 0;
        // An escape letter outside the list maps to 0 and never matches.
        return simple && simple == unit ? 2 : 0;
    }
    // Each UTF-8 byte of the unit must appear as %XX; for example 'é' needs %C3%A9, six units.
    if (text[at] == u'%' && !utf8.isEmpty()) {
        qsizetype pos = at;
        for (const char byte : utf8) {
            if (pos + 2 >= n)
                return 0;
            if (text[pos] != u'%')
                return 0;
            const int hi = hexValue(text[pos + 1]);
            const int lo = hexValue(text[pos + 2]);
            if (hi < 0 || lo < 0 || (hi * 16 + lo) != static_cast<unsigned char>(byte))
                return 0;
            pos += 3;
        }
        return pos - at;
    }
    return 0;
}
} // namespace

QString withoutKey(QString text, const QString &key)
{
    if (key.isEmpty())
        return text;
    // The UTF-8 bytes of each unit, for the percent-encoded form; surrogate halves have none.
    QList<QByteArray> utf8;
    utf8.reserve(key.size());
    for (const QChar c : key)
        utf8.append(c.isSurrogate() ? QByteArray() : QString(c).toUtf8());
    QString out;
    const qsizetype n = text.size();
    qsizetype copiedTo = 0;
    for (qsizetype start = 0; start < n;) {
        qsizetype pos = start;
        qsizetype k = 0;
        for (; k < key.size() && pos < n; ++k) {
            const qsizetype len = matchUnit(text, pos, key[k].unicode(), utf8.at(k));
            if (!len)
                break;
            pos += len;
        }
        if (k == key.size()) {
            out += QStringView(text).sliced(copiedTo, start - copiedTo);
            out += QStringLiteral("[REDACTED]");
            // The scan resumes after the match, so overlapping occurrences are not replaced twice.
            copiedTo = start = pos;
        } else {
            ++start;
        }
    }
    // Every match is at least one unit long, so copiedTo stays 0 only when nothing matched, and
    // the text comes back unchanged.
    if (copiedTo == 0)
        return text;
    out += QStringView(text).sliced(copiedTo);
    return out;
}

void requireSendableKey(const QString &key)
{
    // The message carries no part of the key.
    if (key.contains(u'\r') || key.contains(u'\n') || key.contains(QChar(u'\0')))
        throw HttpError("The API key holds a line break or NUL character, so it was not sent; "
                        "enter the key again in settings");
}

} // namespace quillmere::ai
