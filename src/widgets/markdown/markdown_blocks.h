#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <memory>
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
    /// Set when the block goes on from the one before it, where a long table, list, quote or
    /// paragraph was cut to bound the cost of one block: the two are drawn with no gap, and a
    /// copy joins them with this text (a space, a line feed or nothing).
    std::optional<QString> joint;
    bool operator==(const MarkdownBlock &) const = default;
};

} // namespace quillmere

// Moved in memory as a whole: a list of a long answer's blocks grows without touching each one.
Q_DECLARE_TYPEINFO(quillmere::MarkdownBlock, Q_RELOCATABLE_TYPE);

namespace quillmere {

/// Lists, quotes and spans nested deeper than this show their deeper markers as text or keep
/// the deepest look shown: each level costs work on every line, and Markdown can nest without end.
inline constexpr int kMaxMarkdownNesting = 16;

/// Heading sizes by level 1 to 6.
int headingPixelSize(int level);

/// Parses `markdown` (GitHub dialect: tables, strike-through, task lists, autolinks) into its
/// top-level blocks. Raw HTML is shown as text, images by their alternative text.
///
/// The parser is handed the text in bounded pieces, cut where a block ends or, inside a long
/// table, list, quote, code block or paragraph, where the parts still read as one (see
/// MarkdownBlock::joint): no one parse costs more than a bounded amount, whatever the text.
QList<MarkdownBlock> parseMarkdownBlocks(const QString &markdown, const MarkdownStyle &style);

struct MarkdownScan;

/// Parses a text that grows at its end, as a streamed answer does: each call reads again only
/// the pieces from the first changed one (and, when a link reference definition comes or goes,
/// the pieces that use its label), so a chunk costs about the same however long the text and
/// its last block already are. The result always equals parseMarkdownBlocks.
class MarkdownBlockParser
{
public:
    explicit MarkdownBlockParser(const MarkdownStyle &style = {});
    ~MarkdownBlockParser();
    MarkdownBlockParser(MarkdownBlockParser &&) noexcept;
    MarkdownBlockParser &operator=(MarkdownBlockParser &&) noexcept;

    /// `unchanged` leading characters are known to equal the text of the call before (a
    /// streamed text only grows), so they need no comparing. The parser keeps a copy of its own,
    /// brought up to date by the changed end alone.
    const QList<MarkdownBlock> &parse(QStringView markdown, qsizetype unchanged = 0);
    /// The text of the last call.
    const QString &text() const { return m_text; }
    /// The blocks before this index are the ones the call before returned.
    qsizetype firstChangedBlock() const { return m_firstChanged; }
    /// Characters the last call handed to the Markdown parser, all pieces together, and the most
    /// in one piece (for tests and measurements).
    qsizetype lastParsedLength() const { return m_lastParsed; }
    qsizetype largestPiece() const { return m_largestPiece; }

private:
    void parsePieceAt(std::size_t index);

    MarkdownStyle m_style;
    QString m_text;
    bool m_parsed = false;
    QList<MarkdownBlock> m_blocks;
    std::unique_ptr<MarkdownScan> m_scan;
    qsizetype m_firstChanged = 0;
    qsizetype m_lastParsed = 0;
    qsizetype m_largestPiece = 0;
};

} // namespace quillmere
