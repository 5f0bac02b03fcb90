/*
 * Renders resource SVG brand marks into square pixmaps, optionally in one colour.
 */
#include "widgets/kit/brand_mark.h"

#include <QPainter>
#include <QSvgRenderer>

namespace quillmere {

QColor brandMarkInk(const AppTheme &theme)
{
    return theme.isDark() ? QColor(Qt::white) : QColor(Qt::black);
}

QPixmap brandMark(const QString &asset, int size, qreal ratio, std::optional<QColor> ink)
{
    QSvgRenderer renderer(QStringLiteral(":/") + asset);
    if (!renderer.isValid())
        return QPixmap();
    // Size 24 at ratio 2 gives a 48×48 backing pixmap that is painted in 24×24 logical units.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    renderer.render(&p, QRectF(0, 0, size, size));
    if (ink) {
        // SourceIn keeps the mark's alpha and replaces its colours, so every drawn pixel takes the
        // ink.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(0, 0, size, size), *ink);
    }
    return pixmap;
}

} // namespace quillmere
