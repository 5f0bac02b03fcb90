#include "widgets/kit/icon_font.h"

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
int paintedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return count;
}
} // namespace

class AssetsTest : public QObject
{
    Q_OBJECT
private slots:
    void brandImage_compiledIn_rendersMark_data()
    {
        QTest::addColumn<QString>("path");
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
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        // A mark, not a blank or a full square: some pixels painted, some left clear.
        const int painted = paintedPixels(image);
        QVERIFY2(painted > 48 * 48 / 10, qPrintable(QString::number(painted)));
        QVERIFY2(painted < 48 * 48, qPrintable(QString::number(painted)));
    }

    void iconFont_fromResource_registersFamilyAndDrawsGlyphs()
    {
        const QFont font = iconFont(24);
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Material Icons"));
        // The program's own copy is a font of that family, so no installed font is needed.
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        QVERIFY(id >= 0);
        QCOMPARE(QFontDatabase::applicationFontFamilies(id),
                 QStringList{QStringLiteral("Material Icons")});
        const QFontMetrics metrics(font);
        for (char16_t glyph : {icons::folder, icons::settings, icons::insertDriveFile}) {
            QVERIFY(metrics.inFont(QChar(glyph)));
            QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            drawIcon(painter, QRectF(0, 0, 32, 32), glyph, Qt::black, 24);
            painter.end();
            QVERIFY(paintedPixels(image) > 0);
        }
    }
};

QTEST_MAIN(AssetsTest)
#include "assets_test.moc"
