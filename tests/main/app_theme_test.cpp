/*
 * Checks buildTheme, which turns an accent colour and a brightness into a theme. Surfaces and the
 * dark background are fixed base colours moved a few percent toward the accent, alpha included.
 * Primary, the light message bar background and the dark top bar icons take the accent unchanged.
 * Secondary, divider, error and the text styles depend only on brightness. A new accent must
 * change both the palette and the style sheet built from the theme.
 */
#include "app_theme.h"

#include <QTest>

using namespace quillmere;

class AppThemeTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives an accent and the three mixed colours it must yield.
    void buildTheme_accent_mixesSurfaces_data()
    {
        QTest::addColumn<QRgb>("accent");
        QTest::addColumn<QRgb>("lightSurface");
        QTest::addColumn<QRgb>("darkSurface");
        QTest::addColumn<QRgb>("darkBackground");
        // 2 % from white, 3 % from 0xFF191A2A, 2 % from 0xFF171829, rounded per channel.
        QTest::addRow("default accent")
            << QRgb(0xFF60A5FA) << QRgb(0xFFFCFDFF) << QRgb(0xFF1B1E30) << QRgb(0xFF181B2D);
        // Worked through: the default accent's light surface red is 255 × 0.98 + 0x60 × 0.02 =
        // 251.82, which rounds to 0xFC. Here green is 255 × 0.98 + 0 = 249.9, which rounds to
        // 0xFA, giving 0xFFFFFAFA.
        QTest::addRow("red accent")
            << QRgb(0xFFFF0000) << QRgb(0xFFFFFAFA) << QRgb(0xFF201929) << QRgb(0xFF1C1828);
        // Alpha is mixed like any channel: 255 × 0.98 + 0x80 × 0.02 = 252.46 gives 0xFC. The dark
        // surface's 3 % gives 255 × 0.97 + 128 × 0.03 = 251.19, so 0xFB.
        QTest::addRow("translucent accent mixes alpha too")
            << QRgb(0x8060A5FA) << QRgb(0xFCFCFDFF) << QRgb(0xFB1B1E30) << QRgb(0xFC181B2D);
    }
    void buildTheme_accent_mixesSurfaces()
    {
        QFETCH(QRgb, accent);
        QFETCH(QRgb, lightSurface);
        QFETCH(QRgb, darkSurface);
        QFETCH(QRgb, darkBackground);
        const auto light = buildTheme(QColor::fromRgba(accent), Brightness::light);
        const auto dark = buildTheme(QColor::fromRgba(accent), Brightness::dark);
        QCOMPARE(light.colorScheme.surface.rgba(), lightSurface);
        QCOMPARE(dark.colorScheme.surface.rgba(), darkSurface);
        QCOMPARE(dark.colorScheme.background.rgba(), darkBackground);
        // The light background stays pure white whatever the accent.
        QCOMPARE(light.colorScheme.background.rgba(), QRgb(0xFFFFFFFF));
        // Primary is the accent itself, alpha kept, with no mixing.
        QCOMPARE(light.colorScheme.primary.rgba(), accent);
        QCOMPARE(dark.colorScheme.primary.rgba(), accent);
        QCOMPARE(light.messageBarBackground.rgba(), accent);
        QCOMPARE(dark.topBarIcons.rgba(), accent);
    }

    // Both rows use the same accent, so these roles depend on brightness alone.
    void buildTheme_brightness_fixedRoles_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QRgb>("secondary");
        QTest::addColumn<QRgb>("onSurface");
        QTest::addColumn<QRgb>("onBackground");
        QTest::addColumn<QRgb>("divider");
        QTest::addColumn<QRgb>("topBar");
        QTest::addRow("light") << false << QRgb(0xFF0EA5E9) << QRgb(0xFF1E293B) << QRgb(0xFF0F172A)
                               << QRgb(0xFFE2E8F0) << QRgb(0xFFF8FAFC);
        QTest::addRow("dark") << true << QRgb(0xFF38BDF8) << QRgb(0xFFFFFFFF) << QRgb(0xFFFFFFFF)
                              << QRgb(0xFF2D2D2D) << QRgb(0xFF1E1E1E);
    }
    void buildTheme_brightness_fixedRoles()
    {
        QFETCH(bool, dark);
        QFETCH(QRgb, secondary);
        QFETCH(QRgb, onSurface);
        QFETCH(QRgb, onBackground);
        QFETCH(QRgb, divider);
        QFETCH(QRgb, topBar);
        const auto t =
            buildTheme(QColor::fromRgba(0xFF60A5FA), dark ? Brightness::dark : Brightness::light);
        QCOMPARE(t.isDark(), dark);
        QCOMPARE(t.colorScheme.secondary.rgba(), secondary);
        QCOMPARE(t.colorScheme.onSurface.rgba(), onSurface);
        QCOMPARE(t.colorScheme.onBackground.rgba(), onBackground);
        // Error and onPrimary are the same in both brightnesses.
        QCOMPARE(t.colorScheme.error.rgba(), QRgb(0xFFDC2626));
        QCOMPARE(t.colorScheme.onPrimary.rgba(), QRgb(0xFFFFFFFF));
        QCOMPARE(t.divider.rgba(), divider);
        QCOMPARE(t.topBarBackground.rgba(), topBar);
        QCOMPARE(t.cardRadius, 12.0);
        QCOMPARE(t.messageBarText.size, 14);
        QCOMPARE(t.messageBarText.weight, 500);
    }

    // All six text styles are white in the dark theme; none keeps a light-theme colour.
    void buildTheme_dark_everyTextWhite()
    {
        const auto t = buildTheme(QColor::fromRgba(0xFF60A5FA), Brightness::dark);
        for (const auto &s :
             {t.textTheme.titleLarge, t.textTheme.titleMedium, t.textTheme.titleSmall,
              t.textTheme.bodyLarge, t.textTheme.bodyMedium, t.textTheme.bodySmall})
            QCOMPARE(s.color.rgba(), QRgb(0xFFFFFFFF));
    }

    // Three light styles are checked whole, with size, weight and colour together.
    void buildTheme_light_textStyles()
    {
        const auto t = buildTheme(QColor::fromRgba(0xFF60A5FA), Brightness::light);
        QCOMPARE(t.textTheme.titleLarge, (TextStyle{24, 700, QColor::fromRgba(0xFF1E293B)}));
        QCOMPARE(t.textTheme.titleSmall, (TextStyle{16, 500, QColor::fromRgba(0xFF475569)}));
        QCOMPARE(t.textTheme.bodySmall, (TextStyle{12, 400, QColor::fromRgba(0xFF64748B)}));
    }

    void buildTheme_newAccent_changesPaletteAndStyleSheet()
    {
        const auto a = buildTheme(QColor::fromRgba(0xFF60A5FA), Brightness::light);
        const auto b = buildTheme(QColor::fromRgba(0xFFF97316), Brightness::light);
        // A different accent must reach both the palette and the style sheet, not only the colour
        // scheme.
        QVERIFY(a.palette() != b.palette());
        QVERIFY(a.styleSheet() != b.styleSheet());
        // The palette's Highlight carries the accent exactly.
        QCOMPARE(b.palette().color(QPalette::Highlight).rgba(), QRgb(0xFFF97316));
    }
};

QTEST_GUILESS_MAIN(AppThemeTest)
#include "app_theme_test.moc"
