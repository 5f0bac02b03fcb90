/*
 * Tests FileTreeNotifier's directory scan and the fileTreeProvider that publishes its result.
 * _scanDirectory is called directly on trees built in temporary folders by test::makeTree.
 * test::outline flattens the returned nodes into lines of "d" or "f" plus a name, indented two
 * spaces per level, so whole trees compare as string lists. Cases cover ordering, filtering of
 * hidden and build entries, symbolic links including loops and links outside the project, names
 * that are not UTF-8, unreadable folders, and the console lines captured by ConsoleCapture. The
 * last tests drive loadDirectory through a container and count what listeners receive.
 */
#include "providers/file_system_provider.h"
#include "support/console_capture.h"
#include "support/file_access.h"
#include "support/tree_fixture.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;

class FileTreeTest : public QObject
{
    Q_OBJECT
private:
    // Set once in initTestCase; when false, a mode-0 folder may still be readable, so the
    // unreadable-folder test skips.
    bool m_permissionsEnforced = false;

private Q_SLOTS:
    void initTestCase() { m_permissionsEnforced = test::enforceFilePermissions(); }

    void scanDirectory_tree_sortedAndFiltered_data()
    {
        // Entries are paths relative to the project: a trailing slash makes an empty folder and
        // "name -> target" makes a link.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");

        // Folders sort before files, and names within each group compare lower-cased, so B sorts
        // as b.
        QTest::addRow("folders first, then lower-cased name")
            << test::list({"a.txt", "C.md", "B/x"})
            << test::list({"d B", "  f x", "f a.txt", "f C.md"});
        // Lower-cased names compare by UTF-16 code unit, not locale: "_" (0x5F) precedes "b"
        // (0x62), "z.txt" precedes "zeta" since "." (0x2E) is below "e", and "é" (0xE9) comes
        // after "z" (0x7A).
        QTest::addRow("code-unit order of the lower-cased names")
            << test::list({"\u00e9.txt", "z.txt", "_a", "Zeta", "b"})
            << test::list({"f _a", "f b", "f z.txt", "f Zeta", "f \u00e9.txt"});
        // Names starting with a dot are dropped at every depth, along with all they contain.
        QTest::addRow("hidden entries left out at any depth")
            << test::list({".git/config", ".env", "src/.cache/x", "src/main.c"})
            << test::list({"d src", "  f main.c"});
        // Only the exact, case-sensitive name build is dropped, whether file or folder: Build and
        // builder.txt stay.
        QTest::addRow("entries named exactly build left out at any depth")
            << test::list({"build/out.o", "app/build", "app/Build/keep", "app/builder.txt"})
            << test::list({"d app", "  d Build", "    f keep", "  f builder.txt"});
        QTest::addRow("empty folders are nodes without children")
            << test::list({"empty/", "outer/inner/"})
            << test::list({"d empty", "d outer", "  d inner"});
        QTest::addRow("empty project") << QStringList{} << QStringList{};
    }
    void scanDirectory_tree_sortedAndFiltered()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        test::makeTree(dir.path(), entries);
        QCOMPARE(test::outline(FileTreeNotifier::_scanDirectory(dir.path())), expected);
    }

    void scanDirectory_links_followed_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");

        // "@" stands for the project folder's absolute path.
        QTest::addRow("link to a folder shows its contents")
            << test::list({"real/x.txt", "view -> @/real"})
            << test::list({"d real", "  f x.txt", "d view", "  f x.txt"});
        QTest::addRow("link to a file is a file")
            << test::list({"dir/", "target.txt", "alias -> @/target.txt"})
            << test::list({"d dir", "f alias", "f target.txt"});
        // A link that does not lead to a folder, dangling or pointing at itself, is listed as a
        // file.
        QTest::addRow("dangling link is a file")
            << test::list({"dir/", "broken -> @/nowhere"}) << test::list({"d dir", "f broken"});
        QTest::addRow("link to itself is a file")
            << test::list({"loop -> @/loop"}) << test::list({"f loop"});
        // Following up would reopen a folder already on the current path, so it is shown as a
        // folder with no children instead of recursing without end.
        QTest::addRow("link back to an ancestor is a folder without children")
            << test::list({"a/b/up -> @/a", "a/b/f.txt"})
            << test::list({"d a", "  d b", "    d up", "    f f.txt"});
        QTest::addRow("link to the project folder itself")
            << test::list({"self -> @", "x.txt"}) << test::list({"d self", "f x.txt"});
        // p/to_q/to_p would reopen p, which is already on the path, so the chain stops there; from
        // q's side it stops likewise.
        QTest::addRow("two links into each other end")
            << test::list({"p/to_q -> @/q", "q/to_p -> @/p"})
            << test::list({"d p", "  d to_q", "    d to_p", "d q", "  d to_p", "    d to_q"});
        // Repeats are cut only along the current path, so lib reached through two sibling branches
        // is expanded both times.
        QTest::addRow("same folder reached twice off the path is shown twice")
            << test::list({"lib/a.c", "one/lib -> @/lib", "two/lib -> @/lib"})
            << test::list({"d lib", "  f a.c", "d one", "  d lib", "    f a.c", "d two", "  d lib",
                           "    f a.c"});
    }
    void scanDirectory_links_followed()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        // Link targets become absolute paths into this temporary folder.
        entries.replaceInStrings(QStringLiteral("@"), dir.path());
        test::makeTree(dir.path(), entries);
        QCOMPARE(test::outline(FileTreeNotifier::_scanDirectory(dir.path())), expected);
    }

    void scanDirectory_linksOutOfBounds_shownWithoutContents_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("consoleLine");

        // "@" stands for the project folder's absolute path.
        QTest::addRow("link to the root folder")
            << test::list({"root -> /", "x.txt"}) << test::list({"d root", "f x.txt"})
            << QStringLiteral("Not scanning @/root: it holds the project folder");
        QTest::addRow("link to the folder above the project")
            << test::list({"src/up -> @/..", "src/a.c"})
            << test::list({"d src", "  d up", "  f a.c"})
            << QStringLiteral("Not scanning @/src/up: it holds the project folder");
#ifdef Q_OS_LINUX
        // On Linux, /proc is refused as a pseudo file system rather than scanned.
        QTest::addRow("link to the process file system")
            << test::list({"proc -> /proc", "x.txt"}) << test::list({"d proc", "f x.txt"})
            << QStringLiteral("Not scanning @/proc: it is on a system pseudo file system");
#endif
    }
    void scanDirectory_linksOutOfBounds_shownWithoutContents()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        QFETCH(QString, consoleLine);
        QTemporaryDir dir;
        entries.replaceInStrings(QStringLiteral("@"), dir.path());
        test::makeTree(dir.path(), entries);
        test::ConsoleCapture console;
        QCOMPARE(test::outline(FileTreeNotifier::_scanDirectory(dir.path())), expected);
        // On failure, everything logged is shown in place of the expected line.
        QVERIFY2(console.contains(consoleLine.replace(QStringLiteral("@"), dir.path())),
                 qPrintable(console.lines().join(u'\n')));
    }

    void scanDirectory_linksFanningOut_boundedAndFirstCopyWhole()
    {
        // 24 levels, each with two links to the next: 2^24 ways down.
        QTemporaryDir dir;
        const int levels = 24;
        // levels sits beside project, outside the scanned root, so it is reached only through
        // links.
        QStringList entries{QStringLiteral("project/start -> %1/levels/l0").arg(dir.path())};
        for (int i = 0; i < levels; ++i) {
            const QString next = QStringLiteral("%1/levels/l%2").arg(dir.path()).arg(i + 1);
            entries << QStringLiteral("levels/l%1/a -> %2").arg(i).arg(next)
                    << QStringLiteral("levels/l%1/b -> %2").arg(i).arg(next);
        }
        entries << QStringLiteral("levels/l%1/end.txt").arg(levels);
        test::makeTree(dir.path(), entries);

        test::ConsoleCapture console;
        const auto nodes = FileTreeNotifier::_scanDirectory(dir.path() + u"/project");
        const QStringList lines = test::outline(nodes);
        // Every full way down ends in its own end.txt, so an unbounded scan would overshoot this
        // limit many times over.
        QVERIFY2(lines.size() < 200000, qPrintable(QString::number(lines.size())));
        // The first way down is whole.
        const FileItem *node = &nodes.at(0);
        for (int i = 0; i < levels; ++i) {
            QCOMPARE(node->children.size(), 2u);
            node = &node->children.at(0);
            QCOMPARE(node->name, QStringLiteral("a"));
        }
        QCOMPARE(test::outline(node->children), test::list({"f end.txt"}));
        // Cutting repeated folders is reported on the console with this fixed phrase.
        QVERIFY(!console
                     .matching(QStringLiteral(" again: too many folders are reached more "
                                              "than once through links"))
                     .isEmpty());
    }

    void scanDirectory_nameNotUtf8_skippedWithConsoleLineNamingFolder()
    {
        QTemporaryDir dir;
        test::makeTree(dir.path(), test::list({"src/ok.txt"}));
        // Raw bytes go straight to POSIX calls, bypassing QString, so these names on disk are not
        // valid UTF-8.
        const QByteArray folder = QFile::encodeName(dir.path()) + "/bad\xff";
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        const QByteArray badFile = QFile::encodeName(dir.path()) + "/src/n\xe9.txt";
        const int fd = ::open(badFile.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);

        test::ConsoleCapture console;
        QCOMPARE(test::outline(FileTreeNotifier::_scanDirectory(dir.path())),
                 test::list({"d src", "  f ok.txt"}));
        // One console line per folder that held such names, in scan order: the root for the
        // folder, then src for the file.
        QCOMPARE(
            console.lines(),
            (QStringList{u"Skipped 1 entries whose names are not valid UTF-8 in: " + dir.path(),
                         u"Skipped 1 entries whose names are not valid UTF-8 in: " + dir.path()
                             + u"/src"}));
    }

    void scanDirectory_nodes_carryPathAndName()
    {
        QTemporaryDir dir;
        test::makeTree(dir.path(), test::list({"sub/file.txt"}));
        // The root with and without a trailing slash must give the same child paths, with no
        // doubled slash.
        for (const QString &root : QStringList{dir.path(), dir.path() + u"/"}) {
            const auto nodes = FileTreeNotifier::_scanDirectory(root);
            QCOMPARE(nodes.size(), 1u);
            QCOMPARE(nodes[0].path, dir.path() + u"/sub");
            QCOMPARE(nodes[0].name, QStringLiteral("sub"));
            QVERIFY(nodes[0].isDirectory);
            QCOMPARE(nodes[0].children[0].path, dir.path() + u"/sub/file.txt");
            QVERIFY(!nodes[0].children[0].isDirectory);
        }
    }

    void scanDirectory_unreadableSubfolder_keptWithoutChildrenAndParentGoesOn()
    {
        if (!m_permissionsEnforced)
            QSKIP("folder permissions are not enforced here");
        QTemporaryDir dir;
        test::makeTree(dir.path(), test::list({"a/x.txt", "locked/secret.txt", "z.txt"}));
        // Mode 0 makes the folder unreadable; it is restored before any check so QTemporaryDir can
        // still remove it if a check fails.
        test::setMode(dir.path() + u"/locked", 0);
        test::ConsoleCapture console;
        const auto nodes = FileTreeNotifier::_scanDirectory(dir.path());
        test::setMode(dir.path() + u"/locked", 0700);
        // locked stays as a folder without children, and the scan goes on to z.txt after it.
        QCOMPARE(test::outline(nodes), (test::list({"d a", "  f x.txt", "d locked", "f z.txt"})));
        QCOMPARE(console.lines(), QStringList{u"Error scanning directory: " + dir.path()
                                              + u"/locked: Permission denied"});
    }

    void scanDirectory_missingFolder_emptyWithConsoleLine()
    {
        QTemporaryDir dir;
        test::ConsoleCapture console;
        // A missing root gives an empty list and exactly one error line.
        QVERIFY(FileTreeNotifier::_scanDirectory(dir.path() + u"/gone").empty());
        QCOMPARE(console.matching(QStringLiteral("Error scanning directory: ")).size(), 1);
    }

    void loadDirectory_scan_publishesOnceWhenDone()
    {
        QTemporaryDir dir;
        test::makeTree(dir.path(), test::list({"a/b.txt", "c.txt"}));
        state::Container c;
        QList<FileTree> published;
        auto sub = c.listen(fileTreeProvider, [&](const FileTree &, const FileTree &next) {
            published.append(next);
        });
        auto task = c.notifier(fileTreeProvider).loadDirectory(dir.path());
        // The task has not finished here, so listeners have received nothing yet.
        QVERIFY(published.isEmpty()); // nothing while the scan runs
        QCoro::waitFor(std::move(task));
        QCOMPARE(published.size(), 1);
        QCOMPARE(test::outline(*published[0]), (test::list({"d a", "  f b.txt", "f c.txt"})));
        // The provider's current value is the very tree that was published.
        QVERIFY(c.read(fileTreeProvider) == published[0]);
    }

    void loadDirectory_emptyFolder_publishesEmptyList()
    {
        QTemporaryDir dir;
        state::Container c;
        const FileTree before = c.read(fileTreeProvider);
        QCoro::waitFor(c.notifier(fileTreeProvider).loadDirectory(dir.path()));
        // An empty scan still replaces the initial value with a new, empty tree.
        QVERIFY(c.read(fileTreeProvider) != before);
        QVERIFY(c.read(fileTreeProvider)->empty());
    }

    void loadDirectory_overlappingLoads_lastAskedWins_data()
    {
        QTest::addColumn<bool>("cancelFirst");
        QTest::addColumn<int>("publications");
        // A cancelled scan publishes nothing; an overlapped one is published, then replaced.
        QTest::addRow("first cancelled") << true << 1;
        QTest::addRow("first overlapped") << false << 2;
    }
    void loadDirectory_overlappingLoads_lastAskedWins()
    {
        QFETCH(bool, cancelFirst);
        QFETCH(int, publications);
        QTemporaryDir big;
        QTemporaryDir small;
        QStringList entries;
        // 2000 files in 100 folders make the first scan long enough to still be running when the
        // second load starts.
        for (int i = 0; i < 2000; ++i)
            entries << QStringLiteral("d%1/f%2.txt").arg(i / 20).arg(i);
        test::makeTree(big.path(), entries);
        test::makeTree(small.path(), test::list({"only.txt"}));

        state::Container c;
        int published = 0;
        auto sub =
            c.listen(fileTreeProvider, [&](const FileTree &, const FileTree &) { ++published; });
        auto &tree = c.notifier(fileTreeProvider);
        auto first = tree.loadDirectory(big.path());
        if (cancelFirst)
            tree.cancelScans();
        auto second = tree.loadDirectory(small.path());
        // When overlapped, the small load is awaited first, so the big scan finishes after it.
        if (cancelFirst) {
            QCoro::waitFor(std::move(first));
            QCoro::waitFor(std::move(second));
        } else {
            QCoro::waitFor(std::move(second));
            QCoro::waitFor(std::move(first));
        }
        QCOMPARE(published, publications);
        // In both cases the tree from the later request is what the provider holds at the end.
        QCOMPARE(test::outline(*c.read(fileTreeProvider)), test::list({"f only.txt"}));
    }
};

QTEST_GUILESS_MAIN(FileTreeTest)
#include "file_tree_test.moc"
