#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quillmere::ai {

/// `text` as a compact JSON string literal in UTF-8, quotes included. Request bodies are written
/// by hand because their keys must keep a fixed order.
QByteArray jsonString(const QString &text);

/// The object a JSON text holds; without one, `why` tells why: the parser's message, or
/// `notObject` for JSON that is no object.
std::optional<QJsonObject> jsonObject(const QString &text, QString &why, const QString &notObject);

} // namespace quillmere::ai
