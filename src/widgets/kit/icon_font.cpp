#include "widgets/kit/icon_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QPixmap>

namespace quillmere {

namespace {
const QString kFamily = QStringLiteral("Material Icons");
const QString kResource = QStringLiteral(":/fonts/MaterialIcons-Regular.ttf");

QString family()
{
    static const QString resolved = [] {
        // Compiled in, so the icons show where the font is not installed.
        const int id = QFontDatabase::addApplicationFont(kResource);
        if (id >= 0) {
            const auto families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                return families.first();
        }
        return kFamily;
    }();
    return resolved;
}
} // namespace

QStringList titleFontFamilies()
{
    return {QStringLiteral("SpaceGrotesk"), QStringLiteral("Space Grotesk"),
            QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")};
}

void warmFonts()
{
    (void)family();
    QFont title;
    title.setFamilies(titleFontFamilies());
    (void)QFontInfo(title).family();
    (void)QFontInfo(QFont()).family();
}

QFont iconFont(int pixelSize)
{
    QFont f(family());
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

void drawIcon(QPainter &painter, const QRectF &rect, char16_t glyph, const QColor &color,
              int pixelSize)
{
    painter.save();
    painter.setFont(iconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(glyph)));
    painter.restore();
}

QIcon glyphIcon(char16_t glyph, const QColor &color, int pixelSize)
{
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm(QSize(pixelSize, pixelSize) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::TextAntialiasing);
        drawIcon(p, QRectF(0, 0, pixelSize, pixelSize), glyph, color, pixelSize);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace quillmere
