/*
 * Supplies QIcon with an engine that draws each icon only when asked. A request is fitted inside
 * the natural size, and the caller's painter draws it once. The result is cached by logical width,
 * height, device pixel ratio and mode. pixmap() and paint() both go through scaledPixmap(), so
 * every route shares that cache. If the painter returns a null pixmap for a mode other than
 * Normal, the Normal drawing is used instead, and for Disabled the style greys it.
 */
#include "widgets/kit/painted_icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <map>
#include <tuple>

namespace quillmere {

namespace {

class PaintedIconEngine final : public QIconEngine
{
public:
    PaintedIconEngine(const QSize &natural, IconPainter painter)
        : m_natural(natural)
        , m_painter(std::move(painter))
    {}

    // Reports the fitted size, so callers never learn of a size larger than the natural one.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return fit(size); }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Asked in device pixels without the ratio: the application's is the one meant.
        const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
        return scaledPixmap(size, mode, state, ratio);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // A scale of zero or below is taken as 1, which keeps the division below finite.
        const qreal ratio = scale > 0 ? scale : 1.0;
        // The request comes in device pixels and is turned into logical pixels. For example, 48x48
        // at ratio 2 becomes 24x24, and a 16x16 natural icon fits inside it, so a 16x16 logical
        // pixmap is drawn at ratio 2.
        return drawn(fit((QSizeF(size) / ratio).toSize()), ratio, mode);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pm = scaledPixmap(rect.size() * ratio, mode, state, ratio);
        // The pixmap's logical size is centred in the rect. A 24x24 rect holding a 16x16 pixmap
        // draws it at an offset of 4,4.
        const QSize shown = (QSizeF(pm.size()) / pm.devicePixelRatio()).toSize();
        painter->drawPixmap(QRect(rect.topLeft()
                                      + QPoint((rect.width() - shown.width()) / 2,
                                               (rect.height() - shown.height()) / 2),
                                  shown),
                            pm);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {m_natural}; }
    QString key() const override { return QStringLiteral("PaintedIconEngine"); }
    // The copy shares a copy of the painter but starts with an empty cache.
    QIconEngine *clone() const override { return new PaintedIconEngine(m_natural, m_painter); }

private:
    QSize fit(const QSize &size) const
    {
        if (!size.isValid() || size.isEmpty())
            return m_natural;
        if (m_natural.width() <= size.width() && m_natural.height() <= size.height())
            return m_natural;
        // Only shrinks, keeping the aspect ratio: a natural size of 32x16 asked for within 20x20
        // gives 20x10.
        return m_natural.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap drawn(const QSize &size, qreal ratio, QIcon::Mode mode)
    {
        // The ratio is part of the key as an exact qreal, so ratios that differ only slightly are
        // drawn and kept separately.
        const auto key = std::make_tuple(size.width(), size.height(), ratio, int(mode));
        if (const auto it = m_cache.find(key); it != m_cache.end())
            return it->second;
        QPixmap pm = m_painter(size, ratio, mode);
        // The recursive call caches the Normal drawing under its own key. The fallback is then
        // stored under the requested mode's key too, so the painter is not asked again for either.
        if (pm.isNull() && mode != QIcon::Normal) {
            pm = drawn(size, ratio, QIcon::Normal);
            if (mode == QIcon::Disabled && !pm.isNull()) {
                QStyleOption option;
                option.palette = QApplication::palette();
                pm = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pm, &option);
            }
        }
        m_cache.emplace(key, pm);
        return pm;
    }

    QSize m_natural;
    IconPainter m_painter;
    // Entries are never removed; a null pixmap is kept like any other.
    std::map<std::tuple<int, int, qreal, int>, QPixmap> m_cache;
};

} // namespace

QIcon paintedIcon(const QSize &naturalSize, IconPainter painter)
{
    return QIcon(new PaintedIconEngine(naturalSize, std::move(painter)));
}

} // namespace quillmere
