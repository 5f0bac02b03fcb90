#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace quillmere::ai {

/// The response body is not valid UTF-8.
class StreamDecodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Decodes strictly: nothing for malformed input (overlong forms, surrogates and cut sequences
/// included). A leading byte-order mark is kept as a character.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

/// The longest event line accepted, in bytes; real event lines are a few kilobytes at most.
inline constexpr qsizetype kMaxEventLineBytes = 1024 * 1024;

/// Cuts an event-stream body into lines as it arrives. Lines end at line feeds only (a carriage
/// return stays part of its line); a line waits until its line feed has arrived, and what is left
/// when the body ends is the last line. Each byte is scanned and checked once, however the body
/// is split.
class EventStreamReader
{
public:
    /// Adds the next part of the body; returns the lines it completed. Malformed UTF-8 (in a
    /// line or in the unfinished rest) or a line longer than kMaxEventLineBytes ends the lines
    /// returned; throwIfFailed and every later call then throw StreamDecodeError.
    QStringList feed(QByteArrayView bytes);
    /// The body has ended: the text after the last line feed, if there is any. Throws
    /// StreamDecodeError.
    std::optional<QString> finish();
    /// Throws StreamDecodeError once malformed UTF-8 has been seen.
    void throwIfFailed() const;

private:
    void failWith(const char *why);

    QByteArray m_pending; // the unfinished line
    qsizetype m_checked = 0; // bytes of m_pending known to be valid UTF-8, at a character end
    const char *m_failure = nullptr;
};

/// The prefix that makes a line worth reading.
inline constexpr QStringView kDataPrefix = u"data: ";

/// The JSON text of a data line, or nothing for every other line.
std::optional<QString> dataPayload(const QString &line);

} // namespace quillmere::ai
