/*
 * Turns Markdown into a list of display blocks by running md4c over it with a Builder as the
 * callback target. The Builder appends HTML for each element to one buffer. Whenever a direct
 * child of the document closes, the buffer becomes one rich-text block. The exception is a
 * top-level code block, which becomes a code block holding its raw text and language. Code nested
 * in a list or quote stays inside its rich-text block as highlighted HTML from
 * highlightedCodeHtml. All colours come from the MarkdownStyle and are written as CSS values.
 */
#include "widgets/markdown_blocks.h"

#include <QByteArray>
#include <QHash>
#include <QTextCharFormat>

#include <md4c.h>

#include <vector>

namespace quillmere {

namespace {
// Opaque colours give "#rrggbb"; others give rgba with alpha as a fraction to three places, so
// alpha 128 becomes rgba(r,g,b,0.502).
QString css(const QColor &c)
{
    return c.alpha() == 255 ? c.name(QColor::HexRgb)
                            : QStringLiteral("rgba(%1,%2,%3,%4)")
                                  .arg(c.red())
                                  .arg(c.green())
                                  .arg(c.blue())
                                  .arg(c.alphaF(), 0, 'f', 3);
}

// md4c hands over a pointer and a length with no terminating null, so the size is passed
// explicitly.
QString fromUtf8(const MD_CHAR *text, MD_SIZE size)
{
    return QString::fromUtf8(text, static_cast<qsizetype>(size));
}

// Decodes one entity as md4c reports it, ampersand and semicolon included. The listed named
// entities come from the table; any other named one is returned unchanged, and the caller escapes
// it, so it shows literally.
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
    // Numeric form: "&#169;" is decimal, "&#xA9;" or "&#XA9;" is hex; the digits sit between the
    // prefix and the final semicolon.
    if (entity.startsWith(QLatin1String("&#")) && entity.endsWith(QLatin1Char(';'))) {
        bool ok = false;
        const bool hex = entity.size() > 3
                         && (entity.at(2) == QLatin1Char('x') || entity.at(2) == QLatin1Char('X'));
        const uint code = hex ? entity.mid(3, entity.size() - 4).toUInt(&ok, 16)
                              : entity.mid(2, entity.size() - 3).toUInt(&ok, 10);
        // Zero, values above the Unicode range and surrogate halves are not characters; these and
        // unparsable digits all yield U+FFFD.
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
        return QString(QChar(0xFFFD));
    }
    return entity;
}

// The attribute carries its leading space so it can follow the tag name directly; default
// alignment adds nothing.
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

// Callback target for md4c. m_depth counts open blocks: the document is depth 1, so its direct
// children close at depth 2, which is where a finished block is cut from m_html.
class Builder
{
public:
    explicit Builder(const MarkdownStyle &style)
        : m_style(style)
    {}

    QList<MarkdownBlock> blocks;

    // Every block type raises m_depth, including those that write no tag, so the depth test in
    // leaveBlock stays in step.
    int enterBlock(MD_BLOCKTYPE type, void *detail)
    {
        ++m_depth;
        switch (type) {
        case MD_BLOCK_DOC:
            break;
        case MD_BLOCK_QUOTE:
            m_html += QStringLiteral("<blockquote style=\"color:%1\">").arg(css(m_style.quote));
            break;
        case MD_BLOCK_UL:
            m_html += QStringLiteral("<ul>");
            break;
        case MD_BLOCK_OL:
            m_html += QStringLiteral("<ol start=\"%1\">")
                          .arg(static_cast<MD_BLOCK_OL_DETAIL *>(detail)->start);
            break;
        case MD_BLOCK_LI: {
            m_html += QStringLiteral("<li>");
            const auto *li = static_cast<MD_BLOCK_LI_DETAIL *>(detail);
            // Task items get a ballot box glyph: empty for the mark ' ', ticked for any other
            // mark.
            if (li->is_task)
                m_html +=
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
            // From here text() routes all text into m_code instead of m_html, until the block
            // closes.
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
            break;
        case MD_BLOCK_TABLE:
            m_html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\" "
                                     "style=\"border-collapse:collapse; border-color:%1\">")
                          .arg(css(m_style.rule));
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
        switch (type) {
        case MD_BLOCK_DOC:
            break;
        case MD_BLOCK_QUOTE:
            m_html += QStringLiteral("</blockquote>");
            break;
        case MD_BLOCK_UL:
            m_html += QStringLiteral("</ul>");
            break;
        case MD_BLOCK_OL:
            m_html += QStringLiteral("</ol>");
            break;
        case MD_BLOCK_LI:
            m_html += QStringLiteral("</li>");
            break;
        case MD_BLOCK_HR:
            break;
        case MD_BLOCK_H:
            m_html += QStringLiteral("</span></p>");
            break;
        // md4c ends code with a newline after its last line; one trailing newline is dropped so
        // the block does not end in an empty line.
        case MD_BLOCK_CODE: {
            m_inCode = false;
            QString code = m_code;
            if (code.endsWith(QLatin1Char('\n')))
                code.chop(1);
            // A top-level code block becomes a block of its own. It lowers m_depth and returns
            // early, so the shared check below does not also append the cleared HTML as a
            // rich-text block.
            if (m_depth == 2) {
                --m_depth;
                blocks.append(
                    MarkdownBlock{MarkdownBlock::Kind::code, QString(), code, m_codeLanguage});
                m_html.clear();
                return 0;
            }
            // Nested code is written inline into the surrounding block's HTML, coloured with the
            // code palette.
            m_html += highlightedCodeHtml(code, m_codeLanguage, m_style.code);
            break;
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
        // A direct child of the document has closed. Everything written since the last cut becomes
        // one rich-text block, with every opened tag closed again. A rule writes its tag only on
        // entering, yet it is cut here all the same, so it becomes a block of its own.
        if (m_depth == 2) {
            blocks.append(
                MarkdownBlock{MarkdownBlock::Kind::richText, m_html, QString(), QString()});
            m_html.clear();
        }
        --m_depth;
        return 0;
    }

    // Span types not listed add no markup; their text still arrives through text().
    int enterSpan(MD_SPANTYPE type, void *detail)
    {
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
        // Images are not drawn; their alt text is written as plain text. m_inImage counts nesting
        // so that hard breaks inside become spaces.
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
        // Inside a code block every text type is kept as it is, unescaped; nested code is escaped
        // later by highlightedCodeHtml.
        if (m_inCode) {
            m_code += fromUtf8(text, size);
            return 0;
        }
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
        // Decoded first and escaped after, so "&lt;" shows as "<" and is not read as a tag.
        case MD_TEXT_ENTITY:
            m_html += decodeEntity(fromUtf8(text, size)).toHtmlEscaped();
            break;
        default:
            // Normal text, and any type not listed, is HTML-escaped before it joins the markup.
            m_html += fromUtf8(text, size).toHtmlEscaped();
            break;
        }
        return 0;
    }

private:
    const MarkdownStyle &m_style;
    int m_depth = 0;
    QString m_html;
    bool m_inCode = false;
    QString m_code;
    QString m_codeLanguage;
    int m_inImage = 0;
};
} // namespace

// Levels outside 1 to 6 are clamped: level 1 gives 24 px, level 6 and anything higher give 14 px.
int headingPixelSize(int level)
{
    static const int sizes[] = {24, 22, 20, 18, 16, 14};
    return sizes[qBound(1, level, 6) - 1];
}

// Returns the blocks in document order; empty input gives an empty list.
QList<MarkdownBlock> parseMarkdownBlocks(const QString &markdown, const MarkdownStyle &style)
{
    Builder builder(style);
    // Zero-initialised, so callbacks not set here, such as debug_log and syntax, stay null.
    MD_PARSER parser{};
    parser.abi_version = 0;
    // The GitHub dialect turns on tables, strikethrough, task lists and permissive autolinks.
    parser.flags = MD_DIALECT_GITHUB;
    // Captureless lambdas convert to the plain function pointers md4c takes; the builder travels
    // as the userdata pointer. Every handler returns 0, so parsing is never aborted from here.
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
    const QByteArray utf8 = markdown.toUtf8();
    // The result of md_parse is not checked; the blocks completed so far are returned.
    md_parse(utf8.constData(), static_cast<MD_SIZE>(utf8.size()), &parser, &builder);
    return builder.blocks;
}

// Wraps the code in a pre element coloured by the palette, and each highlighted run in a span with
// its colour and italic style. An empty language is highlighted with the "dart" grammar; a
// language with no grammar leaves the whole code as one plain run. Example: "int x" with one span
// at 0 of length 3 gives a span around "int", then plain " x".
QString highlightedCodeHtml(const QString &code, const QString &language,
                            const HighlightPalette &palette)
{
    const auto spans = highlightCode(code, language.isEmpty() ? QStringLiteral("dart") : language);
    QString html =
        QStringLiteral("<pre style=\"font-family:monospace; color:%1; background-color:%2\">")
            .arg(css(palette.rootText), css(palette.rootBackground));
    int at = 0;
    // Writes the unhighlighted text from at up to to, escaped; at never moves backwards.
    auto plain = [&](int to) {
        if (to > at)
            html += code.mid(at, to - at).toHtmlEscaped();
        at = qMax(at, to);
    };
    if (spans) {
        for (const HighlightSpan &span : *spans) {
            plain(span.start);
            const QTextCharFormat f = palette.format(span.classKey);
            QString styleText = QStringLiteral("color:%1").arg(css(f.foreground().color()));
            if (f.fontItalic())
                styleText += QStringLiteral("; font-style:italic");
            html += QStringLiteral("<span style=\"%1\">%2</span>")
                        .arg(styleText, code.mid(span.start, span.length).toHtmlEscaped());
            // The next plain run starts right after this span.
            at = span.start + span.length;
        }
    }
    // Flushes the text after the last span, or the whole code when there were no spans.
    plain(static_cast<int>(code.size()));
    return html + QStringLiteral("</pre>");
}

} // namespace quillmere
