/*
 * Tests the selection rules for file-tree rows against a fixed sample tree. sampleFolder gives one
 * of three rows: /r, with folder B (holding an empty folder and file x) and files a and b; /e,
 * holding only an empty folder; or the lone file /r/a. The checks cover whether every file below a
 * row is selected and which file paths a row stands for. They also cover how toggling a folder
 * adds or removes its files and publishes at most once, and how a tap behaves on folders and on
 * files.
 */
#include "support/tree_fixture.h"
#include "widgets/file_tree/file_tree_rules.h"

#include <QtTest>

using namespace quillmere;

namespace {
FileItem file(const QString &path)
{
    // The name is the last path section; false marks the item as a file, which has no children.
    return FileItem{path, path.section(u'/', -1), false, {}};
}
FileItem folder(const QString &path, std::vector<FileItem> children)
{
    return FileItem{path, path.section(u'/', -1), true, std::move(children)};
}

// /r holds B/ (x, empty/), a and b; /e holds only empty folders.
FileItem sampleFolder(const QString &name)
{
    if (name == u"/e")
        return folder(QStringLiteral("/e"), {folder(QStringLiteral("/e/f"), {})});
    if (name == u"/r/a")
        return file(QStringLiteral("/r/a"));
    return folder(QStringLiteral("/r"),
                  {folder(QStringLiteral("/r/B"), {folder(QStringLiteral("/r/B/empty"), {}),
                                                   file(QStringLiteral("/r/B/x"))}),
                   file(QStringLiteral("/r/a")), file(QStringLiteral("/r/b"))});
}
} // namespace

class FileTreeRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void areAllChildFilesSelected_row_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<bool>("expected");
        QTest::addRow("all files below selected")
            << QStringLiteral("/r") << test::list({"/r/b", "/r/B/x", "/r/a"}) << true;
        QTest::addRow("partly selected")
            << QStringLiteral("/r") << test::list({"/r/a", "/r/b"}) << false;
        QTest::addRow("nothing selected") << QStringLiteral("/r") << QStringList{} << false;
        // Only files count, so a folder whose descendants are all empty folders is never fully
        // selected, even with /e/f selected.
        QTest::addRow("folder without files")
            << QStringLiteral("/e") << test::list({"/e/f"}) << false;
        // A file row gives false even when the file itself is selected.
        QTest::addRow("selected file row")
            << QStringLiteral("/r/a") << test::list({"/r/a"}) << false;
    }
    void areAllChildFilesSelected_row()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, selected);
        QFETCH(bool, expected);
        QCOMPARE(_areAllChildFilesSelected(sampleFolder(row), PathSet(selected)), expected);
    }

    void getAllChildFilePaths_row_ownPathOrFilesBelow()
    {
        QCOMPARE(_getAllChildFilePaths(sampleFolder(QStringLiteral("/r/a"))), test::list({"/r/a"}));
        // Paths come in tree order: B's file x first, then a and b; B's empty folder adds nothing.
        QCOMPARE(_getAllChildFilePaths(sampleFolder(QStringLiteral("/r"))),
                 test::list({"/r/B/x", "/r/a", "/r/b"}));
    }

    void toggleDirectorySelection_row_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("published");
        // Missing files are added after the existing selection, and /q, outside the folder, stays
        // as it was.
        QTest::addRow("partly selected folder adds the missing files")
            << QStringLiteral("/r") << test::list({"/r/a", "/q"})
            << test::list({"/r/a", "/q", "/r/B/x", "/r/b"}) << true;
        QTest::addRow("fully selected folder removes its files")
            << QStringLiteral("/r") << test::list({"/r/b", "/q", "/r/B/x", "/r/a"})
            << test::list({"/q"}) << true;
        QTest::addRow("folder without files does nothing")
            << QStringLiteral("/e") << test::list({"/q"}) << test::list({"/q"}) << false;
        QTest::addRow("file row does nothing")
            << QStringLiteral("/r/a") << QStringList{} << QStringList{} << false;
    }
    void toggleDirectorySelection_row()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, published);
        state::Container c;
        auto &selection = c.notifier(selectedFilesProvider);
        for (const auto &p : before)
            selection.toggleFile(p);
        int publications = 0;
        // The listener is registered after the seeding above, so it counts only what the toggle
        // publishes.
        auto sub =
            c.listen(selectedFilesProvider, [&](const auto &, const auto &) { ++publications; });
        _toggleDirectorySelection(sampleFolder(row), selection);
        QCOMPARE(c.read(selectedFilesProvider)->paths(), after);
        // A change publishes exactly once; a toggle that changes nothing publishes nothing.
        QCOMPARE(publications, published ? 1 : 0);
    }

    void handleTap_row_foldersExpandFilesToggle()
    {
        state::Container c;
        auto &selection = c.notifier(selectedFilesProvider);
        const FileItem dir = sampleFolder(QStringLiteral("/r"));
        // For a folder the result is the opposite of the flag passed in, and the selection stays
        // empty.
        QCOMPARE(_handleTap(dir, false, selection), true);
        QCOMPARE(_handleTap(dir, true, selection), false);
        QVERIFY(c.read(selectedFilesProvider)->isEmpty());

        const FileItem f = sampleFolder(QStringLiteral("/r/a"));
        // Tapping a file returns false and toggles its path into the selection; the second tap
        // takes it out again.
        QCOMPARE(_handleTap(f, false, selection), false);
        QCOMPARE(c.read(selectedFilesProvider)->paths(), test::list({"/r/a"}));
        _handleTap(f, false, selection);
        QVERIFY(c.read(selectedFilesProvider)->isEmpty());
    }
};

QTEST_GUILESS_MAIN(FileTreeRulesTest)
#include "file_tree_rules_test.moc"
