#pragma once

// The generation and question-improvement course shared by the providers whose responses are
// server-sent events (chat completions and Anthropic messages).

#include "services/ai/cancellation_token.h"
#include "services/ai/event_lines.h"

#include <QCoroAsyncGenerator>
#include <QString>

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

/// One provider's request and reading rules.
struct SseWire
{
    QString providerName; // as the messages name it, e.g. "OpenAI"
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    bool (*isEndMarker)(const QString &line) = nullptr; // skipped, never read as a piece
    LastEventTest isLastEvent = nullptr; // what the provider sends after the last piece
    Piece (*extract)(const QString &payload) = nullptr;
};

/// Each piece of generated text as it arrives; failures as one error item.
QCoro::AsyncGenerator<QString> streamGeneration(SseWire wire, std::optional<QString> key,
                                                QString modelCode, QString prompt);

/// After each piece, the cleaned improved question so far; failures as one error item. Stops
/// at the first data line that finds `token` cancelled.
QCoro::AsyncGenerator<QString> streamEnhancement(SseWire wire, std::optional<QString> key,
                                                 CancellationTokenPtr token);

} // namespace quillmere::ai
