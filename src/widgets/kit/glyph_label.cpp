#include "widgets/kit/glyph_label.h"

#include "widgets/kit/icon_font.h"

#include <QPainter>

namespace quillmere {

GlyphLabel::GlyphLabel(char16_t glyph, int pixelSize, QWidget *parent)
    : PlainLabel(QString(QChar(glyph)), parent)
    , m_pixelSize(pixelSize)
{
    setAlignment(Qt::AlignCenter);
}

QSize GlyphLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(m_pixelSize + m.left() + m.right(), m_pixelSize + m.top() + m.bottom());
}

QSize GlyphLabel::minimumSizeHint() const
{
    return sizeHint();
}

void GlyphLabel::paintEvent(QPaintEvent *)
{
    const QString shown = text();
    if (shown.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawIcon(p, QRectF(contentsRect()), shown.at(0).unicode(),
             palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()),
             m_pixelSize);
}

} // namespace quillmere
