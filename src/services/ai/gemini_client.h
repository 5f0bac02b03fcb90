#pragma once

// Google's Gemini through its streaming generate-content interface.

#include "services/ai/sse_operations.h"

#include <memory>
#include <stdexcept>

namespace quillmere::ai {

/// The answer failed: a blocked prompt or a stopped candidate, a malformed chunk.
class GeminiError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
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
    const QString &apiKey() const { return m_apiKey; }

private:
    QString m_modelCode;
    QString m_apiKey;
};

/// The request of one operation (one user text part) and the console lines Gemini writes.
SseWire geminiWire(bool enhancement, const QString &modelCode, const QString &key,
                   const QString &prompt);

/// The text parts of the first candidate of one response object, joined; nothing when there is
/// none. Throws GeminiError for a blocked prompt, a candidate stopped for safety or recitation,
/// and an object that is not JSON.
Piece geminiPiece(const QString &payload);

/// Both need the client model; without one they give their "not initialized" item.
QCoro::AsyncGenerator<QString> geminiGenerate(std::shared_ptr<const GeminiModel> model,
                                              QString modelCode, QString prompt);
QCoro::AsyncGenerator<QString> geminiEnhance(std::shared_ptr<const GeminiModel> model,
                                             QString prompt, CancellationTokenPtr token);

} // namespace quillmere::ai
