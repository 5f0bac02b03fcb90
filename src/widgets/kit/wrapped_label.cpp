/*
 * Lays out and paints the label's text itself instead of through QLabel. fit() does the work. It
 * picks the largest pixel size, from the font's own down to the smallest set, at which the whole
 * text fits on one line. It then lays the text out at that size with extra zero-width break points
 * and caches the result by width, text and font. Painting, heightForWidth, shownFont and
 * shownLines all read that cache. The setters and font or style changes clear it by setting
 * m_fitWidth to -1, then ask for new geometry.
 */
#include "widgets/kit/wrapped_label.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {
/// Where lines may break besides spaces; it has no width and is never shown.
constexpr QChar kBreak(0x200B);
/// A long word breaks inside itself rather than make the label wider than this many characters.
constexpr int kLeastCharacters = 8;
/// More than a window can show: the rest of a longer text is left out, after an ellipsis.
constexpr qsizetype kMostCharacters = 4000;
} // namespace

WrappedLabel::WrappedLabel(const QString &text, QWidget *parent)
    : PlainLabel(text, parent)
{
    // Marks the label as one whose height follows its width.
    setWordWrap(true);
}

void WrappedLabel::setBreaksAfter(const QString &characters)
{
    m_breaksAfter = characters;
    m_fitWidth = -1;
    updateGeometry();
    update();
}

void WrappedLabel::setSmallestPixelSize(int pixelSize)
{
    m_smallest = pixelSize;
    m_fitWidth = -1;
    updateGeometry();
    update();
}

int WrappedLabel::basePixelSize() const
{
    ensurePolished();
    return QFontInfo(font()).pixelSize();
}

QFont WrappedLabel::fontOfPixelSize(int pixelSize) const
{
    QFont f = font();
    // The font is changed only for other sizes, so at the base size a font given in points stays
    // exactly as it was set.
    if (pixelSize != basePixelSize())
        f.setPixelSize(pixelSize);
    return f;
}

QString WrappedLabel::shownSource() const
{
    // A text over 4000 characters shows its first 4000 and an ellipsis, 4001 characters in all.
    return text().size() > kMostCharacters ? text().first(kMostCharacters) + QChar(0x2026) : text();
}

QString WrappedLabel::breakable() const
{
    const QString source = shownSource();
    if (m_breaksAfter.isEmpty())
        return source;
    QString out;
    out.reserve(source.size() + 16);
    for (const QChar c : source) {
        out += c;
        // Example: with breaks after "/" and ".", "a/b.c" gets a break character after "a/" and
        // after "b.", so the layout may wrap after either one.
        if (m_breaksAfter.contains(c))
            out += kBreak;
    }
    return out;
}

const WrappedLabel::Fit &WrappedLabel::fit(int width) const
{
    ensurePolished();
    width = std::max(width, 1);
    // The text is compared here because QLabel::setText is not virtual, so this class gets no
    // notice of a new text.
    if (width == m_fitWidth && m_fitText == text() && m_fitBase == font())
        return m_fit;
    const int base = basePixelSize();
    // With no smallest size, or one above the base, only the base size is tried.
    const int smallest = m_smallest > 0 ? std::min(m_smallest, base) : base;
    Fit result;
    for (int size = base; size >= smallest; --size) {
        result.font = fontOfPixelSize(size);
        // When no size fits, the loop ends with the smallest font in result.font.
        if (QFontMetricsF(result.font).horizontalAdvance(shownSource()) <= width)
            break;
    }
    const QString laid = breakable();
    QTextLayout layout(laid, result.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // The break characters are removed again, so the lines hold only the source text.
        result.lines.append(laid.mid(line.textStart(), line.textLength()).remove(kBreak));
    }
    layout.endLayout();
    result.height = int(std::ceil(std::max(y, QFontMetricsF(result.font).height())));
    m_fit = std::move(result);
    m_fitWidth = width;
    m_fitText = text();
    m_fitBase = font();
    return m_fit;
}

QFont WrappedLabel::shownFont() const
{
    return fit(contentsRect().width()).font;
}

QStringList WrappedLabel::shownLines() const
{
    return fit(contentsRect().width()).lines;
}

int WrappedLabel::heightForWidth(int width) const
{
    // The chrome is the frame and margins around the contents rect. The width asked for is turned
    // into a contents width, and the chrome's height is added back. Example: a widget 220 wide
    // with contents 200, asked for width 300, lays out in 280.
    const int chromeW = this->width() - contentsRect().width();
    const int chromeH = height() - contentsRect().height();
    return fit(width - chromeW).height + chromeH;
}

QSize WrappedLabel::sizeHint() const
{
    ensurePolished();
    const int chromeW = width() - contentsRect().width();
    const int natural = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(shownSource())));
    const int w = natural + chromeW;
    return {w, heightForWidth(w)};
}

QSize WrappedLabel::minimumSizeHint() const
{
    const int base = basePixelSize();
    const QFontMetricsF metrics(
        fontOfPixelSize(m_smallest > 0 ? std::min(m_smallest, base) : base));
    // The widest piece that needs no break inside itself, up to a few characters' width.
    qreal widest = 0;
    const QString laid = breakable();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= laid.size(); ++i) {
        if (i == laid.size() || laid.at(i).isSpace() || laid.at(i) == kBreak) {
            widest = std::max(widest, metrics.horizontalAdvance(laid.mid(start, i - start)));
            start = i + 1;
        }
    }
    // Example: a 30-character word would make the minimum 8 average character widths, so the label
    // can narrow and the word breaks inside itself.
    const qreal least = std::min(widest, kLeastCharacters * metrics.averageCharWidth());
    // As a wrapping label's: its height is asked for at the width it gets, one line at least.
    return {int(std::ceil(least)) + width() - contentsRect().width(),
            int(std::ceil(metrics.height())) + height() - contentsRect().height()};
}

void WrappedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawFrame(&p);
    const QRect area = contentsRect();
    const Fit &shown = fit(area.width());
    p.setFont(shown.font);
    p.setPen(
        palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    const QFontMetricsF metrics(shown.font);
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    qreal y = area.top();
    for (const QString &line : shown.lines) {
        qreal x = area.left();
        if (horizontal & (Qt::AlignRight | Qt::AlignHCenter)) {
            // Trimming keeps the trailing space of a wrapped line from shifting right-aligned or
            // centred text.
            const qreal spare = area.width() - metrics.horizontalAdvance(line.trimmed());
            x += horizontal & Qt::AlignRight ? spare : spare / 2;
        }
        p.drawText(QPointF(x, y + metrics.ascent()), line);
        y += metrics.height();
    }
}

void WrappedLabel::changeEvent(QEvent *event)
{
    PlainLabel::changeEvent(event);
    // Both events can change the font that the fit depends on, so the cache is cleared and new
    // size hints are requested.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_fitWidth = -1;
        updateGeometry();
    }
}

} // namespace quillmere
