#include "widgets/markdown/markdown_blocks.h"

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <md4c.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace quillmere {

namespace {
QString css(const QColor &c)
{
    return c.alpha() == 255 ? c.name(QColor::HexRgb)
                            : QStringLiteral("rgba(%1,%2,%3,%4)")
                                  .arg(c.red())
                                  .arg(c.green())
                                  .arg(c.blue())
                                  .arg(c.alphaF(), 0, 'f', 3);
}

QString fromUtf8(const MD_CHAR *text, MD_SIZE size)
{
    return QString::fromUtf8(text, static_cast<qsizetype>(size));
}

QString decodeEntity(const QString &entity)
{
    static const QHash<QString, QString> named{
        {QStringLiteral("&amp;"), QStringLiteral("&")},
        {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},
        {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&apos;"), QStringLiteral("'")},
        {QStringLiteral("&nbsp;"), QString(QChar(0xA0))},
        {QStringLiteral("&copy;"), QString(QChar(0xA9))},
        {QStringLiteral("&reg;"), QString(QChar(0xAE))},
        {QStringLiteral("&mdash;"), QString(QChar(0x2014))},
        {QStringLiteral("&ndash;"), QString(QChar(0x2013))},
        {QStringLiteral("&hellip;"), QString(QChar(0x2026))},
    };
    if (const auto it = named.constFind(entity); it != named.cend())
        return *it;
    if (entity.startsWith(QLatin1String("&#")) && entity.endsWith(QLatin1Char(';'))) {
        bool ok = false;
        const bool hex = entity.size() > 3
                         && (entity.at(2) == QLatin1Char('x') || entity.at(2) == QLatin1Char('X'));
        const uint code = hex ? entity.mid(3, entity.size() - 4).toUInt(&ok, 16)
                              : entity.mid(2, entity.size() - 3).toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
        return QString(QChar(0xFFFD));
    }
    return entity;
}

QString alignAttribute(MD_ALIGN align)
{
    switch (align) {
    case MD_ALIGN_LEFT:
        return QStringLiteral(" align=\"left\"");
    case MD_ALIGN_CENTER:
        return QStringLiteral(" align=\"center\"");
    case MD_ALIGN_RIGHT:
        return QStringLiteral(" align=\"right\"");
    default:
        return QString();
    }
}

bool isContainer(MD_BLOCKTYPE type)
{
    return type == MD_BLOCK_QUOTE || type == MD_BLOCK_UL || type == MD_BLOCK_OL
           || type == MD_BLOCK_LI;
}

/// How a piece of a cut text is parsed: the parts a cut leaves must read as one.
struct PieceOptions
{
    /// The piece goes on with the table rows of the piece before: its header row is left out.
    bool tableBody = false;
    /// Column widths in percent for its tables, the same in every piece of one cut table.
    QList<int> widths;
    /// Its first paragraph goes on from the piece before, and its last one in the next piece:
    /// no margin where they meet.
    bool joinsBefore = false;
    bool joinsAfter = false;
};

class Builder
{
public:
    Builder(const MarkdownStyle &style, const PieceOptions &options)
        : m_style(style)
        , m_options(options)
    {}

    QList<MarkdownBlock> blocks;

    int enterBlock(MD_BLOCKTYPE type, void *detail)
    {
        ++m_depth;
        if (type == MD_BLOCK_THEAD && m_options.tableBody)
            m_skipping = true;
        if (m_skipping)
            return 0;
        // Containers nested deeper than a reader can follow are not opened: their content
        // continues at the deepest level shown, and the work per level stays bounded.
        if (isContainer(type)
            && (m_overflow > 0 || m_open.size() >= 2 * size_t(kMaxMarkdownNesting))) {
            ++m_overflow;
            return 0;
        }
        if (type != MD_BLOCK_DOC && type != MD_BLOCK_CODE)
            reopen(type);
        switch (type) {
        case MD_BLOCK_DOC:
            break;
        case MD_BLOCK_QUOTE:
            m_open.push_back(Open{type, true, false, 0});
            m_html += quoteTag();
            break;
        case MD_BLOCK_UL:
            m_open.push_back(Open{type, true, false, 0});
            m_html += QStringLiteral("<ul>");
            break;
        case MD_BLOCK_OL: {
            const int start = static_cast<int>(static_cast<MD_BLOCK_OL_DETAIL *>(detail)->start);
            m_open.push_back(Open{type, true, false, start});
            m_html += listTag(m_open.back());
            break;
        }
        case MD_BLOCK_LI: {
            m_itemPrefix.clear();
            if (!m_open.empty()) {
                Open &list = m_open.back();
                if (list.markerless) {
                    // The list was reopened without markers to continue an item; new items
                    // need their markers again.
                    m_html += QStringLiteral("</ul>") + listTag(list);
                    list.markerless = false;
                }
                m_html += QStringLiteral("<li>");
                if (list.manual)
                    m_itemPrefix = QStringLiteral("%1. ").arg(list.next);
                ++list.next;
            } else {
                m_html += QStringLiteral("<li>");
            }
            m_open.push_back(Open{type, true, false, 0});
            const auto *li = static_cast<MD_BLOCK_LI_DETAIL *>(detail);
            if (li->is_task)
                m_itemPrefix +=
                    li->task_mark == ' ' ? QStringLiteral("\u2610 ") : QStringLiteral("\u2611 ");
            break;
        }
        case MD_BLOCK_HR:
            m_html += QStringLiteral("<hr style=\"color:%1\"/>").arg(css(m_style.rule));
            break;
        case MD_BLOCK_H: {
            const int level = static_cast<int>(static_cast<MD_BLOCK_H_DETAIL *>(detail)->level);
            // Qt's heading tags impose their own sizes: a paragraph carries the heading style.
            m_html += QStringLiteral("<p style=\"margin-top:12px; margin-bottom:8px\"><span "
                                     "style=\"font-size:%1px; font-weight:700; color:%2\">")
                          .arg(headingPixelSize(level))
                          .arg(css(m_style.heading));
            break;
        }
        case MD_BLOCK_CODE: {
            const auto *code = static_cast<MD_BLOCK_CODE_DETAIL *>(detail);
            m_inCode = true;
            m_code.clear();
            m_codeLanguage = fromUtf8(code->lang.text, code->lang.size);
            break;
        }
        case MD_BLOCK_HTML:
            m_html += QStringLiteral("<p style=\"white-space:pre-wrap\">");
            break;
        case MD_BLOCK_P:
            m_html += m_depth == 2 && m_options.joinsBefore && blocks.isEmpty() && m_html.isEmpty()
                          ? QStringLiteral("<p style=\"margin-top:0px\">")
                          : QStringLiteral("<p>");
            break;
        case MD_BLOCK_TABLE:
            m_html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\"%2 "
                                     "style=\"border-collapse:collapse; border-color:%1\">")
                          .arg(css(m_style.rule), m_options.widths.isEmpty()
                                                      ? QString()
                                                      : QStringLiteral(" width=\"100%\""));
            break;
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY:
            break;
        case MD_BLOCK_TR:
            m_html += QStringLiteral("<tr>");
            m_column = 0;
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            m_html += QStringLiteral("<%1%2%3>")
                          .arg(type == MD_BLOCK_TH ? QStringLiteral("th") : QStringLiteral("td"),
                               alignAttribute(static_cast<MD_BLOCK_TD_DETAIL *>(detail)->align),
                               cellWidth());
            ++m_column;
            break;
        }
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type, void *)
    {
        if (m_skipping) {
            m_skipping = type != MD_BLOCK_THEAD;
            --m_depth;
            return 0;
        }
        if (isContainer(type) && m_overflow > 0) {
            --m_overflow;
            --m_depth;
            return 0;
        }
        switch (type) {
        case MD_BLOCK_DOC:
            break;
        case MD_BLOCK_QUOTE:
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
        case MD_BLOCK_LI:
            if (!m_open.empty()) {
                if (m_open.back().emitted)
                    m_html += closeTag(m_open.back());
                m_open.pop_back();
            }
            break;
        case MD_BLOCK_HR:
            break;
        case MD_BLOCK_H:
            m_html += QStringLiteral("</span></p>");
            break;
        case MD_BLOCK_CODE: {
            m_inCode = false;
            QString code = m_code;
            if (code.endsWith(QLatin1Char('\n')))
                code.chop(1);
            if (m_depth == 2) {
                --m_depth;
                blocks.append(
                    MarkdownBlock{MarkdownBlock::Kind::code, {}, code, m_codeLanguage, 0, {}});
                m_html.clear();
                return 0;
            }
            // A code block inside a list or quote: end the rich text here, show the code as a
            // block of its own at the container's indent, and continue the rich text after it.
            for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
                if (it->emitted)
                    m_html += closeTag(*it);
                it->emitted = false;
            }
            if (!m_html.isEmpty())
                blocks.append(MarkdownBlock{MarkdownBlock::Kind::richText, m_html, {}, {}, 0, {}});
            m_html.clear();
            int indent = 0;
            for (const Open &open : m_open) {
                if (open.type != MD_BLOCK_LI)
                    ++indent;
            }
            blocks.append(
                MarkdownBlock{MarkdownBlock::Kind::code, {}, code, m_codeLanguage, indent, {}});
            --m_depth;
            return 0;
        }
        case MD_BLOCK_HTML:
        case MD_BLOCK_P:
            m_html += QStringLiteral("</p>");
            break;
        case MD_BLOCK_TABLE:
            m_html += QStringLiteral("</table>");
            break;
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY:
            break;
        case MD_BLOCK_TR:
            m_html += QStringLiteral("</tr>");
            break;
        case MD_BLOCK_TH:
            m_html += QStringLiteral("</th>");
            break;
        case MD_BLOCK_TD:
            m_html += QStringLiteral("</td>");
            break;
        }
        if (m_depth == 2) {
            if (!m_html.isEmpty())
                blocks.append(MarkdownBlock{MarkdownBlock::Kind::richText, m_html, {}, {}, 0, {}});
            m_html.clear();
        }
        --m_depth;
        return 0;
    }

    int enterSpan(MD_SPANTYPE type, void *)
    {
        if (m_skipping)
            return 0;
        reopen(MD_BLOCK_P);
        flushItemPrefix();
        // Spans nested deeper than this keep the look of the deepest one shown.
        if (++m_spans > kMaxMarkdownNesting)
            return 0;
        switch (type) {
        case MD_SPAN_EM:
            m_html += QStringLiteral("<i>");
            break;
        case MD_SPAN_STRONG:
            m_html += QStringLiteral("<b>");
            break;
        case MD_SPAN_A: {
            // Links open nothing here: the address is left out, so that a reference used many
            // times costs its uses, not its address again for each.
            m_html += QStringLiteral("<a href=\"#\" style=\"color:%1\">").arg(css(m_style.link));
            break;
        }
        case MD_SPAN_IMG:
            ++m_inImage;
            break;
        case MD_SPAN_CODE:
            m_html +=
                QStringLiteral("<span style=\"font-family:monospace; font-size:14px; color:%1; "
                               "background-color:transparent\">")
                    .arg(css(m_style.inlineCode));
            break;
        case MD_SPAN_DEL:
            m_html += QStringLiteral("<s>");
            break;
        case MD_SPAN_U:
            m_html += QStringLiteral("<u>");
            break;
        default:
            break;
        }
        return 0;
    }

    int leaveSpan(MD_SPANTYPE type, void *)
    {
        if (m_skipping)
            return 0;
        if (m_spans-- > kMaxMarkdownNesting)
            return 0;
        switch (type) {
        case MD_SPAN_EM:
            m_html += QStringLiteral("</i>");
            break;
        case MD_SPAN_STRONG:
            m_html += QStringLiteral("</b>");
            break;
        case MD_SPAN_A:
            m_html += QStringLiteral("</a>");
            break;
        case MD_SPAN_IMG:
            --m_inImage;
            break;
        case MD_SPAN_CODE:
            m_html += QStringLiteral("</span>");
            break;
        case MD_SPAN_DEL:
            m_html += QStringLiteral("</s>");
            break;
        case MD_SPAN_U:
            m_html += QStringLiteral("</u>");
            break;
        default:
            break;
        }
        return 0;
    }

    int text(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size)
    {
        if (m_skipping)
            return 0;
        if (m_inCode) {
            m_code += fromUtf8(text, size);
            return 0;
        }
        reopen(MD_BLOCK_P);
        flushItemPrefix();
        switch (type) {
        case MD_TEXT_NULLCHAR:
            m_html += QChar(0xFFFD);
            break;
        case MD_TEXT_BR:
            m_html += m_inImage ? QStringLiteral(" ") : QStringLiteral("<br/>");
            break;
        case MD_TEXT_SOFTBR:
            m_html += QLatin1Char(' ');
            break;
        case MD_TEXT_ENTITY:
            m_html += decodeEntity(fromUtf8(text, size)).toHtmlEscaped();
            break;
        default:
            appendText(fromUtf8(text, size));
            break;
        }
        return 0;
    }

private:
    /// An open container: a quote, a list or a list item.
    struct Open
    {
        MD_BLOCKTYPE type;
        bool emitted; // its opening tag is in the current rich text
        bool markerless; // a list reopened to continue an item after a code block
        int next; // an ordered list's next item number
        bool manual = false; // numbered by hand: Qt's lists always count from 1
    };

    QString quoteTag() const
    {
        return QStringLiteral("<blockquote style=\"color:%1\">").arg(css(m_style.quote));
    }
    static QString listTag(Open &list)
    {
        list.manual = list.type == MD_BLOCK_OL && list.next != 1;
        if (list.manual)
            return QStringLiteral("<ul style=\"list-style-type:none\">");
        return list.type == MD_BLOCK_OL ? QStringLiteral("<ol>") : QStringLiteral("<ul>");
    }
    static QString closeTag(const Open &open)
    {
        switch (open.type) {
        case MD_BLOCK_QUOTE:
            return QStringLiteral("</blockquote>");
        case MD_BLOCK_LI:
            return QStringLiteral("</li>");
        case MD_BLOCK_OL:
            return open.markerless || open.manual ? QStringLiteral("</ul>")
                                                  : QStringLiteral("</ol>");
        default:
            return QStringLiteral("</ul>");
        }
    }

    /// After a code block split a container, opens its containers again before more content.
    /// `next` is what comes: a new list item gets a real list, other content continues the
    /// item it belongs to without a second marker.
    void reopen(MD_BLOCKTYPE next)
    {
        for (size_t i = 0; i < m_open.size(); ++i) {
            Open &open = m_open[i];
            if (open.emitted)
                continue;
            open.emitted = true;
            switch (open.type) {
            case MD_BLOCK_QUOTE:
                m_html += quoteTag();
                break;
            case MD_BLOCK_LI:
                m_html += QStringLiteral("<li>");
                break;
            default:
                open.markerless = !(i + 1 == m_open.size() && next == MD_BLOCK_LI);
                m_html += open.markerless ? QStringLiteral("<ul style=\"list-style-type:none\">")
                                          : listTag(open);
                break;
            }
        }
    }

    void appendText(const QString &text) { m_html += text.toHtmlEscaped(); }

    QString cellWidth() const
    {
        if (m_column >= m_options.widths.size())
            return QString();
        return QStringLiteral(" width=\"%1%\"").arg(m_options.widths[m_column]);
    }

    /// A list item's hand-made number and task box go in front of its first text.
    void flushItemPrefix()
    {
        if (!m_itemPrefix.isEmpty())
            m_html += std::exchange(m_itemPrefix, QString());
    }

    const MarkdownStyle &m_style;
    std::vector<Open> m_open;
    QString m_itemPrefix;
    int m_depth = 0;
    QString m_html;
    bool m_inCode = false;
    QString m_code;
    QString m_codeLanguage;
    int m_inImage = 0;
    /// Containers entered beyond the deepest level shown, not yet left.
    int m_overflow = 0;
    /// Spans entered and not yet left.
    int m_spans = 0;
    const PieceOptions &m_options;
    /// Inside a header row the piece leaves out.
    bool m_skipping = false;
    /// The table cell being written.
    qsizetype m_column = 0;
};
} // namespace

namespace {
QString boundNesting(const QString &markdown);
} // namespace

int headingPixelSize(int level)
{
    static const int sizes[] = {24, 22, 20, 18, 16, 14};
    return sizes[qBound(1, level, 6) - 1];
}

namespace {
/// One parse of a piece of the text.
QList<MarkdownBlock> parsePiece(const QString &markdown, const MarkdownStyle &style,
                                const PieceOptions &options)
{
    Builder builder(style, options);
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_GITHUB;
    parser.enter_block = [](MD_BLOCKTYPE t, void *d, void *u) {
        return static_cast<Builder *>(u)->enterBlock(t, d);
    };
    parser.leave_block = [](MD_BLOCKTYPE t, void *d, void *u) {
        return static_cast<Builder *>(u)->leaveBlock(t, d);
    };
    parser.enter_span = [](MD_SPANTYPE t, void *d, void *u) {
        return static_cast<Builder *>(u)->enterSpan(t, d);
    };
    parser.leave_span = [](MD_SPANTYPE t, void *d, void *u) {
        return static_cast<Builder *>(u)->leaveSpan(t, d);
    };
    parser.text = [](MD_TEXTTYPE t, const MD_CHAR *text, MD_SIZE size, void *u) {
        return static_cast<Builder *>(u)->text(t, text, size);
    };
    const QByteArray utf8 = boundNesting(markdown).toUtf8();
    md_parse(utf8.constData(), static_cast<MD_SIZE>(utf8.size()), &parser, &builder);
    QList<MarkdownBlock> blocks = std::move(builder.blocks);
    // The paragraph the next piece goes on with ends without its margin.
    if (options.joinsAfter && !blocks.isEmpty()
        && blocks.back().kind == MarkdownBlock::Kind::richText) {
        QString &html = blocks.back().html;
        if (html.startsWith(QLatin1String("<p>")))
            html.replace(0, 3, QStringLiteral("<p style=\"margin-bottom:0px\">"));
        else if (const QLatin1String top("<p style=\"margin-top:0px\">"); html.startsWith(top))
            html.replace(0, top.size(),
                         QStringLiteral("<p style=\"margin-top:0px; margin-bottom:0px\">"));
    }
    return blocks;
}
} // namespace

QList<MarkdownBlock> parseMarkdownBlocks(const QString &markdown, const MarkdownStyle &style)
{
    MarkdownBlockParser parser(style);
    return parser.parse(markdown);
}

namespace {
bool isBlank(QStringView line)
{
    for (QChar c : line) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r'))
            return false;
    }
    return true;
}

/// Spaces before the first other character, or -1 when a tab comes first (treated as deep).
int indentOf(QStringView line)
{
    int n = 0;
    while (n < line.size() && line[n] == QLatin1Char(' '))
        ++n;
    if (n < line.size() && line[n] == QLatin1Char('\t'))
        return -1;
    return n;
}

struct Fence
{
    QChar mark;
    int length = 0;
    /// Inside a list item: the item's content indent, which a less indented line leaves (and
    /// with it the code); -1 at the top level.
    int container = -1;
    /// The opening line, line feed included.
    qsizetype openerAt = 0;
    qsizetype openerEnd = 0;
};

/// The fence a line opens, if it opens one at the top level (at most three spaces in).
std::optional<Fence> openingFence(QStringView line)
{
    const int indent = indentOf(line);
    if (indent < 0 || indent > 3)
        return std::nullopt;
    const QStringView rest = line.mid(indent);
    if (rest.isEmpty() || (rest[0] != QLatin1Char('`') && rest[0] != QLatin1Char('~')))
        return std::nullopt;
    const QChar mark = rest[0];
    int length = 0;
    while (length < rest.size() && rest[length] == mark)
        ++length;
    if (length < 3)
        return std::nullopt;
    if (mark == QLatin1Char('`') && rest.mid(length).contains(QLatin1Char('`')))
        return std::nullopt;
    return Fence{mark, length};
}

bool closesFence(QStringView line, const Fence &fence)
{
    const int indent = indentOf(line);
    if (indent < 0 || indent > 3)
        return false;
    const QStringView rest = line.mid(indent);
    int length = 0;
    while (length < rest.size() && rest[length] == fence.mark)
        ++length;
    return length >= fence.length && isBlank(rest.mid(length));
}

bool isThematicBreak(QStringView line)
{
    QChar mark;
    int count = 0;
    for (QChar c : line) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        if (!QStringView(u"-*_").contains(c) || (count > 0 && c != mark))
            return false;
        mark = c;
        ++count;
    }
    return count >= 3;
}

/// Where the line's container markers (quote marks, list markers) go one level deeper than
/// kMaxMarkdownNesting: the position of the character to escape there, or -1.
qsizetype tooDeepMarker(QStringView line)
{
    const auto isBlankAt = [&](qsizetype i) {
        return i >= line.size() || line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t');
    };
    int depth = 0;
    qsizetype i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
            ++i;
        if (i >= line.size())
            return -1;
        qsizetype escape = i;
        if (line[i] == QLatin1Char('>')) {
            ++i;
        } else if (QStringView(u"-+*").contains(line[i]) && isBlankAt(i + 1)) {
            ++i;
        } else {
            qsizetype j = i;
            while (j < line.size() && j - i < 9 && line[j] >= QLatin1Char('0')
                   && line[j] <= QLatin1Char('9'))
                ++j;
            if (j == i || j >= line.size()
                || (line[j] != QLatin1Char('.') && line[j] != QLatin1Char(')'))
                || !isBlankAt(j + 1))
                return -1;
            escape = j; // a backslash escapes the dot, not the digits
            i = j + 1;
        }
        if (++depth > kMaxMarkdownNesting)
            return isThematicBreak(line) ? -1 : escape;
    }
}

/// Escapes the marker that would open a container deeper than kMaxMarkdownNesting on each line
/// outside fenced code, so the rest of that line shows as text.
QString boundNesting(const QString &markdown)
{
    QString out;
    qsizetype copied = 0;
    std::optional<Fence> fence;
    qsizetype start = 0;
    while (start < markdown.size()) {
        qsizetype end = markdown.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = markdown.size();
        const QStringView line = QStringView(markdown).mid(start, end - start);
        if (fence) {
            if (closesFence(line, *fence))
                fence.reset();
        } else if (!(fence = openingFence(line))) {
            if (const qsizetype at = tooDeepMarker(line); at >= 0) {
                out += QStringView(markdown).mid(copied, start + at - copied);
                out += QLatin1Char('\\');
                copied = start + at;
            }
        }
        start = end + 1;
    }
    if (copied == 0)
        return markdown;
    out += QStringView(markdown).mid(copied);
    return out;
}

/// A piece grows past these only where it cannot be cut: from about this many characters, or
/// this many ASCII punctuation marks outside code (the parser's slow cases are made of marks),
/// it ends at the next place where the parts still read as one.
constexpr qsizetype kPieceChars = 8000;
constexpr qsizetype kPieceMarks = 1024;
/// Inside one long line a cut waits this long for a sentence end, then as long again for a
/// space, then takes the next character that can start a piece (marks count eight-fold).
constexpr qsizetype kLineSlack = 1000;
/// A table goes on in a new piece every this many rows.
constexpr int kTableRowsPerPiece = 100;
/// Header rows (or a fence's opening line) longer than this are not repeated in front of a
/// piece: such a table or code block is not cut.
constexpr qsizetype kMaxRepeated = 2000;
constexpr qsizetype kMaxLabel = 999;

bool isAsciiPunct(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
           || (u >= 0x7B && u <= 0x7E);
}

/// A character a piece cut inside a line can start with (a punctuation mark is escaped).
bool canStartPiece(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || isAsciiPunct(c);
    return !c.isLowSurrogate() && !c.isSpace();
}

/// A link label as the parser matches it: case folded, runs of white space as one space.
QString normalizedLabel(QStringView label)
{
    return label.toString().toCaseFolded().simplified();
}

struct ListItem
{
    int column = 0;
    int contentIndent = 0;
    QChar marker;
    qsizetype contentAt = 0;
};

/// The list item a line starts, if any.
std::optional<ListItem> listItemOf(QStringView line)
{
    const int indent = indentOf(line);
    if (indent < 0 || indent > 3)
        return std::nullopt;
    qsizetype i = indent;
    QChar marker;
    if (i < line.size() && QStringView(u"-+*").contains(line[i])) {
        marker = line[i];
        ++i;
    } else {
        const qsizetype digits = i;
        while (i < line.size() && i - digits < 9 && line[i].isDigit() && line[i].unicode() < 0x80)
            ++i;
        if (i == digits || i >= line.size()
            || (line[i] != QLatin1Char('.') && line[i] != QLatin1Char(')')))
            return std::nullopt;
        marker = line[i];
        ++i;
    }
    if (i < line.size() && line[i] != QLatin1Char(' ') && line[i] != QLatin1Char('\t'))
        return std::nullopt;
    qsizetype content = i;
    while (content < line.size() && content - i < 4 && line[content] == QLatin1Char(' '))
        ++content;
    if (content - i >= 4 || content >= line.size())
        content = i + 1; // code or nothing after the marker: the content starts one further
    return ListItem{indent, int(std::min(content, line.size())), marker, content};
}

/// The marker that ends the HTML block a line starts ("" when a blank line ends it).
std::optional<QString> htmlBlockStart(QStringView content, bool canInterruptText)
{
    if (indentOf(content) < 0 || indentOf(content) > 3)
        return std::nullopt;
    const QStringView rest = content.mid(indentOf(content));
    if (!rest.startsWith(QLatin1Char('<')))
        return std::nullopt;
    static const char *const rawTags[] = {"script", "pre", "style", "textarea"};
    for (const char *tag : rawTags) {
        const QString open = QLatin1Char('<') + QLatin1String(tag);
        if (rest.startsWith(open, Qt::CaseInsensitive)
            && (rest.size() == open.size() || QStringView(u" \t>").contains(rest[open.size()])))
            return QStringLiteral("</") + QLatin1String(tag) + QLatin1Char('>');
    }
    if (rest.startsWith(QLatin1String("<!--")))
        return QStringLiteral("-->");
    if (rest.startsWith(QLatin1String("<?")))
        return QStringLiteral("?>");
    if (rest.startsWith(QLatin1String("<![CDATA[")))
        return QStringLiteral("]]>");
    if (rest.size() > 2 && rest[1] == QLatin1Char('!') && rest[2].isLetter())
        return QStringLiteral(">");
    static const QRegularExpression blockTag(
        QStringLiteral("^</?(address|article|aside|base|basefont|blockquote|body|caption|center|"
                       "col|colgroup|dd|details|dialog|dir|div|dl|dt|fieldset|figcaption|figure|"
                       "footer|form|frame|frameset|h[1-6]|head|header|hr|html|iframe|legend|li|"
                       "link|main|menu|menuitem|nav|noframes|ol|optgroup|option|p|param|section|"
                       "source|summary|table|tbody|td|tfoot|th|thead|title|tr|track|ul)"
                       "(?:[ \\t>]|/>|$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (blockTag.match(rest).hasMatch())
        return QString(QLatin1String(""));
    static const QRegularExpression lineTag(QStringLiteral(
        "^(?:<[A-Za-z][A-Za-z0-9-]*(?:\\s+[A-Za-z_:][A-Za-z0-9_.:-]*(?:\\s*=\\s*(?:[^\\s\"'=<>`]+|"
        "'[^']*'|\"[^\"]*\"))?)*\\s*/?>|</[A-Za-z][A-Za-z0-9-]*\\s*>)\\s*$"));
    if (canInterruptText && lineTag.match(rest).hasMatch())
        return QString(QLatin1String(""));
    return std::nullopt;
}

/// The text of a line inside its quote marks.
QStringView quoteContent(QStringView line)
{
    for (;;) {
        const int indent = indentOf(line);
        if (indent < 0 || indent > 3 || indent >= line.size() || line[indent] != QLatin1Char('>'))
            return line;
        line = line.mid(indent + 1);
        if (line.startsWith(QLatin1Char(' ')))
            line = line.mid(1);
    }
}

/// Cells of a table row, without the outer pipes.
QList<QStringView> tableCells(QStringView line)
{
    line = line.trimmed();
    if (line.startsWith(QLatin1Char('|')))
        line = line.mid(1);
    if (line.endsWith(QLatin1Char('|')) && !line.endsWith(QLatin1String("\\|")))
        line.chop(1);
    QList<QStringView> cells;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('\\'))
            ++i;
        else if (line[i] == QLatin1Char('|')) {
            cells.append(line.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    cells.append(line.mid(start).trimmed());
    return cells;
}

bool isDelimiterRow(QStringView line)
{
    static const QRegularExpression row(
        QStringLiteral("^ {0,3}\\|?\\s*:?-+:?\\s*(\\|\\s*:?-+:?\\s*)*\\|?\\s*$"));
    return line.contains(QLatin1Char('|')) && row.match(line).hasMatch();
}

/// Column widths in percent, by the longest cell of each column in `rows` (header first).
QList<int> columnWidths(QStringView rows, qsizetype columns)
{
    std::vector<qsizetype> longest(static_cast<size_t>(columns), 3);
    qsizetype at = 0;
    for (int n = 0; at < rows.size(); ++n) {
        qsizetype end = rows.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = rows.size();
        if (n != 1) {
            const QList<QStringView> cells = tableCells(rows.mid(at, end - at));
            for (qsizetype c = 0; c < columns && c < cells.size(); ++c)
                longest[size_t(c)] = std::clamp<qsizetype>(cells[c].size(), longest[size_t(c)], 60);
        }
        at = end + 1;
    }
    qsizetype sum = 0;
    for (qsizetype l : longest)
        sum += l;
    QList<int> widths;
    for (qsizetype l : longest)
        widths.append(std::max(1, int(l * 100 / sum)));
    return widths;
}

/// What the scan knows at the start of a line.
struct ScanState
{
    std::optional<Fence> fence;
    /// An open HTML block and what ends it (empty: a blank line).
    std::optional<QString> html;
    bool previousBlank = true;
    /// The line before is paragraph text (which a later line may continue lazily).
    bool previousText = false;
    /// Reading a top-level paragraph; its last line ended with a hard break.
    bool paragraph = false;
    bool hardBreak = false;
    /// Content indents of the open list items.
    std::vector<int> items;
    /// Marker of the top-level list being read, or null.
    QChar list;
    /// Reading a top-level quote: its last line held text; a fence open inside it.
    bool quote = false;
    bool quoteText = false;
    std::optional<Fence> quoteFence;
    /// A top-level table: where its header starts and its body rows start, rows in this piece.
    qsizetype tableAt = -1;
    qsizetype bodyAt = -1;
    qsizetype columns = 0;
    int tableRows = 0;
    QList<int> widths;
    /// The piece starts inside a line cut for its length: the rest of that line is text.
    bool midLine = false;
    qsizetype previousLineAt = -1;
};

/// A part of the text parsed on its own.
struct Piece
{
    qsizetype at = 0;
    /// The cut here (and every one before it) stands while the text before this is unchanged.
    qsizetype decided = 0;
    ScanState state;
    /// Parsed in front of the piece's text: a fence's opening line, a table's header rows.
    QString prefix;
    std::optional<QString> joint;
    /// Goes on with the code block of the piece before.
    bool code = false;
    bool tableBody = false;
    QList<int> widths;
    bool joinsAfter = false;
    /// Link labels defined in the piece, and (from its last parse) the ones it may use.
    QSet<QString> defined;
    QSet<QString> used;
    qsizetype blocksBefore = 0;
    qsizetype codeBefore = 0;
};

/// Reads one line into the state; true when its text is parsed for spans.
/// Notes the label a link reference definition at the start of `content` defines.
void noteDefinition(QStringView content, Piece &piece)
{
    const QStringView rest = content.trimmed();
    if (!rest.startsWith(QLatin1Char('[')))
        return;
    const qsizetype close = rest.indexOf(QLatin1Char(']'));
    if (close > 1 && close <= kMaxLabel && close + 1 < rest.size()
        && rest[close + 1] == QLatin1Char(':') && !rest.mid(1, close - 1).contains(u'['))
        piece.defined.insert(normalizedLabel(rest.mid(1, close - 1)));
}

bool readLine(ScanState &st, QStringView text, qsizetype lineAt, qsizetype nextAt, Piece &piece)
{
    const QStringView line = text.mid(lineAt, std::min(nextAt, text.size() + 1) - 1 - lineAt);
    const bool blank = isBlank(line);
    const int indent = indentOf(line);
    const int column = indent < 0 ? 4 : indent;
    const qsizetype previousLineAt = std::exchange(st.previousLineAt, lineAt);
    if (st.fence) {
        if (st.fence->container > 0 && !blank && column < st.fence->container) {
            st.fence.reset(); // the list item ends here, and its code with it
        } else {
            if (closesFence(line, *st.fence))
                st.fence.reset();
            st.previousBlank = false;
            return false;
        }
    }
    if (st.html) {
        if (!st.html->isEmpty()) {
            if (line.contains(*st.html, Qt::CaseInsensitive))
                st.html.reset();
            st.previousBlank = false;
            return false;
        }
        if (!blank)
            return false;
        st.html.reset();
    }
    if (blank) {
        st.previousBlank = true;
        st.previousText = st.paragraph = st.hardBreak = false;
        st.tableAt = -1;
        st.quote = st.quoteText = false;
        st.quoteFence.reset();
        return false;
    }
    const bool afterBlank = std::exchange(st.previousBlank, false);
    const bool afterText = std::exchange(st.previousText, false);
    const bool paragraph = std::exchange(st.paragraph, false);
    const auto endItemsBefore = [&](int col) {
        while (!st.items.empty() && st.items.back() > col)
            st.items.pop_back();
    };
    if (afterBlank || !afterText)
        endItemsBefore(column);

    // A quote.
    if (column <= 3 && line[indent] == QLatin1Char('>')) {
        endItemsBefore(column);
        if (column == 0 && st.items.empty() && !st.quote) {
            st.quote = true;
            st.quoteFence.reset();
        }
        const QStringView content = quoteContent(line);
        if (st.quoteFence) {
            if (closesFence(content, *st.quoteFence))
                st.quoteFence.reset();
        } else if (auto fence = openingFence(content)) {
            st.quoteFence = fence;
        }
        if (!afterText && !st.quoteFence)
            noteDefinition(content, piece);
        st.quoteText = !isBlank(content) && !st.quoteFence;
        st.previousText = st.quoteText;
        st.list = QChar();
        return true;
    }
    if (st.quote && (!afterText || st.quoteFence)) {
        st.quote = false;
        st.quoteFence.reset();
    }

    // The block the line opens, inside a list item or not.
    QStringView content = line;
    const std::optional<ListItem> item = isThematicBreak(line) ? std::nullopt : listItemOf(line);
    if (item) {
        endItemsBefore(item->column);
        st.items.push_back(item->contentIndent);
        if (item->column == 0)
            st.list = item->marker;
        content = line.mid(item->contentAt);
    } else if (column == 0 && !afterText) {
        st.list = QChar();
    }
    if (auto fence = openingFence(item ? content : line)) {
        if (!item)
            endItemsBefore(column);
        fence->container = st.items.empty() ? -1 : st.items.back();
        fence->openerAt = lineAt;
        fence->openerEnd = nextAt;
        st.fence = fence;
        st.tableAt = -1;
        return false;
    }
    if (auto end = htmlBlockStart(content, item || !afterText)) {
        const qsizetype opener = content.indexOf(QLatin1Char('<'));
        if (end->isEmpty() || !content.mid(opener + 2).contains(*end, Qt::CaseInsensitive))
            st.html = end;
        st.tableAt = -1;
        return false;
    }
    if (item || !afterText)
        noteDefinition(content, piece);

    // A table: its rows, or a header row and the delimiter row under it.
    if (st.tableAt >= 0) {
        if (!item && column <= 3 && line.contains(QLatin1Char('|'))
            && !QStringView(u"#>`~").contains(line[indent])) {
            ++st.tableRows;
            return true;
        }
        st.tableAt = -1;
    }
    if (!item && st.items.empty() && !st.quote && afterText && previousLineAt >= 0
        && isDelimiterRow(line)) {
        const QStringView header = text.mid(previousLineAt, lineAt - 1 - previousLineAt);
        const qsizetype columns = tableCells(line).size();
        if (header.contains(QLatin1Char('|')) && tableCells(header).size() == columns) {
            st.tableAt = previousLineAt;
            st.bodyAt = std::min(nextAt, text.size());
            st.columns = columns;
            st.tableRows = 0;
            st.widths.clear();
            return true;
        }
    }
    st.hardBreak = line.endsWith(QLatin1String("  ")) || line.endsWith(QLatin1Char('\\'));
    if (isThematicBreak(line) || line.mid(std::max(indent, 0)).startsWith(QLatin1Char('#'))
        || (!item && afterText && (line.trimmed().startsWith(QLatin1Char('='))))) {
        return true;
    }
    st.previousText = true;
    st.paragraph = !item && st.items.empty() && !st.quote && (paragraph || column == 0);
    return true;
}

/// Where a line that starts a piece can begin one after a blank line: at the left edge, and not
/// as something that could go on with a list, a quote or raw HTML.
bool canRestartAt(QStringView line)
{
    return !line.isEmpty() && !QStringView(u" \t-+*><0123456789").contains(line[0]);
}

/// A line a cut top-level paragraph can go on with in a new piece.
bool continuesParagraph(QStringView line)
{
    return !line.isEmpty() && (line[0].isLetter() || line[0].unicode() >= 0x80)
           && !line[0].isLowSurrogate();
}
} // namespace

struct MarkdownScan
{
    /// A deque: a long answer's pieces are never moved as more come.
    std::deque<Piece> pieces;
    /// How many pieces define each label.
    QHash<QString, int> defined;
};

namespace {
/// Reads `text` on from the start of the last piece, cutting it into pieces.
void scanPieces(const QString &text, std::deque<Piece> &pieces)
{
    ScanState st = pieces.back().state;
    pieces.back().defined.clear();
    pieces.back().widths = st.widths;
    pieces.back().joinsAfter = false;
    qsizetype chars = 0;
    qsizetype marks = 0;
    const auto cut = [&](qsizetype at, qsizetype decided, Piece next) {
        next.at = at;
        // A cut inside a line can be decided before the cut at that line's start was.
        next.decided = std::max(decided, pieces.back().decided);
        pieces.push_back(std::move(next));
        chars = marks = 0;
    };
    qsizetype pos = pieces.back().at;
    while (pos < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        const bool complete = end >= 0;
        if (!complete)
            end = text.size();
        const QStringView line = QStringView(text).mid(pos, end - pos);
        Piece &piece = pieces.back();
        bool inlineText = true;
        if (st.midLine) {
            st.midLine = false;
            st.previousText = st.paragraph = true;
            st.previousBlank = false;
        } else {
            if (pos > piece.at && st.previousBlank && canRestartAt(line)
                && (!st.fence || st.fence->container > 0) && (!st.html || st.html->isEmpty())) {
                cut(pos, pos + 1, Piece{});
                st = ScanState{};
            } else if (pos > piece.at && complete
                       && (chars >= kPieceChars || marks >= kPieceMarks
                           || (st.tableAt >= 0 && st.tableRows >= kTableRowsPerPiece))) {
                Piece next;
                if (st.fence && st.fence->container < 0) {
                    if (!closesFence(line, *st.fence)
                        && st.fence->openerEnd - st.fence->openerAt <= kMaxRepeated) {
                        next.prefix =
                            text.mid(st.fence->openerAt, st.fence->openerEnd - st.fence->openerAt);
                        next.code = true;
                        next.state = st;
                        cut(pos, end + 1, std::move(next));
                    }
                } else if (st.html) {
                    // Raw HTML is not cut.
                } else if (st.tableAt >= 0 && st.bodyAt - st.tableAt <= kMaxRepeated
                           && line.contains(QLatin1Char('|')) && indentOf(line) == 0
                           && !QStringView(u"#>`~").contains(line[0]) && !listItemOf(line)) {
                    if (st.widths.isEmpty()) {
                        st.widths = columnWidths(
                            QStringView(text).mid(st.tableAt, pos - st.tableAt), st.columns);
                        piece.widths = st.widths;
                    }
                    next.prefix = text.mid(st.tableAt, st.bodyAt - st.tableAt);
                    if (!next.prefix.endsWith(QLatin1Char('\n')))
                        next.prefix += QLatin1Char('\n');
                    next.tableBody = true;
                    next.widths = st.widths;
                    next.joint = QString(QLatin1String(""));
                    st.tableRows = 0;
                    next.state = st;
                    cut(pos, end + 1, std::move(next));
                } else if (!st.list.isNull() && !isThematicBreak(line)
                           && listItemOf(line).value_or(ListItem{-1, 0, {}, 0}).column == 0
                           && listItemOf(line)->marker == st.list) {
                    next.joint = QStringLiteral("\n");
                    cut(pos, end + 1, std::move(next));
                    st = ScanState{};
                } else if (st.quote && !st.quoteFence && line.startsWith(QLatin1Char('>'))) {
                    next.joint = st.quoteText && !isBlank(quoteContent(line))
                                     ? QStringLiteral(" ")
                                     : QStringLiteral("\n");
                    cut(pos, end + 1, std::move(next));
                    st = ScanState{};
                } else if (st.paragraph && continuesParagraph(line)) {
                    next.joint = st.hardBreak ? QStringLiteral("\n") : QStringLiteral(" ");
                    piece.joinsAfter = true;
                    cut(pos, end + 1, std::move(next));
                    st = ScanState{};
                }
            }
            inlineText = readLine(st, text, pos, end + 1, pieces.back());
        }
        if (!inlineText) {
            chars += end + 1 - pos;
            pos = end + 1;
            continue;
        }
        // Count the line's text; a line too long for one piece is cut inside.
        for (qsizetype i = pos; i < end; ++i) {
            ++chars;
            if (isAsciiPunct(text[i]))
                ++marks;
            const qsizetype p = i + 1;
            if (p >= end || (chars < kPieceChars && marks < kPieceMarks) || !canStartPiece(text[p]))
                continue;
            const qsizetype slack = std::max(chars - kPieceChars, 8 * (marks - kPieceMarks));
            const bool afterSpace = text[p - 1] == QLatin1Char(' ');
            const bool afterSentence =
                afterSpace && p - 2 >= pos && QStringView(u".!?").contains(text[p - 2]);
            if (!afterSentence && !(afterSpace && slack >= kLineSlack) && slack < 2 * kLineSlack)
                continue;
            pieces.back().joinsAfter = true;
            Piece next;
            next.joint = afterSpace ? QStringLiteral(" ") : QString(QLatin1String(""));
            if (isAsciiPunct(text[p]))
                next.prefix = QStringLiteral("\\");
            next.state.midLine = true;
            cut(p, p + 1, std::move(next));
            st = ScanState{};
            st.previousText = st.paragraph = true;
            st.previousBlank = false;
        }
        chars += 1;
        pos = end + 1;
    }
}

/// The link labels a piece of text may use: the text of each innermost pair of brackets.
QSet<QString> labelsIn(QStringView text)
{
    QSet<QString> labels;
    qsizetype open = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('['))
            open = i;
        else if (c == QLatin1Char(']') && open >= 0) {
            if (i - open - 1 <= kMaxLabel)
                labels.insert(normalizedLabel(text.mid(open + 1, i - open - 1)));
            open = -1;
        }
    }
    return labels;
}
} // namespace

MarkdownBlockParser::MarkdownBlockParser(const MarkdownStyle &style)
    : m_style(style)
    , m_scan(std::make_unique<MarkdownScan>())
{}

MarkdownBlockParser::~MarkdownBlockParser() = default;
MarkdownBlockParser::MarkdownBlockParser(MarkdownBlockParser &&) noexcept = default;
MarkdownBlockParser &MarkdownBlockParser::operator=(MarkdownBlockParser &&) noexcept = default;

const QList<MarkdownBlock> &MarkdownBlockParser::parse(QStringView markdown, qsizetype unchanged)
{
    m_lastParsed = m_largestPiece = 0;
    // The first character that differs from the last text.
    const QStringView last = m_text;
    const qsizetype common = std::min(last.size(), markdown.size());
    const qsizetype known = m_parsed ? std::min(unchanged, common) : 0;
    const auto mismatch =
        std::mismatch(last.begin() + known, last.begin() + common, markdown.begin() + known);
    const qsizetype same = mismatch.first - last.begin();
    if (same == last.size() && same == markdown.size() && m_parsed) {
        m_firstChanged = m_blocks.size();
        return m_blocks;
    }
    m_parsed = true;
    // Only the changed end is written: the copy is never shared, so it keeps its room.
    m_text.truncate(same);
    m_text.append(markdown.mid(same));

    // Keep the cuts the change leaves standing; the last piece kept is read again from its start.
    std::deque<Piece> &pieces = m_scan->pieces;
    if (pieces.empty())
        pieces.emplace_back();
    size_t keep = pieces.size();
    while (keep > 1 && pieces[keep - 1].decided > same)
        --keep;
    QHash<QString, int> before;
    for (size_t i = keep - 1; i < pieces.size(); ++i) {
        for (const QString &label : std::as_const(pieces[i].defined)) {
            before.insert(label, m_scan->defined.value(label));
            if (--m_scan->defined[label] == 0)
                m_scan->defined.remove(label);
        }
    }
    pieces.resize(keep);
    scanPieces(m_text, pieces);
    for (size_t i = keep - 1; i < pieces.size(); ++i) {
        for (const QString &label : std::as_const(pieces[i].defined)) {
            if (!before.contains(label))
                before.insert(label, m_scan->defined.value(label));
            ++m_scan->defined[label];
        }
    }
    // A label defined or no longer defined changes the earlier pieces that use it.
    QSet<QString> changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if ((it.value() > 0) != m_scan->defined.contains(it.key()))
            changed.insert(it.key());
    }
    size_t from = keep - 1;
    if (!changed.isEmpty()) {
        for (size_t i = 0; i < from; ++i) {
            if (pieces[i].used.intersects(changed)) {
                from = i;
                break;
            }
        }
    }

    const Piece &first = pieces[from];
    // Only a definition that changes earlier pieces needs the blocks after them again; a copy
    // otherwise would cost every block on every chunk.
    const QList<MarkdownBlock> old = from + 1 < keep ? m_blocks : QList<MarkdownBlock>();
    m_blocks.resize(first.blocksBefore);
    if (first.code && !m_blocks.isEmpty())
        m_blocks.back().code.truncate(first.codeBefore);
    m_firstChanged = first.code ? first.blocksBefore - 1 : first.blocksBefore;
    bool reused = false;
    for (size_t i = from; i < pieces.size();) {
        Piece &piece = pieces[i];
        if (i + 1 < keep && !piece.code && !piece.used.intersects(changed)) {
            // Untouched by the change: its blocks (and those of the code it opens) stay.
            size_t j = i + 1;
            while (j + 1 < keep && pieces[j].code)
                ++j;
            const qsizetype begin = piece.blocksBefore;
            const qsizetype shift = m_blocks.size() - begin;
            m_blocks.append(old.mid(begin, pieces[j].blocksBefore - begin));
            for (size_t k = i; k < j; ++k)
                pieces[k].blocksBefore += shift;
            reused = true;
            i = j;
            continue;
        }
        if (piece.code && reused && !m_blocks.isEmpty())
            m_blocks.back().code.truncate(piece.codeBefore);
        reused = false;
        parsePieceAt(i);
        ++i;
    }
    return m_blocks;
}

void MarkdownBlockParser::parsePieceAt(size_t i)
{
    std::deque<Piece> &pieces = m_scan->pieces;
    Piece &piece = pieces[i];
    const qsizetype next = i + 1 < pieces.size() ? pieces[i + 1].at : m_text.size();
    const QStringView own = QStringView(m_text).mid(piece.at, next - piece.at);
    piece.used = piece.code ? QSet<QString>() : labelsIn(own);
    QString input;
    for (const QString &label : std::as_const(piece.used)) {
        if (m_scan->defined.contains(label))
            input += QLatin1Char('[') + label + QStringLiteral("]: #\n");
    }
    if (!input.isEmpty())
        input += QLatin1Char('\n');
    input += piece.prefix;
    input += own;
    m_lastParsed += input.size();
    m_largestPiece = std::max(m_largestPiece, input.size());
    PieceOptions options;
    options.tableBody = piece.tableBody;
    options.widths = piece.widths;
    options.joinsBefore = piece.joint.has_value() && !piece.code;
    options.joinsAfter = piece.joinsAfter;
    QList<MarkdownBlock> blocks = parsePiece(input, m_style, options);
    piece.blocksBefore = m_blocks.size();
    if (piece.code && !blocks.isEmpty() && !m_blocks.isEmpty()
        && blocks.front().kind == MarkdownBlock::Kind::code
        && m_blocks.back().kind == MarkdownBlock::Kind::code) {
        piece.codeBefore = m_blocks.back().code.size();
        m_blocks.back().code += QLatin1Char('\n') + blocks.front().code;
        blocks.removeFirst();
    }
    if (piece.joint && !piece.code && !blocks.isEmpty() && !m_blocks.isEmpty())
        blocks.front().joint = piece.joint;
    m_blocks.append(std::move(blocks));
}

} // namespace quillmere
