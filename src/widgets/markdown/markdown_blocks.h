#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace quillmere {

/// Colours the rich text of the Markdown view is written with.
struct MarkdownStyle
{
    QColor text;
    QColor heading;
    QColor inlineCode;
    QColor link;
    QColor quote;
    QColor rule;
};

/// One top-level block of a Markdown text: rich text, or a code block drawn on its own.
struct MarkdownBlock
{
    enum class Kind { richText, code };
    Kind kind = Kind::richText;
    /// Qt rich text of a rich-text block.
    QString html;
    /// The code of a code block, without its final line feed.
    QString code;
    /// The fence's language name, possibly empty.
    QString language;
    /// Container levels (lists, quotes) a code block sits in.
    int indent = 0;
    bool operator==(const MarkdownBlock &) const = default;
};

/// Lists, quotes and spans nested deeper than this show their deeper markers as text or keep
/// the deepest look shown: each level costs work on every line, and Markdown can nest without end.
inline constexpr int kMaxMarkdownNesting = 16;

/// Heading sizes by level 1 to 6.
int headingPixelSize(int level);

/// Parses `markdown` (GitHub dialect: tables, strike-through, task lists, autolinks) into its
/// top-level blocks. Raw HTML is shown as text, images by their alternative text.
QList<MarkdownBlock> parseMarkdownBlocks(const QString &markdown, const MarkdownStyle &style);

/// Parses a text that grows at its end, as a streamed answer does: each call reads again only
/// from the last restart point before the first changed character, so a chunk costs about the
/// same however long the text already is. The result always equals parseMarkdownBlocks.
class MarkdownBlockParser
{
public:
    explicit MarkdownBlockParser(const MarkdownStyle &style = {});

    const QList<MarkdownBlock> &parse(const QString &markdown);
    /// How many characters the last call parsed (for tests and measurements).
    qsizetype lastParsedLength() const { return m_lastParsed; }

private:
    struct Restart
    {
        qsizetype at;
        qsizetype blocksBefore;
    };
    void parseFrom(const QString &markdown, qsizetype from);

    MarkdownStyle m_style;
    QString m_text;
    QList<MarkdownBlock> m_blocks;
    /// Where the parts of m_text begin; empty when the text cannot be parsed in parts.
    std::vector<Restart> m_restarts;
    qsizetype m_lastParsed = 0;
};

} // namespace quillmere
