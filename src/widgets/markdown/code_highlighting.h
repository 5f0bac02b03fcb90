#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextCharFormat>

#include <memory>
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

/// The class key that a highlighter element name is drawn with; empty for the root colour. Our
/// own grammars also draw "symbol" (YAML anchors, aliases, document markers) as "symbol".
QString highlightClassForElement(const QString &element);

/// Whether `language` (a fence's language name, any case) has a grammar.
bool hasHighlightLanguage(const QString &language);

/// Lines longer than this are drawn plain: the grammars' rules cost more than linear time on one
/// line, and a minified file is one line.
inline constexpr int kMaxHighlightedLine = 2000;

/// Highlights a code text line by line and keeps the grammar's state at the end of each line, so
/// a text that grows or changes at its end is highlighted again only from its first changed line.
/// A line the highlighter cannot handle (too long, past a time budget, or a rule that gives up)
/// is drawn plain, with one console line per highlighter.
class CodeHighlighter
{
public:
    /// `language` as a fence names it (any case); without a grammar nothing is marked.
    explicit CodeHighlighter(const QString &language);
    ~CodeHighlighter();
    CodeHighlighter(const CodeHighlighter &) = delete;
    CodeHighlighter &operator=(const CodeHighlighter &) = delete;

    bool hasGrammar() const;
    /// Brings the runs up to date with `code`. Returns the first position from which the text or
    /// its runs may differ from the last call's; everything before it is unchanged.
    int update(const QString &code);
    const QList<HighlightSpan> &spans() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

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
