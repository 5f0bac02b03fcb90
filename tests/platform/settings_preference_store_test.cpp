#include "platform/settings_preference_store.h"
#include "support/file_access.h"

#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace quillmere;
using namespace quillmere::platform;
using namespace Qt::Literals::StringLiterals;

namespace {
// Files may grow to `bytes` at most while it lives, like a disk with that much left: a write
// beyond it fails (EFBIG) instead of stopping the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
};

QByteArray contentsOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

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

    // A disk that fills up while the file is written: the save fails as a whole, the old file
    // stays as it was and the next save, with room again, works.
    void writes_diskFullDuringSave_oldFileKeptAndThrow_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<qint64>("roomBeyondOldFile"); // bytes a file may have beyond the old size
        QTest::addRow("set, no room") << u"set"_s << qint64(-40);
        QTest::addRow("set, room for part of the new file") << u"set"_s << qint64(8);
        QTest::addRow("remove, no room") << u"remove"_s << qint64(-200);
    }
    void writes_diskFullDuringSave_oldFileKeptAndThrow()
    {
        QFETCH(QString, operation);
        QFETCH(qint64, roomBeyondOldFile);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"preferences.ini"_s);
        SettingsPreferenceStore store(file);
        const QString project = u"/home/ann/projects/"_s + QString(300, u'p');
        store.setString(u"last_project_path"_s, project);
        store.setString(u"theme_mode"_s, u"ThemeMode.light"_s);
        store.setDouble(u"window_width"_s, 1280);
        const QByteArray before = contentsOf(file);
        QVERIFY(before.size() > 300);

        {
            FileSizeLimit limit(rlim_t(before.size() + roomBeyondOldFile));
            if (operation == u"set")
                QVERIFY_THROWS_EXCEPTION(
                    PreferenceWriteError,
                    store.setString(u"theme_mode"_s, u"ThemeMode.dark and something longer"_s));
            else
                QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, store.remove(u"theme_mode"_s));
        }
        QCOMPARE(contentsOf(file), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"preferences.ini"_s});
        QCOMPARE(SettingsPreferenceStore(file).getString(u"last_project_path"_s),
                 std::optional<QString>(project));

        store.setString(u"theme_mode"_s, u"ThemeMode.dark"_s);
        SettingsPreferenceStore reopened(file);
        QCOMPARE(reopened.getString(u"theme_mode"_s), std::optional<QString>(u"ThemeMode.dark"_s));
        QCOMPARE(reopened.getDouble(u"window_width"_s), std::optional<double>(1280));
    }

    // Two stores on one file, as two windows hold it: each save keeps what the other wrote.
    void writes_twoStoresOnOneFile_keepEachOthersKeys()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"preferences.ini"_s);
        SettingsPreferenceStore first(file);
        SettingsPreferenceStore second(file);
        first.setString(u"theme_mode"_s, u"ThemeMode.light"_s);
        second.setString(u"last_project_path"_s, u"/p"_s);
        first.setInt(u"accent_color"_s, 1);
        SettingsPreferenceStore reopened(file);
        QCOMPARE(reopened.getString(u"theme_mode"_s), std::optional<QString>(u"ThemeMode.light"_s));
        QCOMPARE(reopened.getString(u"last_project_path"_s), std::optional<QString>(u"/p"_s));
        QCOMPARE(reopened.getInt(u"accent_color"_s), std::optional<qint64>(1));
    }

    // A lock file no live process holds (empty after a killed save, or naming another host) is
    // taken over: the save is written at once instead of failing after seconds.
    void save_abandonedLockFile_writtenAtOnce_data()
    {
        QTest::addColumn<QByteArray>("lockContents");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("another host") << QByteArray("4242\nQuillmere\nelsewhere.example\n");
    }
    void save_abandonedLockFile_writtenAtOnce()
    {
        QFETCH(QByteArray, lockContents);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"preferences.ini"_s);
        QVERIFY(test::leaveOldFile(file + u".lock"_s, lockContents));
        SettingsPreferenceStore store(file);
        store.setString(u"theme_mode"_s, u"ThemeMode.light"_s);
        QVERIFY(!store.pending());
        QCOMPARE(SettingsPreferenceStore(file).getString(u"theme_mode"_s),
                 std::optional<QString>(u"ThemeMode.light"_s));
    }

    // Another process holds the lock: the save returns at once, the value is seen at once and
    // reaches the file once the lock is free.
    void save_lockHeldByLiveProcess_returnsAtOnceWrittenLater()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"preferences.ini"_s);
        SettingsPreferenceStore store(file);
        store.setString(u"theme_mode"_s, u"ThemeMode.dark"_s);
        QLockFile other(file + u".lock"_s);
        QVERIFY(other.tryLock(0));

        store.setString(u"theme_mode"_s, u"ThemeMode.light"_s);
        store.setInt(u"accent_color"_s, 7);
        QVERIFY(store.pending());
        QCOMPARE(store.getString(u"theme_mode"_s), std::optional<QString>(u"ThemeMode.light"_s));
        QVERIFY(!contentsOf(file).contains("ThemeMode.light"));

        other.unlock();
        QTRY_VERIFY(!store.pending());
        SettingsPreferenceStore reopened(file);
        QCOMPARE(reopened.getString(u"theme_mode"_s), std::optional<QString>(u"ThemeMode.light"_s));
        QCOMPARE(reopened.getInt(u"accent_color"_s), std::optional<qint64>(7));
    }

    // Changes made many times a second are written once after the burst; what waits is on disk
    // when the store goes away, as at exit.
    void writeSoon_burst_writtenOnceLastValueKept()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"preferences.ini"_s);
        {
            SettingsPreferenceStore store(file);
            for (int i = 1; i <= 100; ++i)
                store.writeSoon([&] { store.setDouble(u"window_width"_s, 800 + i); });
            QCOMPARE(store.getDouble(u"window_width"_s), std::optional<double>(900));
            QCOMPARE(store.fileWrites(), 0);
            QTRY_VERIFY(!store.pending());
            QCOMPARE(store.fileWrites(), 1);
            for (int i = 1; i <= 100; ++i)
                store.writeSoon([&] { store.setDouble(u"window_width"_s, 1000 + i); });
        }
        QCOMPARE(SettingsPreferenceStore(file).getDouble(u"window_width"_s),
                 std::optional<double>(1100));
    }

    // A save that was killed leaves its copies and their locks; the next save removes them and
    // nothing else.
    void save_leftoversOfKilledSave_removed()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"preferences.ini"_s);
        SettingsPreferenceStore(file).setString(u"k"_s, u"v"_s);
        const QStringList leftovers{
            u"preferences.ini.saving-1f2e"_s, u"preferences.ini.saving-1f2e.lock"_s,
            u"preferences.ini.saving-1f2e.aBcDeF"_s, u"preferences.ini.checked-77aa"_s,
            u"preferences.ini.reading-9c0d"_s};
        const QStringList kept{u"preferences.ini"_s, u"preferences.ini.damaged"_s,
                               u"other.ini.saving-1f2e"_s};
        for (const QString &name : leftovers + kept.mid(1))
            QVERIFY(test::leaveOldFile(dir.filePath(name), "x=1\n"));
        QVERIFY(test::leaveOldFile(dir.filePath(u"preferences.ini.lock"_s), QByteArray()));

        SettingsPreferenceStore store(file);
        store.setString(u"k"_s, u"w"_s);
        QStringList expected = kept;
        QStringList found = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        expected.sort();
        found.sort();
        QCOMPARE(found, expected);
        QCOMPARE(SettingsPreferenceStore(file).getString(u"k"_s), std::optional<QString>(u"w"_s));
    }

    // A preferences file linked into the user's dotfiles stays a link; the target is written.
    void save_symlinkedFile_writesTargetKeepsLink()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(u"dotfiles"_s)));
        QVERIFY(QDir().mkpath(dir.filePath(u"config"_s)));
        const QString target = dir.filePath(u"dotfiles/quillmere.ini"_s);
        const QString link = dir.filePath(u"config/preferences.ini"_s);
        SettingsPreferenceStore(target).setString(u"theme_mode"_s, u"ThemeMode.dark"_s);
        QVERIFY(QFile::link(u"../dotfiles/quillmere.ini"_s, link));

        SettingsPreferenceStore store(link);
        QCOMPARE(store.getString(u"theme_mode"_s), std::optional<QString>(u"ThemeMode.dark"_s));
        store.setString(u"theme_mode"_s, u"ThemeMode.light"_s);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(SettingsPreferenceStore(target).getString(u"theme_mode"_s),
                 std::optional<QString>(u"ThemeMode.light"_s));
        QCOMPARE(QDir(dir.filePath(u"config"_s)).entryList(QDir::Files | QDir::System),
                 QStringList{u"preferences.ini"_s});
    }
};

QTEST_GUILESS_MAIN(SettingsPreferenceStoreTest)
#include "settings_preference_store_test.moc"
