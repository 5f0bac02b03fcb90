#include "widgets/markdown/markdown_blocks.h"

#include <QByteArray>
#include <QHash>

#include <md4c.h>

#include <algorithm>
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

/// A top-level table or paragraph longer than these goes on in a further block, so that no one
/// block costs more than a bounded amount to lay out and the view lays out only what it shows.
constexpr int kTableRowsPerBlock = 100;
constexpr qsizetype kParagraphCharsPerBlock = 8000;

bool isContainer(MD_BLOCKTYPE type)
{
    return type == MD_BLOCK_QUOTE || type == MD_BLOCK_UL || type == MD_BLOCK_OL
           || type == MD_BLOCK_LI;
}

class Builder
{
public:
    explicit Builder(const MarkdownStyle &style)
        : m_style(style)
    {}

    QList<MarkdownBlock> blocks;

    int enterBlock(MD_BLOCKTYPE type, void *detail)
    {
        ++m_depth;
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
            m_html += QStringLiteral("<p>");
            m_paragraphChars = 0;
            break;
        case MD_BLOCK_TABLE:
            m_tableTag = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\" "
                                        "style=\"border-collapse:collapse; border-color:%1\">")
                             .arg(css(m_style.rule));
            m_html += m_tableTag;
            m_tableRows = 0;
            break;
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY:
            break;
        case MD_BLOCK_TR:
            m_html += QStringLiteral("<tr>");
            break;
        case MD_BLOCK_TH:
            m_html += QStringLiteral("<th%1>").arg(
                alignAttribute(static_cast<MD_BLOCK_TD_DETAIL *>(detail)->align));
            break;
        case MD_BLOCK_TD:
            m_html += QStringLiteral("<td%1>").arg(
                alignAttribute(static_cast<MD_BLOCK_TD_DETAIL *>(detail)->align));
            break;
        }
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type, void *)
    {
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
                    MarkdownBlock{MarkdownBlock::Kind::code, {}, code, m_codeLanguage, 0});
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
                blocks.append(MarkdownBlock{MarkdownBlock::Kind::richText, m_html, {}, {}, 0});
            m_html.clear();
            int indent = 0;
            for (const Open &open : m_open) {
                if (open.type != MD_BLOCK_LI)
                    ++indent;
            }
            blocks.append(
                MarkdownBlock{MarkdownBlock::Kind::code, {}, code, m_codeLanguage, indent});
            --m_depth;
            return 0;
        }
        case MD_BLOCK_HTML:
        case MD_BLOCK_P:
            m_html += QStringLiteral("</p>");
            break;
        case MD_BLOCK_TABLE:
            // A table cut after its last row has nothing left to show.
            if (m_tableRows == 0 && m_html == m_tableTag)
                m_html.clear();
            else
                m_html += QStringLiteral("</table>");
            break;
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY:
            break;
        case MD_BLOCK_TR:
            m_html += QStringLiteral("</tr>");
            if (m_depth == 4 && ++m_tableRows >= kTableRowsPerBlock) {
                blocks.append(MarkdownBlock{
                    MarkdownBlock::Kind::richText, m_html + QStringLiteral("</table>"), {}, {}, 0});
                m_html = m_tableTag;
                m_tableRows = 0;
            }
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
                blocks.append(MarkdownBlock{MarkdownBlock::Kind::richText, m_html, {}, {}, 0});
            m_html.clear();
        }
        --m_depth;
        return 0;
    }

    int enterSpan(MD_SPANTYPE type, void *detail)
    {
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
            const auto *a = static_cast<MD_SPAN_A_DETAIL *>(detail);
            m_html +=
                QStringLiteral("<a href=\"%1\" style=\"color:%2\">")
                    .arg(fromUtf8(a->href.text, a->href.size).toHtmlEscaped(), css(m_style.link));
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

    /// Text of a top-level paragraph outside any span goes on in a new block once the block is
    /// long, cut at a space.
    void appendText(const QString &text)
    {
        const bool splittable = m_depth == 2 && m_open.empty() && m_spans == 0 && m_inImage == 0
                                && m_html.startsWith(QLatin1String("<p>"));
        qsizetype at = 0;
        while (splittable && m_paragraphChars + (text.size() - at) > kParagraphCharsPerBlock) {
            qsizetype cut = at + std::max<qsizetype>(0, kParagraphCharsPerBlock - m_paragraphChars);
            const qsizetype space = text.lastIndexOf(QLatin1Char(' '), cut);
            if (space > at)
                cut = space + 1;
            else if (cut == at && m_paragraphChars == 0)
                cut = std::min(text.size(), at + kParagraphCharsPerBlock);
            m_html += text.mid(at, cut - at).toHtmlEscaped() + QStringLiteral("</p>");
            blocks.append(MarkdownBlock{MarkdownBlock::Kind::richText, m_html, {}, {}, 0});
            m_html = QStringLiteral("<p>");
            m_paragraphChars = 0;
            at = cut;
        }
        m_paragraphChars += text.size() - at;
        m_html += text.mid(at).toHtmlEscaped();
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
    QString m_tableTag;
    int m_tableRows = 0;
    qsizetype m_paragraphChars = 0;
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

QList<MarkdownBlock> parseMarkdownBlocks(const QString &markdown, const MarkdownStyle &style)
{
    Builder builder(style);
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
    return builder.blocks;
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

/// Lines whose meaning can reach back over a blank line to earlier blocks: link reference
/// definitions (anywhere, also inside containers) and the HTML blocks that blank lines do not
/// end.
bool reachesBack(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && QStringView(u" \t>*+-.)0123456789").contains(line[i]))
        ++i;
    const QStringView rest = line.mid(i);
    if (rest.startsWith(QLatin1Char('[')))
        return rest.contains(QLatin1String("]:"));
    if (!rest.startsWith(QLatin1Char('<')))
        return false;
    static const char *const openers[] = {"<script", "<pre", "<style", "<textarea", "<!", "<?"};
    for (const char *opener : openers) {
        if (rest.startsWith(QLatin1String(opener), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

/// A line at the left edge that starts a new top-level block after a blank line and cannot
/// continue a list or a quote.
bool canRestartAt(QStringView line)
{
    if (line.isEmpty())
        return false;
    const QChar c = line[0];
    return !QStringView(u" \t-+*>[<0123456789").contains(c);
}

/// The offsets after `from` where `markdown` can be cut so that the two parts parse, each on
/// its own, into the same blocks as the whole: a line at the left edge, after a blank line,
/// that cannot continue a list, a quote or an open fence. None when something in the text can
/// reach back to earlier blocks (a link reference definition, a multi-paragraph HTML block).
std::optional<std::vector<qsizetype>> markdownRestartPoints(QStringView markdown, qsizetype from)
{
    std::vector<qsizetype> points;
    std::optional<Fence> fence;
    bool previousBlank = false;
    qsizetype start = from;
    while (start < markdown.size()) {
        qsizetype end = markdown.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = markdown.size();
        const QStringView line = markdown.mid(start, end - start);
        if (fence) {
            if (closesFence(line, *fence))
                fence.reset();
            previousBlank = false;
        } else {
            if (reachesBack(line))
                return std::nullopt;
            const bool blank = isBlank(line);
            if (!blank && previousBlank && canRestartAt(line))
                points.push_back(start);
            fence = openingFence(line);
            previousBlank = blank;
        }
        start = end + 1;
    }
    return points;
}
} // namespace

MarkdownBlockParser::MarkdownBlockParser(const MarkdownStyle &style)
    : m_style(style)
{}

const QList<MarkdownBlock> &MarkdownBlockParser::parse(const QString &markdown)
{
    if (markdown == m_text && !m_text.isNull()) {
        m_lastParsed = 0;
        return m_blocks;
    }
    // The first character that differs from the last text.
    const qsizetype common = std::min(m_text.size(), markdown.size());
    const auto mismatch =
        std::mismatch(m_text.cbegin(), m_text.cbegin() + common, markdown.cbegin());
    const qsizetype same = mismatch.first - m_text.cbegin();

    // The last part that starts before it keeps the blocks in front of it. Its first character
    // decided that it could start there, so that character must be unchanged too.
    const auto restart = std::find_if(m_restarts.rbegin(), m_restarts.rend(),
                                      [same](const Restart &r) { return r.at < same; });
    if (restart == m_restarts.rend()) {
        parseFrom(markdown, 0);
        return m_blocks;
    }
    m_restarts.erase(restart.base(), m_restarts.end());
    m_blocks.resize(m_restarts.back().blocksBefore);
    parseFrom(markdown, m_restarts.back().at);
    return m_blocks;
}

void MarkdownBlockParser::parseFrom(const QString &markdown, qsizetype from)
{
    m_text = markdown;
    if (m_text.isNull())
        m_text = QLatin1String("");
    std::optional<std::vector<qsizetype>> points = markdownRestartPoints(markdown, from);
    if (!points) {
        // Something reaches back over the parts: one parse of the whole, and nothing to keep.
        m_lastParsed = markdown.size();
        m_blocks = parseMarkdownBlocks(markdown, m_style);
        m_restarts.clear();
        return;
    }
    m_lastParsed = markdown.size() - from;
    if (from == 0) {
        m_blocks.clear();
        m_restarts.assign(1, Restart{0, 0});
    }
    points->push_back(markdown.size());
    qsizetype at = from;
    for (qsizetype next : *points) {
        m_blocks.append(parseMarkdownBlocks(markdown.mid(at, next - at), m_style));
        if (next < markdown.size())
            m_restarts.push_back(Restart{next, m_blocks.size()});
        at = next;
    }
}

} // namespace quillmere
