#pragma once

// Anthropic through the messages interface.

#include "services/ai/sse_operations.h"

namespace quillmere::ai {

/// The request of one operation: address, headers and the compact JSON body.
SseWire anthropicWire(bool enhancement, const QString &modelCode, const QString &key,
                      const QString &prompt);

/// The text of one event: only text deltas of content blocks carry any.
Piece anthropicPiece(const QString &payload);

QCoro::AsyncGenerator<QString> anthropicGenerate(QString modelCode, std::optional<QString> key,
                                                 QString prompt);
QCoro::AsyncGenerator<QString> anthropicEnhance(QString modelCode, std::optional<QString> key,
                                                QString prompt, CancellationTokenPtr token);

} // namespace quillmere::ai
