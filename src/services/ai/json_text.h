#pragma once

#include <QByteArray>
#include <QString>

namespace quillmere::ai {

/// `text` as a compact JSON string literal in UTF-8, quotes included. Request bodies are written
/// by hand because their keys must keep a fixed order.
QByteArray jsonString(const QString &text);

} // namespace quillmere::ai
