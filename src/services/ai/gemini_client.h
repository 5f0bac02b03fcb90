#pragma once

// A small client for Google's streaming generate-content interface.

#include <QCoroAsyncGenerator>
#include <QString>

#include <optional>
#include <stdexcept>

namespace quillmere::ai {

/// The request or the stream failed; the message says why.
class GeminiError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// One response object of the stream.
class GeminiChunk
{
public:
    static GeminiChunk withText(std::optional<QString> text)
    {
        return GeminiChunk(std::move(text), {});
    }
    static GeminiChunk blocked(QString why) { return GeminiChunk({}, std::move(why)); }

    /// The text parts of the first candidate joined; nothing when there is none. Throws
    /// GeminiError for a blocked prompt or a candidate stopped for safety or recitation.
    std::optional<QString> text() const;
    /// The same chunk with `key` masked in its failure text.
    GeminiChunk withoutKey(const QString &key) const;

private:
    GeminiChunk(std::optional<QString> text, std::optional<QString> blocked)
        : m_text(std::move(text))
        , m_blocked(std::move(blocked))
    {}
    std::optional<QString> m_text;
    std::optional<QString> m_blocked;
};

/// A client model: a model code and the key it is used with.
class GeminiModel
{
public:
    GeminiModel(QString modelCode, QString apiKey)
        : m_modelCode(std::move(modelCode))
        , m_apiKey(std::move(apiKey))
    {}

    const QString &modelCode() const { return m_modelCode; }

    /// Streams the chunks of one request with one user text part. Throws GeminiError for a
    /// status other than 200 and for connection and decoding failures. Destroying the stream
    /// aborts the request.
    QCoro::AsyncGenerator<GeminiChunk> streamGenerateContent(QString prompt) const;

private:
    QString m_modelCode;
    QString m_apiKey;
};

/// The chunk described by one response object (JSON text). Throws GeminiError when it is not
/// a JSON object.
GeminiChunk parseGeminiChunk(const QString &json);

} // namespace quillmere::ai
