#include "services/ai/gemini_client.h"

#include "models/ai_brand.h"
#include "services/ai/event_lines.h"
#include "services/ai/event_stream.h"
#include "services/ai/json_text.h"
#include "services/ai/reply_stream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmere::ai {
namespace {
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
    return message.isString() ? message.toString() : body;
}

// The last chunk is the one whose candidate says why it finished.
bool isLastChunk(const QString &line)
{
    const auto payload = dataPayload(line);
    if (!payload || !payload->contains(QLatin1String("finishReason")))
        return false;
    const QJsonObject candidate = QJsonDocument::fromJson(payload->toUtf8())
                                      .object()
                                      .value(QLatin1String("candidates"))
                                      .toArray()
                                      .at(0)
                                      .toObject();
    return !candidate.value(QLatin1String("finishReason")).toString().isEmpty();
}
} // namespace

std::optional<QString> GeminiChunk::text() const
{
    if (m_blocked)
        throw GeminiError(utf8(*m_blocked));
    return m_text;
}

GeminiChunk GeminiChunk::withoutKey(const QString &key) const
{
    // A server may echo the key into a block or finish reason.
    if (!m_blocked)
        return *this;
    return blocked(ai::withoutKey(*m_blocked, key));
}

GeminiChunk parseGeminiChunk(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw GeminiError(utf8(QStringLiteral("Malformed response: ") + error.errorString()));
    if (!doc.isObject())
        throw GeminiError("Malformed response: not a JSON object");
    const QJsonObject response = doc.object();

    const QJsonValue blockReason = response.value(QLatin1String("promptFeedback"))
                                       .toObject()
                                       .value(QLatin1String("blockReason"));
    if (!blockReason.isUndefined() && !blockReason.isNull())
        return GeminiChunk::blocked(QStringLiteral("The prompt was blocked: ")
                                    + blockReason.toVariant().toString());

    const QJsonArray candidates = response.value(QLatin1String("candidates")).toArray();
    if (candidates.isEmpty())
        return GeminiChunk::withText(std::nullopt);
    const QJsonObject candidate = candidates.at(0).toObject();
    const QString finishReason = candidate.value(QLatin1String("finishReason")).toString();
    if (kBlockingFinishReasons.contains(finishReason))
        return GeminiChunk::blocked(QStringLiteral("The response was stopped: ") + finishReason);

    std::optional<QString> text;
    const QJsonArray parts = candidate.value(QLatin1String("content"))
                                 .toObject()
                                 .value(QLatin1String("parts"))
                                 .toArray();
    for (const QJsonValue &part : parts) {
        const QJsonValue partText = part.toObject().value(QLatin1String("text"));
        if (partText.isString())
            text = text.value_or(QString()) + partText.toString();
    }
    return GeminiChunk::withText(std::move(text));
}

QCoro::AsyncGenerator<GeminiChunk> GeminiModel::streamGenerateContent(QString prompt) const
{
    // Copies: the stream may outlive this object.
    const QString apiKey = m_apiKey;
    const QByteArray encodedCode = QUrl::toPercentEncoding(m_modelCode);
    const QUrl url = QUrl::fromEncoded(baseUrl(AIBrand::google).toUtf8() + "/v1beta/models/"
                                       + encodedCode + ":streamGenerateContent?alt=sse");
    const HttpHeaders headers = {
        {"Content-Type", "application/json"},
        {"x-goog-api-key", apiKey.toUtf8()},
    };
    const QByteArray body =
        "{\"contents\":[{\"role\":\"user\",\"parts\":[{\"text\":" + jsonString(prompt) + "}]}]}";

    std::optional<QString> failure;
    try {
        requireSendableKey(apiKey);
        ReplyStream http(url, headers, body);
        const int status = co_await http.status();
        if (status != 200) {
            const QByteArray raw = co_await readAtMost(http);
            failure = QStringLiteral("Request failed with status %1: %2")
                          .arg(status)
                          .arg(errorMessageOf(decodeBody(raw)));
        } else {
            EventLines source(http, &isLastChunk);
            while (const auto lines = co_await source.next()) {
                for (const QString &line : *lines) {
                    if (const auto payload = dataPayload(line))
                        co_yield parseGeminiChunk(*payload).withoutKey(apiKey);
                }
            }
        }
    } catch (const GeminiError &) {
        throw;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure)
        throw GeminiError(utf8(withoutKey(*failure, apiKey)));
}

} // namespace quillmere::ai
