/*
 * Paints one icon-font glyph as a label, sized to a square of its pixel size and redrawn only when
 * the glyph actually changes.
 */
#include "widgets/kit/glyph_label.h"

#include "widgets/kit/icon_font.h"

#include <QPainter>

namespace quillmere {

GlyphLabel::GlyphLabel(char16_t glyph, int pixelSize, QWidget *parent)
    : PlainLabel(parent)
    , m_glyph(glyph)
    , m_pixelSize(pixelSize)
{}

void GlyphLabel::setGlyph(char16_t glyph)
{
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

QSize GlyphLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // A 24 px glyph with 2 px margins on every side asks for 28 by 28.
    return QSize(m_pixelSize + m.left() + m.right(), m_pixelSize + m.top() + m.bottom());
}

QSize GlyphLabel::minimumSizeHint() const
{
    return sizeHint();
}

void GlyphLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A disabled label takes the disabled group's colour.
    drawIcon(p, QRectF(contentsRect()), m_glyph,
             palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()),
             m_pixelSize);
}

} // namespace quillmere
