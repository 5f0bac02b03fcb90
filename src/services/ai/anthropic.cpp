/*
 * Describes a streaming request to Anthropic's messages endpoint and reads its events.
 * anthropicWire builds the address, headers and body, and anthropicPiece turns each event's data
 * into text, nothing, or an unusable result. Both entry points hand the wire to the shared
 * streaming; they differ in the token limit, and enhancement also takes a cancellation token.
 */
#include "services/ai/anthropic.h"

#include "models/ai_brand.h"
#include "services/ai/event_stream.h"
#include "services/ai/json_text.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quillmere::ai {
namespace {
bool isAnthropicEndMarker(const QString &line)
{
    // Matches the marker anywhere in the line, not only as the whole line.
    return line.contains(QLatin1String("data: [DONE]"));
}

bool isMessageStop(const QString &line)
{
    // The substring test avoids parsing every event: only a payload that mentions message_stop is
    // parsed, and its type must then equal it.
    const auto payload = dataPayload(line);
    if (!payload || !payload->contains(QLatin1String("message_stop")))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(payload->toUtf8());
    return doc.object().value(QLatin1String("type")) == QLatin1String("message_stop");
}
} // namespace

SseWire anthropicWire(bool enhancement, const QString &modelCode, const QString &key,
                      const QString &prompt)
{
    SseWire wire;
    wire.providerName = QStringLiteral("Anthropic");
    wire.url = QUrl(baseUrl(AIBrand::anthropic) + QLatin1String("/v1/messages"));
    wire.headers = {
        {"Content-Type", "application/json; charset=utf-8"},
        {"x-api-key", key.toUtf8()},
        {"anthropic-version", "2023-06-01"},
    };
    // Compact JSON built by hand, with the model and prompt passed through jsonString. Enhancement
    // caps the answer at 300 tokens, generation at 4000.
    wire.body = "{\"model\":" + jsonString(modelCode)
                + ",\"max_tokens\":" + (enhancement ? QByteArray("300") : QByteArray("4000"))
                + ",\"messages\":[{\"role\":\"user\",\"content\":" + jsonString(prompt)
                + "}],\"stream\":true}";
    wire.isEndMarker = &isAnthropicEndMarker;
    wire.isLastEvent = &isMessageStop;
    wire.extract = &anthropicPiece;
    return wire;
}

Piece anthropicPiece(const QString &payload)
{
    QString why;
    const auto parsed = jsonObject(payload, why, QStringLiteral("event is not a JSON object"));
    if (!parsed)
        return Piece::unusable(why);
    const QJsonObject &event = *parsed;
    // Other event types, and deltas that aren't text deltas, carry no text, so they give nothing
    // rather than an error.
    if (event.value(QLatin1String("type")) != QLatin1String("content_block_delta"))
        return Piece::nothing();
    const QJsonValue deltaValue = event.value(QLatin1String("delta"));
    if (!deltaValue.isObject())
        return Piece::unusable(QStringLiteral("content block delta has no delta object"));
    const QJsonObject delta = deltaValue.toObject();
    if (delta.value(QLatin1String("type")) != QLatin1String("text_delta"))
        return Piece::nothing();
    const QJsonValue text = delta.value(QLatin1String("text"));
    // A missing or null text gives nothing; text of any other JSON type is unusable.
    if (text.isUndefined() || text.isNull())
        return Piece::nothing();
    if (!text.isString())
        return Piece::unusable(QStringLiteral("text delta is not text"));
    return Piece::ofText(text.toString());
}

QCoro::AsyncGenerator<QString> anthropicGenerate(QString modelCode, std::optional<QString> key,
                                                 QString prompt)
{
    // An absent key is sent as empty text in the header, while the optional itself is passed on to
    // the stream.
    SseWire wire = anthropicWire(false, modelCode, key.value_or(QString()), prompt);
    return streamGeneration(std::move(wire), std::move(key), std::move(modelCode),
                            std::move(prompt));
}

QCoro::AsyncGenerator<QString> anthropicEnhance(QString modelCode, std::optional<QString> key,
                                                QString prompt, CancellationTokenPtr token)
{
    SseWire wire = anthropicWire(true, modelCode, key.value_or(QString()), prompt);
    return streamEnhancement(std::move(wire), std::move(key), std::move(token));
}

} // namespace quillmere::ai
