/*
 * Speaks Gemini's streaming generate-content protocol. geminiWire builds the request and the
 * console and item texts for one operation, naming isLastChunk as the end-marker test and
 * geminiPiece as the extractor of each event; streamGeneration or streamEnhancement then run that
 * wire. geminiPiece parses each data payload, raises GeminiError for a blocked prompt or a
 * candidate stopped for a blocking reason, and otherwise joins the first candidate's text parts.
 * Failed statuses are reported with the server's own error message when the body carries one.
 */
#include "services/ai/gemini_client.h"

#include "models/ai_brand.h"
#include "services/ai/event_lines.h"
#include "services/ai/event_stream.h"
#include "services/ai/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmere::ai {
namespace {
// Only these finish reasons turn a candidate into an error; any other reason, an empty one
// included, lets its text through.
const QStringList kBlockingFinishReasons = {
    QStringLiteral("SAFETY"),    QStringLiteral("RECITATION"),
    QStringLiteral("BLOCKLIST"), QStringLiteral("PROHIBITED_CONTENT"),
    QStringLiteral("SPII"),
};

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString errorMessageOf(const QString &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    const QJsonValue message =
        doc.object().value(QLatin1String("error")).toObject().value(QLatin1String("message"));
    // A body that is not JSON, or has no string error.message, is reported whole.
    return message.isString() ? message.toString() : body;
}

// The last chunk is the one whose candidate says why it finished.
bool isLastChunk(const QString &line)
{
    const auto payload = dataPayload(line);
    // The substring test skips the JSON parse for the many chunks that cannot be the last one.
    if (!payload || !payload->contains(QLatin1String("finishReason")))
        return false;
    const QJsonObject candidate = QJsonDocument::fromJson(payload->toUtf8())
                                      .object()
                                      .value(QLatin1String("candidates"))
                                      .toArray()
                                      .at(0)
                                      .toObject();
    // The word alone is not enough, for it may sit inside answer text: the first candidate must
    // carry a non-empty finishReason string.
    return !candidate.value(QLatin1String("finishReason")).toString().isEmpty();
}
} // namespace

Piece geminiPiece(const QString &payload)
{
    QString why;
    const auto parsed = jsonObject(payload, why, QStringLiteral("not a JSON object"));
    if (!parsed)
        throw GeminiError(utf8(QStringLiteral("Malformed response: ") + why));
    const QJsonObject &response = *parsed;

    const QJsonValue blockReason = response.value(QLatin1String("promptFeedback"))
                                       .toObject()
                                       .value(QLatin1String("blockReason"));
    // Any blockReason that is present and not null fails the response, whatever its JSON type;
    // toVariant turns it into text for the message.
    if (!blockReason.isUndefined() && !blockReason.isNull())
        throw GeminiError(
            utf8(QStringLiteral("The prompt was blocked: ") + blockReason.toVariant().toString()));

    const QJsonArray candidates = response.value(QLatin1String("candidates")).toArray();
    // A chunk without candidates is not an error; it simply adds no text.
    if (candidates.isEmpty())
        return Piece::nothing();
    const QJsonObject candidate = candidates.at(0).toObject();
    const QString finishReason = candidate.value(QLatin1String("finishReason")).toString();
    // Checked before the parts are read, so no text of a stopped candidate is handed on.
    if (kBlockingFinishReasons.contains(finishReason))
        throw GeminiError(utf8(QStringLiteral("The response was stopped: ") + finishReason));

    std::optional<QString> text;
    const QJsonArray parts = candidate.value(QLatin1String("content"))
                                 .toObject()
                                 .value(QLatin1String("parts"))
                                 .toArray();
    // Only string text fields count; text stays unset when none is found, so such a candidate
    // yields nothing rather than an empty piece.
    for (const QJsonValue &part : parts) {
        const QJsonValue partText = part.toObject().value(QLatin1String("text"));
        if (partText.isString())
            text = text.value_or(QString()) + partText.toString();
    }
    return text ? Piece::ofText(*std::move(text)) : Piece::nothing();
}

SseWire geminiWire(bool enhancement, const QString &modelCode, const QString &key,
                   const QString &prompt)
{
    SseWire wire;
    wire.providerName = QStringLiteral("Gemini");
    // Percent-encoding the model code keeps a slash or other reserved character in it from
    // changing the path; alt=sse asks for the event-stream form that EventLines reads.
    wire.url =
        QUrl::fromEncoded(baseUrl(AIBrand::google).toUtf8() + "/v1beta/models/"
                          + QUrl::toPercentEncoding(modelCode) + ":streamGenerateContent?alt=sse");
    wire.headers = {
        {"Content-Type", "application/json"},
        {"x-goog-api-key", key.toUtf8()},
    };
    // The prompt enters as one JSON string through jsonString; the rest of the body is fixed text.
    wire.body =
        "{\"contents\":[{\"role\":\"user\",\"parts\":[{\"text\":" + jsonString(prompt) + "}]}]}";
    wire.isLastEvent = &isLastChunk;
    wire.extract = &geminiPiece;
    wire.statusFailure = [](int status, const QString &body) {
        return QStringLiteral("Request failed with status %1: %2")
            .arg(status)
            .arg(errorMessageOf(body));
    };

    wire.missingKeyLine = QStringLiteral("[AiService] Error: Gemini model not initialized");
    // Only generation logs the start of the prompt (its first 200 characters) and the length of
    // each piece.
    if (enhancement) {
        wire.missingKeyItem = QStringLiteral("Error: Gemini model not initialized");
        wire.openingLines = {QStringLiteral("[AiService] Sending prompt to Gemini")};
    } else {
        wire.missingKeyItem =
            QStringLiteral("Error: Gemini model not initialized. Please check your API key.");
        wire.openingLines = {
            QStringLiteral("[AiService] Prompt starts with: ") + prompt.left(200),
            QStringLiteral("[AiService] Starting to receive response chunks from Gemini:"),
        };
        wire.pieceLengthLine =
            QStringLiteral("[AiService] Raw Gemini Response Chunk length: %1 chars");
    }
    wire.announcesAnswer = false;
    return wire;
}

namespace {
// Without a client model (no key when the model was made) there is no key to send.
std::optional<QString> keyOf(const std::shared_ptr<const GeminiModel> &model)
{
    return model ? std::optional<QString>(model->apiKey()) : std::nullopt;
}
} // namespace

QCoro::AsyncGenerator<QString> geminiGenerate(std::shared_ptr<const GeminiModel> model,
                                              QString modelCode, QString prompt)
{
    // A model's own code and key override the arguments, yet the modelCode argument is still what
    // streamGeneration receives; without a model the wire holds an empty key and keyOf gives none.
    SseWire wire = geminiWire(false, model ? model->modelCode() : modelCode,
                              model ? model->apiKey() : QString(), prompt);
    return streamGeneration(std::move(wire), keyOf(model), std::move(modelCode), std::move(prompt));
}

QCoro::AsyncGenerator<QString> geminiEnhance(std::shared_ptr<const GeminiModel> model,
                                             QString prompt, CancellationTokenPtr token)
{
    // Enhancement takes no model code of its own, so without a model the address is built with an
    // empty one.
    SseWire wire = geminiWire(true, model ? model->modelCode() : QString(),
                              model ? model->apiKey() : QString(), prompt);
    return streamEnhancement(std::move(wire), keyOf(model), std::move(token));
}

} // namespace quillmere::ai
