/*
 * Tests SelectedFilesNotifier through a state container. It checks that the selection keeps
 * insertion order as files and folders are toggled, how many times and with which sets each
 * operation publishes, which debug lines it prints, and how removing the last file or clearing
 * everything affects the processed set and the generated content. The run helper turns short op
 * strings into notifier calls so a data row can list a whole sequence. The static helper that
 * gathers a tree's file paths is checked separately, using items built by file and folder.
 */
#include "providers/file_system_provider.h"
#include "providers/workspace_content_provider.h"
#include "support/console_capture.h"
#include "support/tree_fixture.h"

#include <QtTest>

using namespace quillmere;

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// "f:a" toggles file a; "d:a,b" toggles the folder files a and b ("d:" alone: no files);
// "clear" and "refresh" call those operations.
void run(SelectedFilesNotifier &selection, const QString &op)
{
    // An op matching none of the forms does nothing.
    if (op.startsWith(u"f:"))
        selection.toggleFile(op.mid(2));
    else if (op.startsWith(u"d:"))
        selection.toggleDirectory(op.mid(2).split(u',', Qt::SkipEmptyParts));
    else if (op == u"clear")
        selection.clear();
    else if (op == u"refresh")
        selection.refreshFiles();
}

// The name is the last path segment; a file has no children.
FileItem file(const char *path)
{
    const QString p = s(path);
    return FileItem{p, p.section(u'/', -1), false, {}};
}
FileItem folder(const char *path, std::vector<FileItem> children)
{
    const QString p = s(path);
    return FileItem{p, p.section(u'/', -1), true, std::move(children)};
}
} // namespace

class SelectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Toggling a selected file removes it, and toggling it again puts it at the end. A folder that
    // is only partly selected adds its missing files after the existing ones, while a fully
    // selected folder removes all of its files. In the row "folder ticked twice after a partial
    // tick", the first toggle completes the folder and the second removes every file, x1 included.
    void operations_sequence_keepInsertionOrder_data()
    {
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("untick and tick again goes to the end")
            << test::list({"f:a", "f:b", "f:c", "f:a", "f:a"}) << test::list({"b", "c", "a"});
        QTest::addRow("folder partly selected adds only the missing, after the selected")
            << test::list({"f:x2", "f:other", "d:x1,x2,x3"})
            << test::list({"x2", "other", "x1", "x3"});
        QTest::addRow("folder fully selected removes its files, others keep their places")
            << test::list({"f:p", "d:x1,x2", "f:q", "d:x1,x2"}) << test::list({"p", "q"});
        QTest::addRow("folder ticked twice after a partial tick")
            << test::list({"f:x1", "d:x1,x2", "d:x1,x2"}) << QStringList{};
        QTest::addRow("empty folder list changes nothing")
            << test::list({"f:a", "d:"}) << test::list({"a"});
        QTest::addRow("last file unticked") << test::list({"f:a", "f:a"}) << QStringList{};
        QTest::addRow("refresh keeps the order")
            << test::list({"f:b", "f:a", "refresh"}) << test::list({"b", "a"});
        QTest::addRow("clear empties") << test::list({"f:a", "f:b", "clear"}) << QStringList{};
    }
    void operations_sequence_keepInsertionOrder()
    {
        QFETCH(QStringList, ops);
        QFETCH(QStringList, expected);
        state::Container c;
        auto &selection = c.notifier(selectedFilesProvider);
        for (const auto &op : ops)
            run(selection, op);
        QCOMPARE(c.read(selectedFilesProvider)->paths(), expected);
    }

    // Each operation publishes exactly once, even when nothing changes, as with an empty folder
    // list or clearing an empty selection. Refresh publishes twice, first empty and then the same
    // paths, but not at all on an empty selection.
    void operations_each_publishNewSetToListenersAtOnce_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("publications");
        QTest::addRow("tick") << QStringList{} << s("f:a") << 1;
        QTest::addRow("untick") << test::list({"f:a", "f:b"}) << s("f:a") << 1;
        QTest::addRow("folder tick") << QStringList{} << s("d:a,b") << 1;
        QTest::addRow("empty folder list") << test::list({"f:a"}) << s("d:") << 1;
        QTest::addRow("clear of an empty selection") << QStringList{} << s("clear") << 1;
        QTest::addRow("refresh") << test::list({"f:a"}) << s("refresh") << 2;
        QTest::addRow("refresh of an empty selection") << QStringList{} << s("refresh") << 0;
    }
    void operations_each_publishNewSetToListenersAtOnce()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, op);
        QFETCH(int, publications);
        state::Container c;
        auto &selection = c.notifier(selectedFilesProvider);
        for (const auto &step : setup)
            run(selection, step);

        QList<std::pair<PathSetPtr, PathSetPtr>> heard;
        auto sub =
            c.listen(selectedFilesProvider, [&](const PathSetPtr &prev, const PathSetPtr &next) {
                heard.append({prev, next});
            });
        const PathSetPtr before = c.read(selectedFilesProvider);
        run(selection, op);
        QCOMPARE(heard.size(), publications);
        for (int i = 0; i < heard.size(); ++i) {
            // Each publication carries a new set object, and each one's previous value is the set
            // published just before it.
            QVERIFY(heard[i].first != heard[i].second);
            QVERIFY(heard[i].first == (i == 0 ? before : heard[i - 1].second));
        }
        if (publications > 0)
            QVERIFY(heard.last().second == c.read(selectedFilesProvider));
    }

    // Refresh publishes an empty set and then the same paths in the same order, printing its count
    // before and after.
    void refreshFiles_selection_emptyThenSamePaths()
    {
        state::Container c;
        auto &selection = c.notifier(selectedFilesProvider);
        selection.toggleFile(s("b"));
        selection.toggleFile(s("a"));
        QList<QStringList> heard;
        auto sub = c.listen(selectedFilesProvider, [&](const auto &, const PathSetPtr &next) {
            heard.append(next->paths());
        });
        test::ConsoleCapture console;
        selection.refreshFiles();
        QCOMPARE(heard, (QList<QStringList>{{}, test::list({"b", "a"})}));
        QCOMPARE(console.lines(), test::list({"[DEBUG] Refreshing files: 2 items",
                                              "[DEBUG] Files refreshed with 2 items"}));
    }

    // Removing the last file publishes the empty selection, then the empty processed set, then
    // clears the content, in that order.
    void toggleFile_lastFile_clearsProcessedSetAndContentsInOrder()
    {
        state::Container c;
        auto &selection = c.notifier(selectedFilesProvider);
        selection.toggleFile(s("/p/a"));
        // The processed set is given the selection's own set, so there is something for the
        // removal to clear.
        c.notifier(processedFilesProvider).setState(c.read(selectedFilesProvider));
        c.set(generatedContentProvider, std::optional<QString>(s("contents")));

        QStringList log;
        auto s1 = c.listen(selectedFilesProvider, [&](const auto &, const PathSetPtr &n) {
            log << u"selection " + QString::number(n->size());
        });
        auto s2 = c.listen(processedFilesProvider, [&](const auto &, const PathSetPtr &n) {
            log << u"processed " + QString::number(n->size());
        });
        auto s3 = c.listen(generatedContentProvider, [&](const auto &, const auto &n) {
            log << (n ? u"contents " + *n : s("contents none"));
        });
        test::ConsoleCapture console;
        selection.toggleFile(s("/p/a"));

        QCOMPARE(log, test::list({"selection 0", "processed 0", "contents none"}));
        QCOMPARE(console.lines(), test::list({"[DEBUG] toggleFile called with path: /p/a",
                                              "[DEBUG] Current state: 1 files - /p/a",
                                              "[DEBUG] Removing path from selected files",
                                              "[DEBUG] Last file removed, cleared all state",
                                              "[DEBUG] New state: 0 files - "}));
    }

    // Each toggle logs the path, the state before it, whether it adds or removes, and the new
    // state as a count followed by a comma-separated list.
    void toggleFile_addAndRemove_debugLines()
    {
        state::Container c;
        auto &selection = c.notifier(selectedFilesProvider);
        selection.toggleFile(s("/p/a"));
        test::ConsoleCapture console;
        selection.toggleFile(s("/p/b"));
        selection.toggleFile(s("/p/a"));
        QCOMPARE(console.lines(), test::list({"[DEBUG] toggleFile called with path: /p/b",
                                              "[DEBUG] Current state: 1 files - /p/a",
                                              "[DEBUG] Adding path to selected files",
                                              "[DEBUG] New state: 2 files - /p/a, /p/b",
                                              "[DEBUG] toggleFile called with path: /p/a",
                                              "[DEBUG] Current state: 2 files - /p/a, /p/b",
                                              "[DEBUG] Removing path from selected files",
                                              "[DEBUG] New state: 1 files - /p/b"}));
    }

    // Unlike removing the last file, clear empties the processed set but keeps the generated
    // content.
    void clear_selection_emptiesProcessedButKeepsContents()
    {
        state::Container c;
        auto &selection = c.notifier(selectedFilesProvider);
        selection.toggleFile(s("a"));
        c.notifier(processedFilesProvider).setState(c.read(selectedFilesProvider));
        c.set(generatedContentProvider, std::optional<QString>(s("contents")));
        selection.clear();
        QVERIFY(c.read(selectedFilesProvider)->isEmpty());
        QVERIFY(c.read(processedFilesProvider)->isEmpty());
        QCOMPARE(c.read(generatedContentProvider), std::optional<QString>(s("contents")));
    }

    // Files are collected depth first in child order, not sorted: B, c, a.txt, Z.md. Folders
    // contribute only their files, so empty folders add nothing.
    void getChildFilePaths_folder_depthFirstFilesOnly()
    {
        const FileItem root =
            folder("/r", {folder("/r/B", {folder("/r/B/empty", {}), file("/r/B/x.txt")}),
                          folder("/r/c", {file("/r/c/y")}), file("/r/a.txt"), file("/r/Z.md")});
        QCOMPARE(SelectedFilesNotifier::getChildFilePaths(root),
                 test::list({"/r/B/x.txt", "/r/c/y", "/r/a.txt", "/r/Z.md"}));
        QVERIFY(
            SelectedFilesNotifier::getChildFilePaths(folder("/e", {folder("/e/f", {})})).isEmpty());
    }
};

QTEST_GUILESS_MAIN(SelectionTest)
#include "selection_test.moc"
