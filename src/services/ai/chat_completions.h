#pragma once

// OpenAI and xAI through the chat-completions interface.

#include "services/ai/sse_operations.h"

namespace quillmere::ai {

enum class ChatProvider { openAI, xAI };
enum class ChatOperation { generation, enhancement };

/// The request of one operation: address, headers and the compact JSON body.
SseWire chatCompletionsWire(ChatProvider provider, ChatOperation operation,
                            const QString &modelCode, const QString &key, const QString &prompt);

/// The text of one chat-completions chunk (choices[0].delta.content).
Piece chatCompletionsPiece(const QString &payload);

QCoro::AsyncGenerator<QString> chatCompletionsGenerate(ChatProvider provider, QString modelCode,
                                                       std::optional<QString> key, QString prompt);
QCoro::AsyncGenerator<QString> chatCompletionsEnhance(ChatProvider provider, QString modelCode,
                                                      std::optional<QString> key, QString prompt,
                                                      CancellationTokenPtr token);

} // namespace quillmere::ai
