#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextCharFormat>

#include <optional>

namespace quillmere {

/// One highlighted run of a code text, in UTF-16 positions of the whole code.
struct HighlightSpan
{
    int start = 0;
    int length = 0;
    /// "keyword", "literal", "string", "subst", "comment", "number", "attr", "type", "built_in"
    /// or "symbol"; text outside every span takes the "root" colour.
    QString classKey;
    bool operator==(const HighlightSpan &) const = default;
};

/// The class key that a highlighter element name is drawn with; empty for the root colour.
QString highlightClassForElement(const QString &element);

/// Whether `language` (a fence's language name, any case) has a grammar.
bool hasHighlightLanguage(const QString &language);

/// The highlighted runs of `code` in `language`; none when the language is unknown or its
/// grammar fails to load.
std::optional<QList<HighlightSpan>> highlightCode(const QString &code, const QString &language);

/// The colours of the code view.
struct HighlightPalette
{
    QColor rootText;
    QColor rootBackground;
    /// Text format per class key; keys without an entry are drawn in the root colour.
    QTextCharFormat format(const QString &classKey) const;

    bool dark = true;
    QColor primary;
};

HighlightPalette highlightPalette(bool dark, const QColor &primary);

} // namespace quillmere
