#include "platform/settings_preference_store.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quillmere::platform;
using namespace Qt::Literals::StringLiterals;

class SettingsPreferenceStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void values_keepTheirTypeAcrossReopen()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"preferences.ini"_s);
        {
            SettingsPreferenceStore store(file);
            store.setString(u"theme_mode"_s, u"ThemeMode.dark"_s);
            store.setInt(u"accent_color"_s, 0xFF60A5FA);
            store.setBool(u"window_maximized"_s, true);
            store.setDouble(u"window_width"_s, 1280.5);
        }
        SettingsPreferenceStore store(file);
        QCOMPARE(store.getString(u"theme_mode"_s), std::optional<QString>(u"ThemeMode.dark"_s));
        QCOMPARE(store.getInt(u"accent_color"_s), std::optional<qint64>(0xFF60A5FA));
        QCOMPARE(store.getBool(u"window_maximized"_s), std::optional<bool>(true));
        QCOMPARE(store.getDouble(u"window_width"_s), std::optional<double>(1280.5));
        // A value of another type reads as nothing.
        QCOMPARE(store.getInt(u"theme_mode"_s), std::nullopt);
        QCOMPARE(store.getString(u"accent_color"_s), std::nullopt);

        store.remove(u"theme_mode"_s);
        QCOMPARE(store.getString(u"theme_mode"_s), std::nullopt);
        store.clear();
        QVERIFY(store.keys().isEmpty());
    }

    void writes_damagedFile_copyKeptAndWriteSucceeds()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"preferences.ini"_s);
        const QByteArray damaged = "[theme_mode]\ntype=string\nvalue=ThemeMode.light\n"
                                   "[broken\n"
                                   "[window_width]\ntype=double\nvalue=1000\n";
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(damaged);
        }
        SettingsPreferenceStore store(file);
        QCOMPARE(store.getString(u"theme_mode"_s), std::optional<QString>(u"ThemeMode.light"_s));

        store.setBool(u"window_maximized"_s, true); // must not throw
        store.setString(u"theme_mode"_s, u"ThemeMode.dark"_s);

        QFile copy(file + u".damaged"_s);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), damaged);
        QVERIFY(!QFile::exists(file + u".damaged-2"_s)); // one copy, before the first rewrite
        SettingsPreferenceStore reopened(file);
        QCOMPARE(reopened.getBool(u"window_maximized"_s), std::optional<bool>(true));
        QCOMPARE(reopened.getString(u"theme_mode"_s), std::optional<QString>(u"ThemeMode.dark"_s));
    }

    // Root ignores permission bits, so the file's folder is swapped for a regular file: then no
    // one can write it.
    void writes_unwritableFile_throw_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addRow("set") << u"set"_s;
        QTest::addRow("remove") << u"remove"_s;
        QTest::addRow("clear") << u"clear"_s;
    }
    void writes_unwritableFile_throw()
    {
        QFETCH(QString, operation);
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"config"_s);
        QVERIFY(QDir().mkpath(folder));
        SettingsPreferenceStore store(folder + u"/preferences.ini"_s);
        store.setString(u"k"_s, u"v"_s);
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        if (operation == u"set")
            QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, store.setString(u"k"_s, u"w"_s));
        else if (operation == u"remove")
            QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, store.remove(u"k"_s));
        else
            QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, store.clear());

        // Once the folder is back, writing works again.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        store.setString(u"k"_s, u"again"_s);
        QCOMPARE(SettingsPreferenceStore(folder + u"/preferences.ini"_s).getString(u"k"_s),
                 std::optional<QString>(u"again"_s));
    }
};

QTEST_GUILESS_MAIN(SettingsPreferenceStoreTest)
#include "settings_preference_store_test.moc"
