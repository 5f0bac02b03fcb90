/*
 * Tests how the theme mode and accent colour are loaded from and saved to the preference store.
 * Some tests call the ThemePreferences loaders directly. Others read or set themeProvider and
 * accentColorProvider through a state::Container. The tests seed a test::FakePlatform preference
 * map, or register their own store under "preferences" in platform::registry(), before building
 * containers. Cases cover parsing of stored text and integers, a round trip through a settings
 * file, overrides that bypass the store, publishing before writing, and a missing store on both
 * load and save.
 */
#include "platform/settings_preference_store.h"
#include "providers/theme_provider.h"
#include "support/await.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"

#include <QtTest>

using namespace quillmere;

namespace {
// Notes what the theme holders published at the moment each value reached the store.
class RecordingStore final : public platform::PreferenceStore
{
public:
    // Only setString and setInt call this. It is a plain std::function, so it must be assigned
    // before any string or integer write, or the call throws std::bad_function_call.
    std::function<void()> onWrite;
    // Every getter reports no value, so reads through this store never find a stored theme or
    // colour.
    std::optional<QString> getString(const QString &) const override { return std::nullopt; }
    std::optional<qint64> getInt(const QString &) const override { return std::nullopt; }
    std::optional<bool> getBool(const QString &) const override { return std::nullopt; }
    std::optional<double> getDouble(const QString &) const override { return std::nullopt; }
    void setString(const QString &, const QString &) override { onWrite(); }
    void setInt(const QString &, qint64) override { onWrite(); }
    // Bool and double writes, remove and clear are swallowed without calling onWrite.
    void setBool(const QString &, bool) override {}
    void setDouble(const QString &, double) override {}
    void remove(const QString &) override {}
    void clear() override {}
    QStringList keys() const override { return {}; }
};
} // namespace

// Qt Test runs each private slot as one test. A slot with a matching _data slot runs once per row
// that slot adds, and QFETCH reads that row's columns.
class ThemePreferencesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadThemeMode_storedText_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
        QTest::addColumn<ThemeMode>("expected");
        // A missing key gives the dark default.
        QTest::addRow("nothing") << QVariant() << ThemeMode::dark;
        QTest::addRow("light") << QVariant(QStringLiteral("ThemeMode.light")) << ThemeMode::light;
        QTest::addRow("system") << QVariant(QStringLiteral("ThemeMode.system"))
                                << ThemeMode::system;
        QTest::addRow("dark") << QVariant(QStringLiteral("ThemeMode.dark")) << ThemeMode::dark;
        // Matching is exact and case-sensitive. The rows from here on differ from a recognised
        // text by prefix or case, or are not text at all, and all fall back to dark.
        QTest::addRow("bare name") << QVariant(QStringLiteral("light")) << ThemeMode::dark;
        QTest::addRow("other case")
            << QVariant(QStringLiteral("ThemeMode.Light")) << ThemeMode::dark;
        QTest::addRow("upper case")
            << QVariant(QStringLiteral("THEMEMODE.LIGHT")) << ThemeMode::dark;
        QTest::addRow("other text") << QVariant(QStringLiteral("blue")) << ThemeMode::dark;
        QTest::addRow("not a text") << QVariant(qint64(1)) << ThemeMode::dark;
    }
    // The key is written only when the row's value is valid, so the "nothing" row leaves
    // theme_mode absent rather than holding a null variant.
    void loadThemeMode_storedText()
    {
        QFETCH(QVariant, stored);
        QFETCH(ThemeMode, expected);
        test::FakePlatform platform;
        if (stored.isValid())
            platform.preferences().m_values[QStringLiteral("theme_mode")] = stored;
        // test::await turns the loader's asynchronous result into a value that can be compared.
        QCOMPARE(test::await(ThemePreferences::loadThemeMode()), expected);
    }

    void loadAccentColor_storedInteger_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<quint32>("expected");
        // An absent value gives the default 0xFF60A5FA.
        QTest::addRow("nothing") << QVariant() << quint32(0xFF60A5FA);
        QTest::addRow("opaque") << QVariant(qint64(0xFF112233)) << quint32(0xFF112233);
        // The alpha byte is kept as stored, so a half-transparent colour loads unchanged.
        QTest::addRow("half alpha") << QVariant(qint64(0x8060A5FA)) << quint32(0x8060A5FA);
        // Only the low 32 bits count: 0x3FF112233 loses its leading 0x3 and loads as 0xFF112233.
        QTest::addRow("higher bits ignored")
            << QVariant(qint64(0x3FF112233)) << quint32(0xFF112233);
        // A text value is not read as an integer and falls back to the default.
        QTest::addRow("not an integer") << QVariant(QStringLiteral("red")) << quint32(0xFF60A5FA);
    }
    void loadAccentColor_storedInteger()
    {
        QFETCH(QVariant, stored);
        QFETCH(quint32, expected);
        test::FakePlatform platform;
        if (stored.isValid())
            platform.preferences().m_values[QStringLiteral("accent_color")] = stored;
        QCOMPARE(test::await(ThemePreferences::loadAccentColor()).rgba(), expected);
    }

    // Round trip through a real SettingsPreferenceStore on disk. Values saved by one container's
    // setters must be readable by a second store over the same file, and must seed a second
    // container's holders.
    void setters_valuesOnFile_loadedByNextStart()
    {
        test::FakePlatform platform;
        const QString file = platform.dir() + QStringLiteral("/prefs.ini");
        // Registering this store under "preferences" sends the setters' writes to the ini file in
        // the fake platform's directory.
        platform::registry().add<platform::PreferenceStore>(
            QStringLiteral("preferences"),
            std::make_shared<platform::SettingsPreferenceStore>(file));
        {
            // The container lives only in this block, so it is destroyed before the file is
            // reopened below.
            state::Container c;
            test::await(c.notifier(themeProvider).setTheme(ThemeMode::system));
            test::await(
                c.notifier(accentColorProvider).setAccentColor(QColor::fromRgba(0x8060A5FA)));
        }
        // Next start: a fresh store over the same file.
        auto reopened = std::make_shared<platform::SettingsPreferenceStore>(file);
        // The theme is persisted as the text "ThemeMode.system", and the colour as an integer that
        // includes its alpha byte, 0x8060A5FA.
        QCOMPARE(reopened->getString(QStringLiteral("theme_mode")),
                 std::optional<QString>(QStringLiteral("ThemeMode.system")));
        QCOMPARE(reopened->getInt(QStringLiteral("accent_color")),
                 std::optional<qint64>(0x8060A5FA));
        // Once the reopened store is registered, the next container's holders load the persisted
        // values instead of the defaults.
        platform::registry().add<platform::PreferenceStore>(QStringLiteral("preferences"),
                                                            reopened);
        state::Container next;
        QCOMPARE(next.read(themeProvider), ThemeMode::system);
        QCOMPARE(next.read(accentColorProvider).rgba(), 0x8060A5FAu);
    }

    // With nothing stored, the holders give the same defaults as the loaders: dark and 0xFF60A5FA.
    void holders_noStoredValues_defaults()
    {
        test::FakePlatform platform;
        state::Container c;
        QCOMPARE(c.read(themeProvider), ThemeMode::dark);
        QCOMPARE(c.read(accentColorProvider).rgba(), 0xFF60A5FAu);
    }

    void holders_initialValues_keptWithoutReadingStore()
    {
        test::FakePlatform platform;
        // The stored values differ from the overrides' initial values. The comparisons below
        // therefore show that notifiers built with an initial value keep it.
        platform.preferences().m_values[QStringLiteral("theme_mode")] =
            QStringLiteral("ThemeMode.dark");
        platform.preferences().m_values[QStringLiteral("accent_color")] = qint64(0xFF000000);
        // overrideWith swaps each provider's factory for one that builds its notifier with a fixed
        // initial value.
        state::Container c({themeProvider.overrideWith([](state::Ref &) {
                                return std::make_shared<ThemeModeNotifier>(ThemeMode::light);
                            }),
                            accentColorProvider.overrideWith([](state::Ref &) {
                                return std::make_shared<AccentColorNotifier>(
                                    QColor::fromRgba(0xFF123456));
                            })});
        QCOMPARE(c.read(themeProvider), ThemeMode::light);
        QCOMPARE(c.read(accentColorProvider).rgba(), 0xFF123456u);
    }

    // Checks that each setter publishes its new state before the store write. The onWrite hook
    // reads both holders at the moment of each write and records what it saw.
    void setters_publishBeforeStoreWrite()
    {
        test::FakePlatform platform;
        auto store = std::make_shared<RecordingStore>();
        platform::registry().add<platform::PreferenceStore>(QStringLiteral("preferences"), store);
        state::Container c;
        // Both holders are built before the hook and the listener are attached.
        c.read(themeProvider);
        c.read(accentColorProvider);
        QList<ThemeMode> themesSeen;
        QList<QRgb> coloursSeen;
        store->onWrite = [&] {
            themesSeen << c.read(themeProvider);
            coloursSeen << c.read(accentColorProvider).rgba();
        };
        QList<ThemeMode> published;
        // The listener gets the old and new values. Only the new one is kept, and the subscription
        // lasts as long as sub.
        auto sub = c.listen(themeProvider, [&](ThemeMode, ThemeMode next) { published << next; });
        test::await(c.notifier(themeProvider).setTheme(ThemeMode::light));
        test::await(c.notifier(accentColorProvider).setAccentColor(QColor::fromRgba(0xFF010203)));
        // Setting the accent colour must not publish on the theme holder, so exactly one theme
        // change is seen.
        QCOMPARE(published, QList<ThemeMode>{ThemeMode::light});
        // setTheme is awaited first, so its write produces the first snapshot, which must already
        // show light. The colour write comes last and must already show the new colour.
        QCOMPARE(themesSeen.first(), ThemeMode::light);
        QCOMPARE(coloursSeen.last(), QRgb(0xFF010203));
    }

    void setters_noStore_failToCallerButKeepNewState()
    {
        test::FakePlatform platform;
        state::Container c;
        c.read(themeProvider);
        c.read(accentColorProvider);
        // The registry is cleared after the holders are built. Loading has already succeeded, but
        // each setter now finds no store.
        platform::registry().clear();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 test::await(c.notifier(themeProvider).setTheme(ThemeMode::light)));
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            test::await(
                c.notifier(accentColorProvider).setAccentColor(QColor::fromRgba(0xFF000001))));
        // The await rethrew, yet each holder still publishes the value the setter was given.
        QCOMPARE(c.read(themeProvider), ThemeMode::light);
        QCOMPARE(c.read(accentColorProvider).rgba(), 0xFF000001u);
    }

    void holders_noStore_keepDefaultsAndSayWhy()
    {
        test::FakePlatform platform;
        // Clearing the registry before the container exists makes both loads fail.
        platform::registry().clear();
        // The capture is created before the container so that it records the load errors.
        test::ConsoleCapture console;
        state::Container c;
        QCOMPARE(c.read(themeProvider), ThemeMode::dark);
        QCOMPARE(c.read(accentColorProvider).rgba(), 0xFF60A5FAu);
        // Each holder logs exactly one error line starting with its own prefix, and keeps its
        // default.
        QCOMPARE(
            console.matching(QStringLiteral("[ThemeModeNotifier] Error loading the theme mode: "))
                .size(),
            1);
        QCOMPARE(
            console
                .matching(QStringLiteral("[AccentColorNotifier] Error loading the accent colour: "))
                .size(),
            1);
    }
};

// Runs the tests under a QCoreApplication, since no widgets are built here.
QTEST_GUILESS_MAIN(ThemePreferencesTest)
#include "theme_provider_test.moc"
