/*
 * Turns text into a compact JSON string literal and parses JSON text into an object. jsonString
 * escapes quotes, backslashes and control characters, keeps valid surrogate pairs whole, and
 * encodes the result as UTF-8 once at the end. jsonObject runs Qt's parser, then requires the root
 * to be an object.
 */
#include "services/ai/json_text.h"

#include <QJsonDocument>

namespace quillmere::ai {

QByteArray jsonString(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    const auto escapeUnit = [&out](char16_t unit) {
        out += QLatin1String("\\u");
        for (int shift = 12; shift >= 0; shift -= 4)
            out += QLatin1Char(hex[(unit >> shift) & 0xF]);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'"':
            out += QLatin1String("\\\"");
            continue;
        case u'\\':
            out += QLatin1String("\\\\");
            continue;
        case u'\n':
            out += QLatin1String("\\n");
            continue;
        case u'\r':
            out += QLatin1String("\\r");
            continue;
        case u'\t':
            out += QLatin1String("\\t");
            continue;
        case u'\b':
            out += QLatin1String("\\b");
            continue;
        case u'\f':
            out += QLatin1String("\\f");
            continue;
        default:
            break;
        }
        if (c < 0x20) {
            escapeUnit(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size()
                   && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            // A valid pair is copied as both units, and i skips past the low one.
            out += text.at(i);
            out += text.at(++i);
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate has no UTF-8 form; the escape keeps it intact.
            escapeUnit(c);
        } else {
            out += QChar(c);
        }
    }
    out += u'"';
    return out.toUtf8();
}

std::optional<QJsonObject> jsonObject(const QString &text, QString &why, const QString &notObject)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        why = error.errorString();
        return std::nullopt;
    }
    // Valid JSON whose root is an array or plain value reports notObject rather than a parser
    // message.
    if (!doc.isObject()) {
        why = notObject;
        return std::nullopt;
    }
    return doc.object();
}

} // namespace quillmere::ai
