/*
 * Describes streaming chat-completions requests for OpenAI and the other provider, and reads their
 * chunks. chatCompletionsWire picks the system message, the token-limit field and the limit from
 * the provider and the operation. chatCompletionsPiece takes the text of the first choice's delta.
 * The generate and enhance entry points build the wire and pass it to the shared streaming.
 */
#include "services/ai/chat_completions.h"

#include "models/ai_brand.h"
#include "services/ai/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmere::ai {
namespace {
bool isChatEndMarker(const QString &line)
{
    return line == QLatin1String("data: [DONE]");
}
} // namespace

SseWire chatCompletionsWire(ChatProvider provider, ChatOperation operation,
                            const QString &modelCode, const QString &key, const QString &prompt)
{
    const bool openAI = provider == ChatProvider::openAI;
    const bool generation = operation == ChatOperation::generation;

    // Four cases. OpenAI generation sends an empty system message with max_completion_tokens.
    // Other generation sends a generic message with max_tokens. OpenAI enhancement sends a
    // question-improving message. Other enhancement sends a generic message ending in a period.
    // Both enhancements keep max_completion_tokens.
    QString system;
    QByteArray limitKey = "max_completion_tokens";
    if (generation && openAI) {
        system = QString();
    } else if (generation) {
        system = QStringLiteral("You are a helpful AI assistant");
        limitKey = "max_tokens";
    } else if (openAI) {
        system = QStringLiteral("You are a helpful AI assistant that improves a users question");
    } else {
        system = QStringLiteral("You are a helpful AI assistant.");
    }
    // Generation allows 4000 tokens, enhancement 300.
    const QByteArray limit = generation ? "4000" : "300";

    SseWire wire;
    // Any provider other than OpenAI takes the xAI label and address.
    const AIBrand brand = openAI ? AIBrand::openai : AIBrand::xai;
    wire.providerName = brandInfo(brand).label;
    wire.url = QUrl(baseUrl(brand) + QLatin1String("/v1/chat/completions"));
    wire.headers = {
        {"Content-Type", "application/json; charset=utf-8"},
        {"Authorization", "Bearer " + key.toUtf8()},
    };
    wire.body = "{\"model\":" + jsonString(modelCode)
                + ",\"messages\":[{\"role\":\"system\",\"content\":" + jsonString(system)
                + "},{\"role\":\"user\",\"content\":" + jsonString(prompt) + "}],\"stream\":true,\""
                + limitKey + "\":" + limit + "}";
    // The done line must match exactly, and it marks both the end of the stream and its last
    // event.
    wire.isEndMarker = &isChatEndMarker;
    wire.isLastEvent = &isChatEndMarker;
    wire.extract = &chatCompletionsPiece;
    return wire;
}

Piece chatCompletionsPiece(const QString &payload)
{
    QString why;
    const auto chunk = jsonObject(payload, why, QStringLiteral("chunk is not a JSON object"));
    if (!chunk)
        return Piece::unusable(why);
    const QJsonValue choices = chunk->value(QLatin1String("choices"));
    // A chunk without choices, or whose first choice has no delta object, is unusable; only the
    // first choice is read.
    if (!choices.isArray() || choices.toArray().isEmpty())
        return Piece::unusable(QStringLiteral("chunk has no choices"));
    const QJsonValue first = choices.toArray().at(0);
    if (!first.isObject() || !first.toObject().value(QLatin1String("delta")).isObject())
        return Piece::unusable(QStringLiteral("first choice has no delta"));
    const QJsonObject delta = first.toObject().value(QLatin1String("delta")).toObject();
    const QJsonValue content = delta.value(QLatin1String("content"));
    // A missing or null content gives nothing; content of any other type is unusable.
    if (content.isUndefined() || content.isNull())
        return Piece::nothing();
    if (!content.isString())
        return Piece::unusable(QStringLiteral("delta content is not text"));
    return Piece::ofText(content.toString());
}

QCoro::AsyncGenerator<QString> chatCompletionsGenerate(ChatProvider provider, QString modelCode,
                                                       std::optional<QString> key, QString prompt)
{
    // An absent key goes into the Bearer header as empty text.
    SseWire wire = chatCompletionsWire(provider, ChatOperation::generation, modelCode,
                                       key.value_or(QString()), prompt);
    return streamGeneration(std::move(wire), std::move(key), std::move(modelCode),
                            std::move(prompt));
}

QCoro::AsyncGenerator<QString> chatCompletionsEnhance(ChatProvider provider, QString modelCode,
                                                      std::optional<QString> key, QString prompt,
                                                      CancellationTokenPtr token)
{
    SseWire wire = chatCompletionsWire(provider, ChatOperation::enhancement, modelCode,
                                       key.value_or(QString()), prompt);
    return streamEnhancement(std::move(wire), std::move(key), std::move(token));
}

} // namespace quillmere::ai
