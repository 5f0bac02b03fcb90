/*
 * Shows code in a rounded card. A painted header holds the language label and a Copy button, and
 * below it sits a read-only, unwrapped text view whose lines SpanHighlighter colours from spans
 * computed once per setCode. The widget's height follows its content: fixed margins and padding
 * plus the document height, plus a horizontal scroll bar's height when the code is wider than the
 * space left. Copy puts the stored code on the clipboard, shows a short message bar and emits
 * copied.
 */
#include "widgets/code_block_view.h"

#include "app_theme.h"
#include "widgets/icon_font.h"
#include "widgets/message_bar.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace quillmere {

namespace {
// kMargin is left empty above and below the card. kPadTop puts the code under the 32-pixel header.
// The glyph is the icon font's code point for the Copy button.
constexpr int kMargin = 8;
constexpr int kHeaderHeight = 32;
constexpr int kPadLeft = 16, kPadTop = 40, kPadRight = 16, kPadBottom = 16;
constexpr char16_t kCopyGlyph = 0xe14d;

QFont monospaceFont(int pixelSize)
{
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(pixelSize);
    return f;
}
} // namespace

/// Applies precomputed highlight runs to the lines of the code view.
class SpanHighlighter final : public QSyntaxHighlighter
{
public:
    SpanHighlighter(QTextDocument *document, const HighlightPalette &palette)
        : QSyntaxHighlighter(document)
        , m_palette(palette)
    {}
    void setSpans(const std::optional<QList<HighlightSpan>> &spans)
    {
        // No spans means no span is formatted, so every line keeps the view's plain text colour.
        m_spans = spans ? *spans : QList<HighlightSpan>();
    }

protected:
    void highlightBlock(const QString &text) override
    {
        const int blockStart = currentBlock().position();
        const int blockEnd = blockStart + static_cast<int>(text.size());
        // The spans must be sorted and must not overlap, so that lower_bound can skip every span
        // ending at or before the block. Take spans [0,5) and [5,12) and a block at 10 of length
        // 4: the first is skipped, and the second is clipped to 10..12, giving setFormat(0, 2).
        auto it = std::lower_bound(
            m_spans.cbegin(), m_spans.cend(), blockStart,
            [](const HighlightSpan &s, int pos) { return s.start + s.length <= pos; });
        for (; it != m_spans.cend() && it->start < blockEnd; ++it) {
            const int from = std::max(it->start, blockStart);
            const int to = std::min(it->start + it->length, blockEnd);
            if (to > from)
                setFormat(from - blockStart, to - from, m_palette.format(it->classKey));
        }
    }

private:
    HighlightPalette m_palette;
    QList<HighlightSpan> m_spans;
};

CodeBlockView::CodeBlockView(const QString &code, const QString &language, bool dark,
                             const QColor &primary, QWidget *parent)
    : QWidget(parent)
    , m_language(language)
    , m_dark(dark)
    , m_palette(highlightPalette(dark, primary))
{
    setObjectName(QStringLiteral("codeBlock"));
    setAccessibleName(language.isEmpty() ? QStringLiteral("Code block")
                                         : QStringLiteral("Code block, ") + language);
    const QColor labelGrey = QColor::fromRgba(dark ? 0xFFE0E0E0 : 0xFF616161);
    const QColor iconGrey = QColor::fromRgba(dark ? 0xFFBDBDBD : 0xFF616161);

    m_languageLabel = new QLabel(language, this);
    m_languageLabel->setObjectName(QStringLiteral("codeLanguage"));
    m_languageLabel->setTextFormat(Qt::PlainText);
    QFont labelFont = monospaceFont(12);
    labelFont.setWeight(QFont::Medium);
    m_languageLabel->setFont(labelFont);
    QPalette lp = m_languageLabel->palette();
    lp.setColor(QPalette::WindowText, labelGrey);
    m_languageLabel->setPalette(lp);
    // Without a language the label is hidden, and the accessible name drops the language.
    m_languageLabel->setVisible(!language.isEmpty());

    m_copy = new QPushButton(glyphIcon(kCopyGlyph, iconGrey, 14), QStringLiteral("Copy"), this);
    m_copy->setObjectName(QStringLiteral("copyCode"));
    m_copy->setAccessibleName(QStringLiteral("Copy"));
    m_copy->setFlat(true);
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setIconSize(QSize(14, 14));
    m_copy->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; "
                                         "color: %1; font-size: 12px; padding: 2px 4px; }")
                              .arg(cssColor(labelGrey)));
    connect(m_copy, &QPushButton::clicked, this, &CodeBlockView::copyCode);

    m_view = new QTextEdit(this);
    m_view->setObjectName(QStringLiteral("codeText"));
    m_view->setReadOnly(true);
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setLineWrapMode(QTextEdit::NoWrap);
    // The widget grows to the full code height, so only the horizontal bar can show; codeHeight
    // adds its height when it does.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setFont(monospaceFont(16));
    // With no document margin, the document's size is the text's own size, which codeHeight and
    // sizeHint use directly.
    m_view->document()->setDocumentMargin(0);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; }")
                              .arg(cssColor(m_palette.rootText)));
    m_view->setAccessibleName(QStringLiteral("Code"));
    // The highlighter is given the view's document and follows every later content change of it.
    m_highlighter = new SpanHighlighter(m_view->document(), m_palette);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // setCode runs last, after m_view and m_highlighter exist, because it uses both.
    setCode(code);
}

void CodeBlockView::setCode(const QString &code)
{
    m_code = code;
    // Code without a language is highlighted as "dart".
    m_spans = highlightCode(code, m_language.isEmpty() ? QStringLiteral("dart") : m_language);
    // The spans go in before setPlainText, whose content change rehighlights every line with them.
    m_highlighter->setSpans(m_spans);
    m_view->setPlainText(code);
    m_view->setAccessibleDescription(code);
    updateGeometry();
    placeChildren();
    update();
}

int CodeBlockView::codeHeight(int width) const
{
    // Lines are never wrapped, so the document's size does not depend on the width passed in.
    const QSizeF docSize = m_view->document()->size();
    int height = qCeil(docSize.height());
    const int available = width - kPadLeft - kPadRight;
    // Width 300 leaves 268 pixels; a document 400 wide then adds the scroll bar's height.
    if (docSize.width() > available)
        height += m_view->horizontalScrollBar()->sizeHint().height();
    return height;
}

int CodeBlockView::heightForWidth(int width) const
{
    // The vertical extras add up to 8 + 40 + 16 + 8 = 72, so 100 pixels of code give 172.
    return kMargin + kPadTop + codeHeight(width) + kPadBottom + kMargin;
}

QSize CodeBlockView::sizeHint() const
{
    // At least 200 wide, or wide enough for the longest line plus padding.
    const int width = qMax(200, qCeil(m_view->document()->size().width()) + kPadLeft + kPadRight);
    return QSize(width, heightForWidth(width));
}

QSize CodeBlockView::minimumSizeHint() const
{
    // Narrow widths add a scroll bar; the height that matters comes from heightForWidth.
    return QSize(120, heightForWidth(QWIDGETSIZE_MAX / 2));
}

void CodeBlockView::resizeEvent(QResizeEvent *)
{
    placeChildren();
}

void CodeBlockView::placeChildren()
{
    const QRect box = rect().adjusted(0, kMargin, 0, -kMargin);
    const QRect header(box.left(), box.top(), box.width(), kHeaderHeight);
    const QSize copySize = m_copy->sizeHint();
    // The button sits 12 pixels in from the header's right edge; the +1 offsets QRect::right,
    // which is one less than left plus width.
    m_copy->setGeometry(header.right() - 12 - copySize.width() + 1,
                        header.top() + (kHeaderHeight - copySize.height()) / 2, copySize.width(),
                        copySize.height());
    const QSize labelSize = m_languageLabel->sizeHint();
    // The label starts 12 pixels in and stops 12 pixels before the button: 24 pixels in all off
    // the space up to it.
    m_languageLabel->setGeometry(header.left() + 12,
                                 header.top() + (kHeaderHeight - labelSize.height()) / 2,
                                 qMax(0, m_copy->x() - header.left() - 24), labelSize.height());
    // The view sits 16 in and 40 down inside the card, as tall as codeHeight gives for the full
    // width.
    m_view->setGeometry(box.left() + kPadLeft, box.top() + kPadTop,
                        qMax(0, box.width() - kPadLeft - kPadRight), codeHeight(width()));
}

void CodeBlockView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0, kMargin, 0, -kMargin);

    // A soft shadow, 2 down, blurred over about 8 pixels.
    const double shadowOpacity = m_dark ? 0.30 : 0.05;
    p.setPen(Qt::NoPen);
    // Four rounded rects at a quarter of the opacity each build up darkest near the card. The
    // largest, i = 4, reaches 2 pixels past the sides and top and 4 past the bottom.
    for (int i = 4; i >= 1; --i) {
        QColor c(0, 0, 0);
        c.setAlphaF(shadowOpacity / 4.0);
        p.setBrush(c);
        p.drawRoundedRect(box.translated(0, 2).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i),
                          12 + i / 2.0, 12 + i / 2.0);
    }

    p.setBrush(m_palette.rootBackground);
    p.drawRoundedRect(box, 12, 12);

    // Header bar: top corners rounded, bottom square, a thin line below.
    const QColor headerColor = QColor::fromRgba(m_dark ? 0xFF171829 : 0xFFF1F5F9);
    const QRectF header(box.left(), box.top(), box.width(), kHeaderHeight);
    // Only the top corners are rounded, with radius 11 from 22-pixel arc boxes; the bottom corners
    // stay square, joining the code area.
    QPainterPath path;
    path.moveTo(header.left(), header.bottom());
    path.lineTo(header.left(), header.top() + 11);
    path.arcTo(QRectF(header.left(), header.top(), 22, 22), 180, -90);
    path.lineTo(header.right() - 11, header.top());
    path.arcTo(QRectF(header.right() - 22, header.top(), 22, 22), 90, -90);
    path.lineTo(header.right(), header.bottom());
    path.closeSubpath();
    p.fillPath(path, headerColor);
    // The border is the header colour moved slightly toward white on dark and toward black on
    // light.
    const QColor border =
        m_dark ? lerpColor(headerColor, Qt::white, 0.1) : lerpColor(headerColor, Qt::black, 0.05);
    p.setPen(QPen(border, 0.6));
    // The line sits 0.3 above the bottom, so its 0.6 width stays within the header.
    p.drawLine(QPointF(header.left(), header.bottom() - 0.3),
               QPointF(header.right(), header.bottom() - 0.3));
}

void CodeBlockView::copyCode()
{
    // The stored code is copied, not the view's text, so any selection is ignored.
    QGuiApplication::clipboard()->setText(m_code);
    MessageBarOptions options;
    options.text = QStringLiteral("Code copied to clipboard");
    options.durationMs = 2000;
    options.width = 240;
    showMessageBar(this, options);
    emit copied();
}

} // namespace quillmere
