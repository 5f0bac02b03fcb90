#include "services/ai/sse_operations.h"

#include "services/ai/event_lines.h"
#include "services/ai/event_stream.h"
#include "services/ai/question_cleaning.h"
#include "utils/console.h"

namespace quillmere::ai {
namespace {
QString lead(const QString &providerName, const char *before, const char *after)
{
    return QLatin1String(before) + providerName + QLatin1String(after);
}
} // namespace

QCoro::AsyncGenerator<QString> streamGeneration(SseWire wire, std::optional<QString> key,
                                                QString modelCode, QString prompt)
{
    const QString &name = wire.providerName;
    if (!key) {
        consoleLine(lead(name, "[AiService] Error: No ", " API key available"));
        co_yield lead(name, "Error: ", " API key not set. Please add your ")
            + lead(name, "", " API key in settings.");
        co_return;
    }
    consoleLine(lead(name, "[AiService] Generating content using ", " model: ") + modelCode);
    consoleLine(QStringLiteral("[AiService] Prompt length: %1 chars").arg(prompt.size()));

    std::optional<QString> failure;
    try {
        requireSendableKey(*key);
        HttpStream http(wire.url, wire.headers, wire.body);
        const int status = co_await http.status();
        if (status == 200) {
            consoleLine(lead(name, "[AiService] Starting to receive streaming response from ", ""));
            EventLines source(http);
            AnswerLimit limit;
            while (const auto lines = co_await source.next()) {
                for (const QString &line : *lines) {
                    const auto payload = dataPayload(line);
                    if (!payload || wire.isEndMarker(line))
                        continue;
                    Piece piece = wire.extract(*payload);
                    if (piece.kind == Piece::Kind::Unusable)
                        consoleLine(lead(name, "[AiService] Error parsing ", " chunk: ")
                                    + piece.error);
                    else if (piece.kind == Piece::Kind::Text) {
                        limit.add(piece.text);
                        co_yield piece.text;
                    }
                }
            }
            consoleLine(lead(name, "[AiService] Finished receiving response from ", ""));
        } else {
            const QByteArray body = co_await readAtMost(http);
            const QString text = withoutKey(decodeBody(body), *key);
            consoleLine(lead(name, "[AiService] ", " API error: ") + QString::number(status)
                        + QLatin1String(" - ") + text);
            co_yield lead(name, "", " API error: ") + QString::number(status) + QLatin1String(" - ")
                + text;
        }
    } catch (const std::exception &e) {
        failure = withoutKey(QString::fromUtf8(e.what()), *key);
    }
    if (failure) {
        consoleLine(lead(name, "[AiService] Error in ", " generation: ") + *failure);
        co_yield lead(name, "Error using ", " API: ") + *failure;
    }
}

QCoro::AsyncGenerator<QString> streamEnhancement(SseWire wire, std::optional<QString> key,
                                                 CancellationTokenPtr token)
{
    const QString &name = wire.providerName;
    if (!key) {
        consoleLine(lead(name, "[AiService] Error: No ", " API key available"));
        co_yield lead(name, "Error: ", " API key not set");
        co_return;
    }

    std::optional<QString> failure;
    try {
        requireSendableKey(*key);
        HttpStream http(wire.url, wire.headers, wire.body);
        const int status = co_await http.status();
        if (status == 200) {
            QString accumulated;
            AnswerLimit limit;
            EventLines source(http);
            while (const auto lines = co_await source.next()) {
                for (const QString &line : *lines) {
                    const auto payload = dataPayload(line);
                    if (!payload || wire.isEndMarker(line))
                        continue;
                    if (token && token->isCancelled())
                        co_return; // the request is aborted with `http`
                    Piece piece = wire.extract(*payload);
                    if (piece.kind != Piece::Kind::Text)
                        continue;
                    limit.add(piece.text);
                    accumulated += piece.text;
                    co_yield cleanImprovedQuestion(accumulated);
                }
            }
        } else {
            const QByteArray body = co_await readAtMost(http);
            const QString text = withoutKey(decodeBody(body), *key);
            consoleLine(lead(name, "[AiService] ", " API error: ") + QString::number(status)
                        + QLatin1String(" - ") + text);
            co_yield lead(name, "", " API error: ") + QString::number(status);
        }
    } catch (const std::exception &e) {
        failure = withoutKey(QString::fromUtf8(e.what()), *key);
    }
    if (failure) {
        consoleLine(lead(name, "[AiService] Error in ", " question enhancement: ") + *failure);
        co_yield lead(name, "Error enhancing question with ", ": ") + *failure;
    }
}

} // namespace quillmere::ai
