/*
 * Exercises ProjectDirectoryPreferences and the project-directory and file-tree providers against
 * a fake platform whose preference store and finder resolver are rebuilt for every test. init
 * creates a fresh FakePlatform and registers a new FakeFinderResolver under "finder_resolver"
 * before each test, and cleanup drops both, so stored keys and recorded finder paths do not carry
 * from one test to the next. Saving is judged by the stored keys, the paths handed to the resolver
 * and the captured console lines. Loading is judged against real temporary folders that each data
 * row sets up. Container tests check the order in which the restored folder and its scanned tree
 * appear.
 */
#include "providers/file_system_provider.h"
#include "support/console_capture.h"
#include "support/fake_finder_resolver.h"
#include "support/fake_platform.h"
#include "support/file_access.h"
#include "support/tree_fixture.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillmere;

namespace {
// The tests read and write these keys directly in the fake store, so they have to match the keys
// ProjectDirectoryPreferences uses, or the assertions on prefs() would see nothing.
const QString pathKey = QStringLiteral("last_project_path");
const QString bookmarkKey = QStringLiteral("last_project_bookmark");

// Builds a QString from UTF-8 so data rows can be written as plain literals.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

class ProjectDirectoryTest : public QObject
{
    Q_OBJECT
private:
    // Set once in initTestCase; when false, the row that relies on mode 0 blocking access is
    // skipped.
    bool m_permissionsEnforced = false;
    // Replaced in init for every test; prefs() reaches its preference store.
    std::unique_ptr<test::FakePlatform> m_platform;
    // Shared with the platform registry; tests set its outcome and read the paths it was handed.
    std::shared_ptr<test::FakeFinderResolver> m_finder;

    test::FakePreferenceStore &prefs() { return m_platform->preferences(); }

private Q_SLOTS:
    // Queried once for the whole run, because enforcement depends on the environment rather than
    // on any single test.
    void initTestCase() { m_permissionsEnforced = test::enforceFilePermissions(); }
    void init()
    {
        m_platform = std::make_unique<test::FakePlatform>();
        m_finder = std::make_shared<test::FakeFinderResolver>();
        // A new resolver is registered per test, so the code under test sees this test's outcome
        // and records only this test's paths.
        platform::registry().add<platform::FinderResolver>(QStringLiteral("finder_resolver"),
                                                           m_finder);
    }
    void cleanup()
    {
        m_finder.reset();
        m_platform.reset();
    }

    // The rows show that only the exact, case-sensitive prefix "/Volumes/Macintosh HD/Users/" is
    // rewritten to "/Users/", and that a trailing slash is added when nothing follows the user
    // folder: "/Volumes/Macintosh HD/Users/ann" becomes "/Users/ann/". Other volumes, other letter
    // case, already normal paths and the empty string pass through unchanged.
    void normalizeMacOSPath_path_rewrittenOnlyForExactPrefix_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::addRow("volumes users path")
            << s("/Volumes/Macintosh HD/Users/ann/dev/app") << s("/Users/ann/dev/app");
        QTest::addRow("user folder alone gains a trailing slash")
            << s("/Volumes/Macintosh HD/Users/ann") << s("/Users/ann/");
        QTest::addRow("trailing slash kept")
            << s("/Volumes/Macintosh HD/Users/ann/app/") << s("/Users/ann/app/");
        // With nothing after the prefix the user-folder part is empty, so adding the trailing
        // slash gives the double slash.
        QTest::addRow("prefix only") << s("/Volumes/Macintosh HD/Users/") << s("/Users//");
        QTest::addRow("prefix in other letter case unchanged")
            << s("/volumes/Macintosh HD/Users/ann/app") << s("/volumes/Macintosh HD/Users/ann/app");
        QTest::addRow("other volume unchanged")
            << s("/Volumes/Data/Users/ann") << s("/Volumes/Data/Users/ann");
        QTest::addRow("plain path unchanged") << s("/Users/ann/app") << s("/Users/ann/app");
        QTest::addRow("quotes and backslashes kept")
            << s("/Volumes/Macintosh HD/Users/ann/a\"b\\c") << s("/Users/ann/a\"b\\c");
        QTest::addRow("empty") << QString() << QString();
    }
    void normalizeMacOSPath_path_rewrittenOnlyForExactPrefix()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(ProjectDirectoryPreferences::normalizeMacOSPath(path), expected);
    }

    // An empty path removes both keys instead of storing an empty value, logs exactly one line,
    // and never reaches the finder resolver.
    void saveProjectPath_empty_forgetsBothKeys()
    {
        prefs().setString(pathKey, s("/x"));
        prefs().setString(bookmarkKey, s("b"));
        test::ConsoleCapture console;
        QCoro::waitFor(ProjectDirectoryPreferences::saveProjectPath(QString()));
        QVERIFY(prefs().keys().isEmpty());
        QCOMPARE(console.lines(), QStringList{s("Cleared saved project path")});
        QVERIFY(m_finder->paths.isEmpty());
    }

    // The path is normalised before it is stored and before it reaches the resolver. The console
    // always shows the save line first, then one line that depends on the resolver: a verification
    // line on exit code 0, nothing on a nonzero exit, and an error carrying the runner's message
    // when it cannot start.
    void saveProjectPath_finderOutcome_reportedOnConsole_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("lastLine");
        QTest::addRow("resolved") << true << 0
                                  << s("Verified macOS directory access: /Users/ann/app");
        QTest::addRow("refused") << true << 1 << QString();
        QTest::addRow("runner cannot start")
            << false << -1 << s("Error creating macOS directory bookmark: no such program");
    }
    void saveProjectPath_finderOutcome_reportedOnConsole()
    {
        QFETCH(bool, started);
        QFETCH(int, exitCode);
        QFETCH(QString, lastLine);
        // The fields are started, exit code and error text; only the row where the runner cannot
        // start shows the text.
        m_finder->outcome = {started, exitCode, s("no such program")};
        test::ConsoleCapture console;
        QCoro::waitFor(
            ProjectDirectoryPreferences::saveProjectPath(s("/Volumes/Macintosh HD/Users/ann/app")));

        QCOMPARE(prefs().getString(pathKey), std::optional<QString>(s("/Users/ann/app")));
        QCOMPARE(m_finder->paths, QStringList{s("/Users/ann/app")});
        QStringList expected{s("Saved project path: /Users/ann/app (original: /Volumes/Macintosh "
                               "HD/Users/ann/app)")};
        // The "refused" row adds no second line.
        if (!lastLine.isEmpty())
            expected << lastLine;
        QCOMPARE(console.lines(), expected);
    }

    // Quotes, backslashes and apostrophes must reach both the store and the resolver byte for
    // byte.
    void saveProjectPath_quotesAndBackslashes_storedAndHandedOnUnchanged()
    {
        const QString path = s("/tmp/a \"b\" \\c'd");
        QCoro::waitFor(ProjectDirectoryPreferences::saveProjectPath(path));
        QCOMPARE(prefs().getString(pathKey), std::optional<QString>(path));
        QCOMPARE(m_finder->paths, QStringList{path});
    }

    // The saved folder is described by `setup`: "missing", "unreadable", "empty", "files".
    void loadProjectPath_savedFolder_restoredOrForgotten_data()
    {
        // A missing folder, or a plain file in its place, forgets both keys; an unreadable folder
        // keeps them. Every row logs exactly one line, and that line starts with the row's prefix
        // followed by the folder path.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("keysKept");
        QTest::addColumn<QString>("linePrefix");
        QTest::addRow("gone folder forgets both keys")
            << s("missing") << false << false << s("Directory no longer exists: ");
        QTest::addRow("unreadable folder keeps the keys")
            << s("unreadable") << false << true << s("Cannot access directory: ");
        QTest::addRow("empty folder restores")
            << s("empty") << true << true << s("Loaded project path: ");
        QTest::addRow("folder with files restores")
            << s("files") << true << true << s("Loaded project path: ");
        QTest::addRow("a file in the folder's place is forgotten")
            << s("file") << false << false << s("Directory no longer exists: ");
    }
    void loadProjectPath_savedFolder_restoredOrForgotten()
    {
        QFETCH(QString, setup);
        QFETCH(bool, restored);
        QFETCH(bool, keysKept);
        QFETCH(QString, linePrefix);
        // Mode 0 blocks access only where permissions are enforced; elsewhere this row would
        // restore the folder and fail.
        if (setup == u"unreadable" && !m_permissionsEnforced)
            QSKIP("folder permissions are not enforced here");

        QTemporaryDir dir;
        const QString folder = dir.path() + u"/project";
        // The "file" row creates a plain file named project, so the saved path exists but is not a
        // folder.
        if (setup == u"file")
            test::makeTree(dir.path(), test::list({"project"}));
        else if (setup != u"missing")
            QDir().mkpath(folder);
        if (setup == u"files")
            test::makeTree(folder, test::list({"a.txt"}));
        // Mode 0 removes every permission bit from the folder.
        if (setup == u"unreadable")
            test::setMode(folder, 0);
        prefs().setString(pathKey, folder);
        // A bookmark is stored too, so each row can check that both keys are forgotten or kept
        // together.
        prefs().setString(bookmarkKey, s("bookmark"));

        test::ConsoleCapture console;
        const auto loaded = QCoro::waitFor(ProjectDirectoryPreferences::loadProjectPath());
        // Owner permissions are restored straight after loading so that QTemporaryDir can delete
        // the folder.
        test::setMode(folder, 0700);

        QCOMPARE(loaded.has_value(), restored);
        if (restored)
            QCOMPARE(*loaded, folder);
        // Two keys stay when kept and none when forgotten; neither case may leave just one key.
        QCOMPARE(prefs().keys().size(), keysKept ? 2 : 0);
        QCOMPARE(console.lines().size(), 1);
        QVERIFY2(console.lines().first().startsWith(linePrefix + folder),
                 qPrintable(console.lines().first()));
    }

    // An absent key and a stored empty string both count as no saved path, and neither prints
    // anything.
    void loadProjectPath_noSavedPath_none_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addRow("absent") << false;
        QTest::addRow("empty string") << true;
    }
    void loadProjectPath_noSavedPath_none()
    {
        QFETCH(bool, present);
        if (present)
            prefs().setString(pathKey, QString());
        test::ConsoleCapture console;
        QCOMPARE(QCoro::waitFor(ProjectDirectoryPreferences::loadProjectPath()), std::nullopt);
        QVERIFY(console.lines().isEmpty());
    }

    // The saved /Volumes path is normalised before the existence check, so a missing /Users form
    // forgets both keys. The final check confirms the /Users folder really is absent, which the
    // test depends on.
    void loadProjectPath_volumesPathWithoutUsersFolder_forgotten()
    {
        // Only the normalised form counts, even where the /Volumes form exists.
        const QString saved = s("/Volumes/Macintosh HD/Users/nobody-quillmere/app");
        prefs().setString(pathKey, saved);
        test::ConsoleCapture console;
        QCOMPARE(QCoro::waitFor(ProjectDirectoryPreferences::loadProjectPath()), std::nullopt);
        QCOMPARE(console.lines(),
                 QStringList{s("Directory no longer exists: /Users/nobody-quillmere/app")});
        QVERIFY(prefs().keys().isEmpty());
        QCOMPARE(QDir(s("/Users/nobody-quillmere")).exists(), false);
    }

    // Creating a container restores the saved folder at once, while the tree starts empty and is
    // filled later; QTRY_COMPARE polls until the scan publishes. Here the outline marks folders
    // with "d" and files with "f" and indents children by two spaces.
    void create_savedFolder_setBeforeTreeThenTreeLoaded()
    {
        QTemporaryDir dir;
        test::makeTree(dir.path(), test::list({"src/main.c", "README.md"}));
        prefs().setString(pathKey, dir.path());

        state::Container c;
        QCOMPARE(c.read(projectDirectoryProvider), std::optional<QString>(dir.path()));
        QVERIFY(c.read(fileTreeProvider)->empty());
        QTRY_COMPARE(test::outline(*c.read(fileTreeProvider)),
                     test::list({"d src", "  f main.c", "f README.md"}));
        // A restore never calls the resolver, since restoring saves nothing.
        QVERIFY(m_finder->paths.isEmpty()); // a restore saves nothing
    }

    // Even an empty folder publishes its tree exactly once, and counting publications tells a
    // finished empty scan apart from the initial empty tree.
    void create_emptySavedFolder_restoredWithEmptyTree()
    {
        QTemporaryDir dir;
        prefs().setString(pathKey, dir.path());
        state::Container c;
        int publications = 0;
        auto sub =
            c.listen(fileTreeProvider, [&](const FileTree &, const FileTree &) { ++publications; });
        QCOMPARE(c.read(projectDirectoryProvider), std::optional<QString>(dir.path()));
        QTRY_COMPARE(publications, 1);
        QVERIFY(c.read(fileTreeProvider)->empty());
    }

    // A saved folder that no longer exists is dropped while the container is being built, and both
    // keys are removed with it.
    void create_goneSavedFolder_noFolderAndKeysRemoved()
    {
        prefs().setString(pathKey, s("/nonexistent/quillmere/project"));
        prefs().setString(bookmarkKey, s("b"));
        state::Container c;
        QCOMPARE(c.read(projectDirectoryProvider), std::nullopt);
        QVERIFY(prefs().keys().isEmpty());
    }

    // The scan started by the restore can outlive the container; the test passes if the wait below
    // ends without a crash.
    void create_containerGoneDuringRestore_noCrash()
    {
        QTemporaryDir dir;
        test::makeTree(dir.path(), test::list({"a/b.txt"}));
        prefs().setString(pathKey, dir.path());
        {
            state::Container c;
            QVERIFY(c.read(projectDirectoryProvider).has_value());
        }
        QTest::qWait(50); // the scan ends after its container; nothing may be touched then
    }

    // setProjectDirectory publishes the new folder to listeners, stores it and hands it to the
    // resolver. The save line shows the same path twice because a temporary path has no /Volumes
    // prefix, and the verification line matches the resolved outcome.
    void setProjectDirectory_readableFolder_setAndSaved()
    {
        QTemporaryDir dir;
        state::Container c;
        std::optional<QString> seen;
        auto sub = c.listen(projectDirectoryProvider,
                            [&](const auto &, const std::optional<QString> &next) { seen = next; });
        test::ConsoleCapture console;
        QCoro::waitFor(c.notifier(projectDirectoryProvider).setProjectDirectory(dir.path()));
        QCOMPARE(seen, std::optional<QString>(dir.path()));
        QCOMPARE(prefs().getString(pathKey), std::optional<QString>(dir.path()));
        QCOMPARE(m_finder->paths, QStringList{dir.path()});
        QCOMPARE(console.lines(), (QStringList{u"Saved project path: " + dir.path()
                                                   + u" (original: " + dir.path() + u')',
                                               u"Verified macOS directory access: " + dir.path()}));
    }

    // A path that does not exist fails the probe: the previous folder stays in both state and
    // preferences, and the only line logged is the error with the system's message, with no save
    // line.
    void setProjectDirectory_failedProbe_folderUnchangedAndNothingSaved()
    {
        QTemporaryDir first;
        state::Container c;
        auto &project = c.notifier(projectDirectoryProvider);
        QCoro::waitFor(project.setProjectDirectory(first.path()));
        test::ConsoleCapture console;
        const QString gone = first.path() + u"/gone";
        QCoro::waitFor(project.setProjectDirectory(gone));
        QCOMPARE(c.read(projectDirectoryProvider), std::optional<QString>(first.path()));
        QCOMPARE(prefs().getString(pathKey), std::optional<QString>(first.path()));
        QCOMPARE(console.lines(), QStringList{u"Error setting project directory: " + gone
                                              + u": No such file or directory"});
    }

    // setState puts the folder into state without saving it; migrating a path without the /Volumes
    // prefix prints nothing and writes no keys.
    void migrateVolumesPath_normalisedPath_nothingHappens()
    {
        QTemporaryDir dir;
        state::Container c;
        auto &project = c.notifier(projectDirectoryProvider);
        project.setState(dir.path());
        test::ConsoleCapture console;
        QCoro::waitFor(project.migrateVolumesPath());
        QCOMPARE(c.read(projectDirectoryProvider), std::optional<QString>(dir.path()));
        QVERIFY(console.lines().isEmpty());
        QVERIFY(prefs().keys().isEmpty());
    }

    // Migration normalises the path. When the /Users form cannot be reached it logs the error and
    // keeps the original /Volumes path in state.
    void migrateVolumesPath_unreachableTarget_errorAndFolderKept()
    {
        const QString volumes = s("/Volumes/Macintosh HD/Users/nobody-quillmere/app");
        state::Container c;
        auto &project = c.notifier(projectDirectoryProvider);
        project.setState(volumes);
        test::ConsoleCapture console;
        QCoro::waitFor(project.migrateVolumesPath());
        QCOMPARE(c.read(projectDirectoryProvider), std::optional<QString>(volumes));
        QCOMPARE(console.lines(),
                 QStringList{s("Error migrating path: /Users/nobody-quillmere/app: No such file or "
                               "directory")});
    }
};

// The GUI-less main still runs a QCoreApplication event loop, which QCoro::waitFor, QTRY_COMPARE
// and qWait need.
QTEST_GUILESS_MAIN(ProjectDirectoryTest)
#include "project_directory_test.moc"
