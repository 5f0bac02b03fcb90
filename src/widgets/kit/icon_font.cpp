#include "widgets/kit/icon_font.h"

#include "widgets/kit/painted_icon.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QThread>

namespace quillmere {

namespace {
const QString kResource = QStringLiteral(":/fonts/MaterialIcons-Regular.ttf");

QByteArray fontData()
{
    static const QByteArray data = [] {
        QFile file(kResource);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return data;
}
} // namespace

QStringList titleFontFamilies()
{
    return {QStringLiteral("SpaceGrotesk"), QStringLiteral("Space Grotesk"),
            QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")};
}

void warmFonts()
{
    (void)fontData();
    QFont title;
    title.setFamilies(titleFontFamilies());
    (void)QFontInfo(title).family();
    (void)QFontInfo(QFont()).family();
}

QRawFont iconRawFont(int pixelSize)
{
    // The compiled-in face itself, not a family looked up by name: an installed copy of the
    // family (a compressed web font, say) would win the look-up and cost the first frame its
    // decoding. A font engine belongs to its thread, so only the window's thread keeps faces;
    // they live as long as the process.
    if (!qApp || QThread::currentThread() != qApp->thread())
        return QRawFont(fontData(), pixelSize);
    static auto *faces = new QHash<int, QRawFont>;
    auto it = faces->find(pixelSize);
    if (it == faces->end())
        it = faces->insert(pixelSize, QRawFont(fontData(), pixelSize));
    return *it;
}

void drawIcon(QPainter &painter, const QRectF &rect, char16_t glyph, const QColor &color,
              int pixelSize)
{
    const QRawFont font = iconRawFont(pixelSize);
    const QChar ch(glyph);
    quint32 index = 0;
    int count = 1;
    if (!font.isValid() || !font.glyphIndexesForChars(&ch, 1, &index, &count) || index == 0)
        return;
    QPointF advance;
    font.advancesForGlyphIndexes(&index, &advance, 1);
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes({index});
    run.setPositions({QPointF(0, 0)});
    // Centred as a line of text would be: the advance across, ascent and descent down.
    const qreal x = rect.x() + (rect.width() - advance.x()) / 2;
    const qreal baseline =
        rect.y() + (rect.height() - font.ascent() - font.descent()) / 2 + font.ascent();
    painter.save();
    painter.setPen(color);
    painter.drawGlyphRun(QPointF(x, baseline), run);
    painter.restore();
}

QIcon glyphIcon(char16_t glyph, const QColor &color, int pixelSize,
                std::optional<QColor> disabledColor)
{
    const QSize natural(pixelSize, pixelSize);
    return paintedIcon(natural, [=](const QSize &size, qreal ratio, QIcon::Mode mode) {
        if (mode == QIcon::Disabled && !disabledColor)
            return QPixmap();
        QPixmap pm(size * ratio);
        pm.setDevicePixelRatio(ratio);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::TextAntialiasing);
        // A smaller size than asked for draws the glyph smaller, as a scaled picture would.
        const int px = size == natural ? pixelSize : std::max(1, size.width());
        drawIcon(p, QRectF(QPointF(0, 0), size), glyph,
                 mode == QIcon::Disabled ? *disabledColor : color, px);
        return pm;
    });
}

} // namespace quillmere
