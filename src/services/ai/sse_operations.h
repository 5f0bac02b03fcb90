#pragma once

// The generation and question-improvement course shared by the providers, whose responses are
// all server-sent events (chat completions, Anthropic messages and Gemini).

#include "services/ai/cancellation_token.h"
#include "services/ai/event_lines.h"

#include <QCoroAsyncGenerator>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere::ai {

/// What one data line gives.
struct Piece
{
    enum class Kind { Text, Nothing, Unusable };
    Kind kind = Kind::Nothing;
    QString text; // Text
    QString error; // Unusable: why

    static Piece ofText(QString t) { return {Kind::Text, std::move(t), {}}; }
    static Piece nothing() { return {}; }
    static Piece unusable(QString why) { return {Kind::Unusable, {}, std::move(why)}; }
};

/// One provider's request and reading rules, for one operation.
struct SseWire
{
    QString providerName; // as the messages name it, e.g. "OpenAI"
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // A line skipped, never read as a piece; Gemini has none.
    bool (*isEndMarker)(const QString &line) = nullptr;
    LastEventTest isLastEvent = nullptr; // what the provider sends after the last piece
    Piece (*extract)(const QString &payload) = nullptr; // may throw: the stream fails
    /// The text of the failure a status other than 200 is; none: an error item names the status.
    QString (*statusFailure)(int status, const QString &body) = nullptr;

    // Where a provider words its course in its own way; unset, the words all others share.
    std::optional<QString> missingKeyLine;
    std::optional<QString> missingKeyItem;
    QStringList openingLines; // console lines once the key is there, before the request
    bool announcesAnswer = true; // a console line as a generated answer starts
    QString pieceLengthLine; // generation: a console line per piece, %1 its length; empty: none
};

/// Each piece of generated text as it arrives; failures as one error item.
QCoro::AsyncGenerator<QString> streamGeneration(SseWire wire, std::optional<QString> key,
                                                QString modelCode, QString prompt);

/// After each piece, the cleaned improved question so far; failures as one error item. Stops
/// at the first data line that finds `token` cancelled.
QCoro::AsyncGenerator<QString> streamEnhancement(SseWire wire, std::optional<QString> key,
                                                 CancellationTokenPtr token);

} // namespace quillmere::ai
