/*
 * Checks that setVariant, called on a widget already polished under the application's theme style
 * sheet, sets the "variant" property and gives the widget the foreground colour the theme assigns
 * to that variant. The data function builds a light and a dark theme from one seed colour. For
 * each variant it records whether a push button or a label is tested and which theme colour is
 * expected. The test function installs the matching sheet application-wide. cleanup clears the
 * sheet so that no row's sheet is still set when the next row runs.
 */
#include "app_theme.h"
#include "widgets/kit/style_kit.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace quillmere;

namespace {
// Seed colour for every theme built here, given as ARGB with full alpha.
const QColor kOrange = QColor::fromRgba(0xFFF97316);
} // namespace

class StyleKitTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each data row, so the next row polishes against only its own sheet.
    void cleanup() { qApp->setStyleSheet(QString()); }

    void setVariant_afterPolish_takesTheVariantsColourFromTheTheme_data()
    {
        QTest::addColumn<bool>("button");
        QTest::addColumn<Variant>("variant");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QRgb>("expected");
        // Each variant gets one row per brightness, such as "light filled" and "dark filled": 20
        // variants, 40 rows.
        for (const bool dark : {false, true}) {
            // Expected colours come from the same buildTheme call the test function makes, so rows
            // track theme changes instead of hard-coded values.
            const AppTheme t = buildTheme(kOrange, dark ? Brightness::dark : Brightness::light);
            const auto &c = t.colorScheme;
            const char *mode = dark ? "dark" : "light";
            QTest::addRow("%s filled", mode)
                << true << Variant::filled << dark << c.onPrimary.rgba();
            QTest::addRow("%s outlined", mode)
                << true << Variant::outlined << dark << c.primary.rgba();
            QTest::addRow("%s text", mode) << true << Variant::text << dark << c.primary.rgba();
            // errorText is tested on both a button and a label, since the two widget kinds may be
            // styled by different rules.
            QTest::addRow("%s error text button", mode)
                << true << Variant::errorText << dark << c.error.rgba();
            QTest::addRow("%s pill", mode) << true << Variant::pill << dark << c.primary.rgba();
            QTest::addRow("%s chip", mode) << true << Variant::chip << dark << c.onSurface.rgba();
            QTest::addRow("%s title", mode)
                << false << Variant::title << dark << c.onSurface.rgba();
            QTest::addRow("%s body", mode) << false << Variant::body << dark << c.onSurface.rgba();
            // Faded variants expect the exact blended colour, for example onSurface at 0.7 alpha
            // for muted.
            QTest::addRow("%s muted", mode)
                << false << Variant::muted << dark << withOpacity(c.onSurface, 0.7).rgba();
            QTest::addRow("%s accent", mode)
                << false << Variant::accent << dark << c.primary.rgba();
            QTest::addRow("%s error text label", mode)
                << false << Variant::errorText << dark << c.error.rgba();
            QTest::addRow("%s message bar text", mode)
                << false << Variant::messageBarText << dark << t.messageBarText.color.rgba();
            // The model selection screen, the prompt library and the prompt editor.
            QTest::addRow("%s top bar title", mode)
                << false << Variant::topBarTitle << dark << t.topBarTitle.color.rgba();
            QTest::addRow("%s sidebar title", mode)
                << false << Variant::sidebarTitle << dark << c.primary.rgba();
            QTest::addRow("%s editor title", mode)
                << false << Variant::headingAccent << dark << c.primary.rgba();
            QTest::addRow("%s form label", mode)
                << false << Variant::formLabel << dark << withOpacity(c.onSurface, 0.8).rgba();
            QTest::addRow("%s entry name", mode)
                << false << Variant::entryName << dark << withOpacity(c.onSurface, 0.9).rgba();
            QTest::addRow("%s empty-list note", mode)
                << false << Variant::smallNote << dark << withOpacity(c.onSurface, 0.6).rgba();
            QTest::addRow("%s Create Prompt", mode)
                << true << Variant::sidebarAction << dark << c.primary.rgba();
            QTest::addRow("%s editor Delete", mode)
                << true << Variant::compactOutlinedError << dark << c.error.rgba();
        }
    }
    void setVariant_afterPolish_takesTheVariantsColourFromTheTheme()
    {
        QFETCH(bool, button);
        QFETCH(Variant, variant);
        QFETCH(bool, dark);
        QFETCH(QRgb, expected);
        qApp->setStyleSheet(
            buildTheme(kOrange, dark ? Brightness::dark : Brightness::light).styleSheet());
        // A base-class pointer lets one variable hold either the button or the label.
        std::unique_ptr<QWidget> w;
        if (button)
            w = std::make_unique<QPushButton>(QStringLiteral("Go"));
        else
            w = std::make_unique<QLabel>(QStringLiteral("Text"));
        // Polishing first means setVariant must repolish; a variant set before polishing would not
        // exercise that path.
        w->ensurePolished(); // styled before the variant is chosen, as a built screen is
        setVariant(w.get(), variant);
        // The property string is what the style sheet's selectors match on.
        QCOMPARE(w->property("variant").toString(), variantName(variant));
        // foregroundRole is ButtonText for a QPushButton and WindowText for a QLabel, so each
        // widget is checked on its own text colour; rgba includes alpha, so opacity must match
        // too.
        QCOMPARE(w->palette().color(w->foregroundRole()).rgba(), expected);
    }
};

QTEST_MAIN(StyleKitTest)
#include "style_kit_test.moc"
