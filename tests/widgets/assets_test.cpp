/*
 * Tests the assets built into the program's resources. Each brand SVG must exist and render a
 * partial mark at 48x48. The Material Icons font must load through iconRawFont and cover the
 * glyphs the program draws with drawIcon. glyphIcon must give pixmaps whose size, device pixel
 * ratio and colour follow the asked size and icon mode. paintedPixels and inkOf judge each
 * rendering: the first counts pixels that are not fully clear, and the second finds the most
 * opaque pixel's colour.
 */
#include "widgets/kit/icon_font.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

using namespace quillmere;

namespace {
// Any alpha above zero counts, so anti-aliased edge pixels are included.
int paintedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return count;
}

/// The colour of the most opaque pixel: the glyph's ink where it is solid.
QColor inkOf(const QImage &image)
{
    // The search starts from full transparency, and the strict > keeps the first pixel, in row
    // order, that has the highest alpha.
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > best.alpha())
                best = c;
        }
    }
    return best;
}
} // namespace

class AssetsTest : public QObject
{
    Q_OBJECT
private slots:
    void brandImage_compiledIn_rendersMark_data()
    {
        QTest::addColumn<QString>("path");
        // Each row is named after its file and points at that file under :/images/icons/.
        for (const char *name : {"openai.svg", "anthropic.svg", "gemini-color.svg", "grok.svg",
                                 "perplexity-color.svg"})
            QTest::addRow("%s", name) << QStringLiteral(":/images/icons/") + QLatin1String(name);
    }
    void brandImage_compiledIn_rendersMark()
    {
        QFETCH(QString, path);
        QVERIFY(QFile::exists(path));
        QSvgRenderer renderer(path);
        QVERIFY(renderer.isValid());
        QVERIFY(!renderer.defaultSize().isEmpty());
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        // The fill leaves every untouched pixel at alpha 0, so paintedPixels counts only what the
        // renderer drew.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        // A mark, not a blank or a full square: some pixels painted, some left clear.
        const int painted = paintedPixels(image);
        // Example: 48 * 48 = 2304, so more than 230 pixels must be painted, yet fewer than all
        // 2304.
        QVERIFY2(painted > 48 * 48 / 10, qPrintable(QString::number(painted)));
        QVERIFY2(painted < 48 * 48, qPrintable(QString::number(painted)));
    }

    void iconFont_fromResource_registersFamilyAndDrawsGlyphs()
    {
        const QRawFont font = iconRawFont(24);
        QVERIFY(font.isValid());
        // iconRawFont must report this family, whatever fonts are installed on the machine.
        QCOMPARE(font.familyName(), QStringLiteral("Material Icons"));
        // The program's own copy is a font of that family, so no installed font is needed.
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        QVERIFY(id >= 0);
        QCOMPARE(QFontDatabase::applicationFontFamilies(id),
                 QStringList{QStringLiteral("Material Icons")});
        // Each glyph must be present in the font and must paint at least one pixel when drawn at
        // size 24 in a 32x32 image.
        for (char16_t glyph : {icons::folder, icons::settings, icons::insertDriveFile}) {
            QVERIFY(font.supportsCharacter(QChar(glyph)));
            QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            drawIcon(painter, QRectF(0, 0, 32, 32), glyph, Qt::black, 24);
            painter.end();
            QVERIFY(paintedPixels(image) > 0);
        }
    }

    void glyphIcon_drawnWhenAsked_data()
    {
        // The icon is made for 18 pixels. An asked size above that comes back at 18, while a
        // smaller one is honoured. The device pixels are the logical size times the ratio, so 18
        // at 2.0 gives 36.
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("disabledColor");
        QTest::addColumn<QSize>("devicePixels");
        QTest::addColumn<QRgb>("ink");
        // qRgb sets full alpha, so both colours are non-zero; the QRgb(0) row marks the case where
        // only a change from the normal colour is checked.
        const QRgb normal = qRgb(0x20, 0x60, 0xC0);
        const QRgb disabled = qRgb(0xC0, 0x20, 0x20);
        QTest::addRow("normal") << QSize(18, 18) << 1.0 << int(QIcon::Normal) << true
                                << QSize(18, 18) << normal;
        QTest::addRow("twice the pixels")
            << QSize(18, 18) << 2.0 << int(QIcon::Normal) << true << QSize(36, 36) << normal;
        QTest::addRow("never drawn larger")
            << QSize(40, 40) << 1.0 << int(QIcon::Normal) << true << QSize(18, 18) << normal;
        QTest::addRow("smaller") << QSize(12, 12) << 1.0 << int(QIcon::Normal) << true
                                 << QSize(12, 12) << normal;
        QTest::addRow("active looks normal")
            << QSize(18, 18) << 1.0 << int(QIcon::Active) << true << QSize(18, 18) << normal;
        QTest::addRow("disabled colour")
            << QSize(18, 18) << 1.0 << int(QIcon::Disabled) << true << QSize(18, 18) << disabled;
        QTest::addRow("disabled by the style")
            << QSize(18, 18) << 1.0 << int(QIcon::Disabled) << false << QSize(18, 18) << QRgb(0);
    }
    void glyphIcon_drawnWhenAsked()
    {
        QFETCH(QSize, asked);
        QFETCH(qreal, ratio);
        QFETCH(int, mode);
        QFETCH(bool, disabledColor);
        QFETCH(QSize, devicePixels);
        QFETCH(QRgb, ink);
        const QColor normal = QColor::fromRgb(qRgb(0x20, 0x60, 0xC0));
        // The overload with a fourth colour sets the disabled ink; without it, the disabled look
        // is left to the style.
        const QIcon icon = disabledColor ? glyphIcon(icons::folder, normal, 18,
                                                     QColor::fromRgb(qRgb(0xC0, 0x20, 0x20)))
                                         : glyphIcon(icons::folder, normal, 18);
        const QPixmap pm = icon.pixmap(asked, ratio, QIcon::Mode(mode));
        QCOMPARE(pm.size(), devicePixels);
        QCOMPARE(pm.devicePixelRatio(), ratio);
        // Both images are converted to the same format, so the final QCOMPARE compares their
        // pixels directly.
        const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(paintedPixels(image) > 0);
        // The most opaque pixel is solid ink, where anti-aliasing does not blend the colour, so it
        // can be compared exactly.
        const QColor drawn = inkOf(image);
        if (ink)
            QCOMPARE(drawn.rgb(), ink);
        else // greyed: no longer the normal colour
            QVERIFY2(drawn.rgb() != normal.rgb(), qPrintable(drawn.name()));
        // Asked again, the same picture comes back.
        QCOMPARE(icon.pixmap(asked, ratio, QIcon::Mode(mode))
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32),
                 image);
    }
};

QTEST_MAIN(AssetsTest)
#include "assets_test.moc"
