/*
 * Tests FileTreeView, the pane that lets a user pick a project folder, shows it as a tree of
 * checkable rows and forgets it again. Before each test, init registers fake platform, window and
 * finder services, builds a small directory tree in a temporary folder, and shows a fresh view
 * over a new state container. cleanup destroys them in the reverse order. Tests drive the view
 * through its underscore-prefixed coroutine entry points, or through real widgets and
 * accessibility interfaces. They then check the outcome through the container's providers, the
 * saved preferences, the model and painted pixels. The fake folder picker answers from a queue,
 * and an empty queue acts as a cancelled pick.
 */
#include "widgets/file_tree/file_tree_view.h"

#include "providers/file_system_provider.h"
#include "providers/workspace_content_provider.h"
#include "widgets/file_tree/file_tree_model.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/modal_dialog.h"

#include "support/console_capture.h"
#include "support/fake_finder_resolver.h"
#include "support/fake_platform.h"
#include "support/fake_window_platform.h"
#include "support/tree_fixture.h"
#include "support/widget_lookup.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCoroTask>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace quillmere;

using test::button;

// QTEST_MAIN builds one instance of this class and runs every private slot on it, calling init
// before and cleanup after each test function and each data row.
class FileTreeViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> m_platform;
    // Fake window services, as used below: a folder picker with queued answers, a record of start
    // folders, an open count, hold and release, and an error to throw, plus a process-exit
    // recorder that keeps the exit codes.
    std::unique_ptr<test::FakeWindowPlatform> m_window;
    // Holds the providers that the tests read, set, listen to and reach through notifiers; the
    // view is built over it.
    std::unique_ptr<state::Container> m_container;
    // Reset before the container it was built over, in cleanup.
    std::unique_ptr<FileTreeView> m_view;
    // Created with the test object, so it lasts across all tests and each init builds the tree
    // into the same directory.
    QTemporaryDir m_dir;

    // Valid only between init and cleanup, while the container exists.
    state::Container &c() { return *m_container; }
    // Absolute path inside the temporary folder, whether or not the entry exists; for example
    // path("gone") names a folder that is never created.
    QString path(const char *relative) const { return m_dir.filePath(QString::fromUtf8(relative)); }

    /// Picks `folder` through the panel and waits for the load to end.
    void pick(const QString &folder)
    {
        // The answer is queued before the call so the fake picker returns it instead of
        // cancelling; waitFor runs the event loop until the coroutine ends, so the tree is fully
        // loaded when pick returns.
        m_window->folderPicker->answers.append(folder);
        QCoro::waitFor(m_view->_pickDirectory());
    }

private slots:
    void init()
    {
        m_platform = std::make_unique<test::FakePlatform>();
        m_window = std::make_unique<test::FakeWindowPlatform>();
        // Registered again on every init in the process-wide platform registry, under the name
        // "finder_resolver".
        platform::registry().add<platform::FinderResolver>(
            QStringLiteral("finder_resolver"), std::make_shared<test::FakeFinderResolver>());
        QVERIFY(m_dir.isValid());
        // Layout shared by every test: app holds lib (main.dart and util/x.json), README.md and an
        // empty folder; other holds only notes.txt. The trailing slash gives the empty directory
        // that pickDirectory_emptyFolder relies on.
        test::makeTree(m_dir.path(),
                       test::list({"app/lib/main.dart", "app/lib/util/x.json", "app/README.md",
                                   "app/empty/", "other/notes.txt"}));
        m_container = std::make_unique<state::Container>();
        m_view = std::make_unique<FileTreeView>(*m_container);
        m_view->resize(320, 800);
        m_view->show();
    }
    void cleanup()
    {
        // Teardown runs in the reverse order of creation: view, container, then the fakes.
        m_view.reset();
        m_container.reset();
        m_window.reset();
        m_platform.reset();
    }

    // With no saved folder the pane opens on the "empty" page, with a Choose Directory button and
    // a disabled settings button.
    void firstBuild_noSavedFolder_showsEmptyState()
    {
        QCOMPARE(m_view->currentPage(), QStringLiteral("empty"));
        const auto *pathBar = m_view->findChild<QWidget *>(QStringLiteral("pathBar"));
        // The path bar may not exist yet at this point, since it is built only once a folder is
        // set, so a missing widget passes too.
        QVERIFY(!pathBar || !pathBar->isVisible());
        QVERIFY(button(m_view.get(), QStringLiteral("Choose Directory")));
        QVERIFY(!m_view->findChild<QWidget *>(QStringLiteral("settingsButton"))->isEnabled());
    }

    void pickDirectory_readableFolder_setsFolderAndTree()
    {
        // A selection outside any picked folder and some generated content are seeded first, so
        // the test can show that a pick clears both.
        c().notifier(selectedFilesProvider).toggleFile(QStringLiteral("/elsewhere/a.txt"));
        c().set(generatedContentProvider, std::optional<QString>(QStringLiteral("old")));
        pick(path("app"));
        QCOMPARE(c().read(projectDirectoryProvider), std::optional<QString>(path("app")));
        // Outline of the loaded tree: at each level folders come before files, and every depth
        // adds two spaces; the picked folder itself is not a row.
        QCOMPARE(test::outline(*c().read(fileTreeProvider)),
                 test::list({"d empty", "d lib", "  d util", "    f x.json", "  f main.dart",
                             "f README.md"}));
        QVERIFY(c().read(selectedFilesProvider)->isEmpty());
        QCOMPARE(c().read(generatedContentProvider), std::optional<QString>());
        QCOMPARE(c().read(isLoadingProjectProvider), false);
        QCOMPARE(c().read(isPickingDirectoryProvider), false);
        QCOMPARE(m_view->currentPage(), QStringLiteral("tree"));
        // Three top-level rows: empty, lib and README.md.
        QCOMPARE(m_view->model()->rowCount(), 3);
        QCOMPARE(m_view->findChild<QLineEdit *>(QStringLiteral("pathField"))->text(), path("app"));
        // A successful pick also saves the folder under last_project_path.
        QCOMPARE(m_platform->preferences().getString(QStringLiteral("last_project_path")),
                 std::optional<QString>(path("app")));
    }

    void lateBuiltControls_keepTheirPlaceInTheTabOrder()
    {
        // The path bar and the tree are built once a folder is set, after the rest of the
        // window: Tab still reaches them right after the settings button.
        QWidget window;
        // The pane is parented to a local window and is destroyed with it; `after` is created
        // after the pane, so reaching it in the focus chain marks the end of the walk.
        auto *pane = new FileTreeView(c(), &window);
        auto *after = new QLineEdit(&window);
        after->setObjectName(QStringLiteral("madeAfterThePane"));
        window.show();
        m_window->folderPicker->answers.append(path("app"));
        QCoro::waitFor(pane->_pickDirectory());
        QStringList order;
        QWidget *w = pane->findChild<QWidget *>(QStringLiteral("settingsButton"));
        // Walks nextInFocusChain from the settings button until it reaches `after`. It keeps only
        // widgets that accept Tab focus and skips names already seen, and the 500-step cap stops
        // the loop if the chain never reaches `after`.
        for (int i = 0; w && i < 500 && w != after; ++i, w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && !order.contains(w->objectName()))
                order << w->objectName();
        }
        // The late-built path field, its buttons and the tree must all sit between the settings
        // button and the widget created after the pane.
        QCOMPARE(order, (QStringList{QStringLiteral("settingsButton"), QStringLiteral("pathField"),
                                     QStringLiteral("clearDirectoryButton"),
                                     QStringLiteral("openDirectoryButton"),
                                     QStringLiteral("chooseDirectoryButton"),
                                     QStringLiteral("fileTree")}));
    }

    void pickDirectory_opensInProjectFolderElseHome()
    {
        // The first pick starts at home because no folder is set yet; the second starts in app,
        // which the first pick set.
        pick(path("app"));
        pick(path("other"));
        // The fake records one start folder for each time the picker opens.
        QCOMPARE(m_window->folderPicker->startFolders,
                 (QStringList{QDir::homePath(), path("app")}));
    }

    void pickDirectory_emptyFolder_showsEmptyList()
    {
        // An empty folder still shows the tree page, with zero rows, not the empty-state page.
        pick(path("app/empty"));
        QCOMPARE(m_view->currentPage(), QStringLiteral("tree"));
        QCOMPARE(m_view->model()->rowCount(), 0);
    }

    void pickDirectory_cancelled_changesNothing()
    {
        pick(path("app"));
        c().notifier(selectedFilesProvider).toggleFile(path("app/README.md"));
        const auto tree = c().read(fileTreeProvider);
        QCoro::waitFor(m_view->_pickDirectory()); // no answer queued: cancelled
        // The count of 2 shows the picker did open for the cancelled call.
        QCOMPARE(m_window->folderPicker->opened, 2);
        QCOMPARE(c().read(projectDirectoryProvider), std::optional<QString>(path("app")));
        QCOMPARE(c().read(fileTreeProvider), tree);
        // The selection made after the first pick survives the cancel.
        QCOMPARE(c().read(selectedFilesProvider)->paths(), QStringList{path("app/README.md")});
        QCOMPARE(c().read(isPickingDirectoryProvider), false);
    }

    void pickDirectory_whilePickerOpen_onlyWritesLine()
    {
        test::ConsoleCapture console;
        // hold keeps the picker call pending until release, so `first` stays suspended with the
        // picking flag set.
        m_window->folderPicker->hold = true;
        m_window->folderPicker->answers.append(path("app"));
        auto first = m_view->_pickDirectory();
        QCOMPARE(c().read(isPickingDirectoryProvider), true);
        // The second request returns at once without opening the picker and only logs a line.
        QCoro::waitFor(m_view->_pickDirectory());
        QCOMPARE(m_window->folderPicker->opened, 1);
        QVERIFY(
            console.contains(QStringLiteral("Directory picker already active, ignoring request")));
        m_window->folderPicker->release();
        // After release the held pick completes and loads its queued folder.
        QCoro::waitFor(std::move(first));
        QCOMPARE(c().read(projectDirectoryProvider), std::optional<QString>(path("app")));
    }

    void pickDirectory_unreadableFolder_emptiesAndAsksForPermission()
    {
        pick(path("app"));
        c().notifier(selectedFilesProvider).toggleFile(path("app/README.md"));
        c().set(generatedContentProvider, std::optional<QString>(QStringLiteral("contents")));
        test::ConsoleCapture console;
        // "gone" was never created, so loading it fails.
        pick(path("gone"));
        QCOMPARE(console.matching(QStringLiteral("Cannot access directory: ")).size(), 1);
        // The project folder stays at app even though the tree, selection and generated content
        // are all emptied.
        QCOMPARE(c().read(projectDirectoryProvider), std::optional<QString>(path("app")));
        QVERIFY(c().read(fileTreeProvider)->empty());
        QVERIFY(c().read(selectedFilesProvider)->isEmpty());
        QCOMPARE(c().read(generatedContentProvider), std::optional<QString>());
        QCOMPARE(c().read(isLoadingProjectProvider), false);
        // The path bar stays visible after the failed load, and a permission dialog opens on top
        // of the view.
        QVERIFY(m_view->findChild<QWidget *>(QStringLiteral("pathBar"))->isVisible());
        auto *dialog = ModalDialog::top(m_view.get());
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("permissionDialog")));
    }

    void pickDirectory_pickerFails_resetsFlagsAndAsksForPermission()
    {
        test::ConsoleCapture console;
        // With an error set, the fake picker fails instead of answering; the message is logged
        // after the "Error picking directory: " prefix.
        m_window->folderPicker->error = QStringLiteral("no display");
        QCoro::waitFor(m_view->_pickDirectory());
        // Exactly one console line is expected, so the failure logs nothing else.
        QCOMPARE(console.lines(),
                 QStringList{QStringLiteral("Error picking directory: no display")});
        QCOMPARE(c().read(isPickingDirectoryProvider), false);
        QCOMPARE(c().read(isLoadingProjectProvider), false);
        QVERIFY(ModalDialog::top(m_view.get()));
    }

    void permissionDialog_texts_andQuitEndsProcess()
    {
        m_view->_showPermissionDeniedDialog();
        auto *dialog = ModalDialog::top(m_view.get());
        QVERIFY(dialog);
        const QString steps =
            dialog->findChild<QLabel *>(QStringLiteral("permissionSteps"))->text();
        // Splitting on newlines gives one entry per text line, and empty strings stand for the
        // blank lines.
        QCOMPARE(
            steps.split(QLatin1Char('\n')),
            (QStringList{
                QStringLiteral("Please follow these steps:"), QString(),
                QStringLiteral("1. Go to System Settings > Privacy & Security > Files and Folders"),
                QStringLiteral("2. Find this app in the list"),
                QStringLiteral("3. Enable access to \"Desktop Folder\", \"Documents Folder\", and "
                               "\"Downloads Folder\""),
                QStringLiteral("4. Restart the app completely (not just hot restart)"), QString(),
                QStringLiteral("If the problem persists, try removing extended attributes:"),
                QStringLiteral("Open Terminal and run: xattr -cr \"/path/to/your/folder\"")}));
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text()
                == QStringLiteral("Permission Required"));
        button(dialog, QStringLiteral("OK"))->click();
        // QTRY_VERIFY keeps processing events while it polls, so the dialog may close after the
        // click returns.
        QTRY_VERIFY(!ModalDialog::top(m_view.get()));
        // OK only closes the dialog; no exit code is recorded.
        QVERIFY(m_window->processExit->codes.isEmpty());

        m_view->_showPermissionDeniedDialog();
        button(ModalDialog::top(m_view.get()), QStringLiteral("Quit App"))->click();
        // Quit App asks the fake process exit for code 0, exactly once.
        QTRY_COMPARE(m_window->processExit->codes, QList<int>{0});
    }

    void clearDirectory_folderSet_forgetsEverything()
    {
        pick(path("app"));
        c().notifier(selectedFilesProvider).toggleFile(path("app/README.md"));
        // A dummy bookmark is stored so the test can show that clearing removes this key as well
        // as the path.
        m_platform->preferences().setString(QStringLiteral("last_project_bookmark"),
                                            QStringLiteral("x"));
        QCoro::waitFor(m_view->_clearDirectory());
        QCOMPARE(c().read(projectDirectoryProvider), std::optional<QString>());
        QVERIFY(c().read(fileTreeProvider)->empty());
        QVERIFY(c().read(selectedFilesProvider)->isEmpty());
        QVERIFY(!m_platform->preferences().getString(QStringLiteral("last_project_path")));
        QVERIFY(!m_platform->preferences().getString(QStringLiteral("last_project_bookmark")));
        // After clearing, the view goes back to the "empty" page.
        QCOMPARE(m_view->currentPage(), QStringLiteral("empty"));
    }

    void clearButton_storeCannotWrite_clearsScreenAndSaysSo()
    {
        pick(path("app"));
        c().notifier(selectedFilesProvider).toggleFile(path("app/README.md"));
        // Every preference write now fails, so forgetting the saved folder fails partway through.
        m_platform->preferences().failWrites = true;
        test::ConsoleCapture console;
        // Clicked through the real button, so the clear runs from its handler; the QTRY below
        // waits for that asynchronous work.
        m_view->findChild<QToolButton *>(QStringLiteral("clearDirectoryButton"))->click();
        // Only one line may contain "Error", and it carries the view's prefix and the store's
        // reason.
        QTRY_COMPARE(console.matching(QStringLiteral("Error")),
                     QStringList{QStringLiteral("[FileTreeView] Error forgetting the project "
                                                "folder: the preference file cannot be written")});
        // Even though the store failed, the project folder, tree and selection are all cleared and
        // the empty page shows.
        QCOMPARE(c().read(projectDirectoryProvider), std::optional<QString>());
        QVERIFY(c().read(fileTreeProvider)->empty());
        QVERIFY(c().read(selectedFilesProvider)->isEmpty());
        QCOMPARE(m_view->currentPage(), QStringLiteral("empty"));
    }

    void controls_everyOne_isNamedForAccessibility()
    {
        pick(path("app"));
        QList<QWidget *> controls;
        for (auto *w : m_view->findChildren<QWidget *>()) {
            if (qobject_cast<QHeaderView *>(w)) // the tree's hidden header
                continue;
            // Buttons, line edits and item views count as controls.
            if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
                || qobject_cast<QAbstractItemView *>(w))
                controls.append(w);
        }
        QCOMPARE(controls.size(), 6); // settings, clear, open, choose, path field, tree
        for (auto *w : controls) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            QVERIFY(iface);
            QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
            // An icon-only tool button, one with empty text, must use its tooltip as its
            // accessible name.
            if (auto *b = qobject_cast<QToolButton *>(w); b && b->text().isEmpty())
                QCOMPARE(iface->text(QAccessible::Name), b->toolTip());
        }
    }

    void treeRow_toggleOrSpace_ticksLikeItsCheckBox_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("ticked");
        // A folder ticks its files in tree order.
        const QStringList lib{path("app/lib/util/x.json"), path("app/lib/main.dart")};
        // Each of the three rows is tried both ways: row 0 is the empty folder, row 1 is lib and
        // row 2 is README.md.
        for (const QString &how : {QStringLiteral("toggle action"), QStringLiteral("space key")}) {
            QTest::addRow("%s: file", qPrintable(how))
                << how << 2 << QStringList{path("app/README.md")};
            QTest::addRow("%s: folder", qPrintable(how)) << how << 1 << lib;
            // Toggling a folder without files selects nothing.
            QTest::addRow("%s: folder without files", qPrintable(how)) << how << 0 << QStringList();
        }
    }
    void treeRow_toggleOrSpace_ticksLikeItsCheckBox()
    {
        QFETCH(QString, how);
        QFETCH(int, row);
        QFETCH(QStringList, ticked);
        pick(path("app"));
        QTreeView *tree = m_view->treeView();
        const QModelIndex index = m_view->model()->index(row, 0);
        QAccessibleInterface *treeIface = QAccessible::queryAccessibleInterface(tree);
        QVERIFY(treeIface);
        // Collapsed, the tree exposes only its three top-level rows as accessible children.
        QCOMPARE(treeIface->childCount(), 3);
        QAccessibleInterface *rowIface = treeIface->child(row);
        QVERIFY(rowIface);
        QCOMPARE(rowIface->role(), QAccessible::TreeItem);
        // The accessible name is the row's display text, and the child index matches the model
        // row.
        QCOMPARE(rowIface->text(QAccessible::Name), index.data().toString());
        QCOMPARE(treeIface->indexOfChild(rowIface), row);
        QVERIFY(rowIface->state().checkable);
        QVERIFY(!rowIface->state().checked);
        QAccessibleActionInterface *actions = rowIface->actionInterface();
        QVERIFY(actions);
        // Toggle is the only action a row offers.
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});

        // Flips the row either through the accessibility action or by pressing Space on it as the
        // tree's current index.
        const auto flip = [&] {
            if (how == QLatin1String("toggle action")) {
                actions->doAction(QAccessibleActionInterface::toggleAction());
            } else {
                tree->setFocus();
                tree->setCurrentIndex(index);
                QTest::keyClick(tree, Qt::Key_Space);
            }
        };
        flip();
        QCOMPARE(c().read(selectedFilesProvider)->paths(), ticked);
        // The row reads as checked only if the flip selected something, so the empty folder stays
        // unchecked.
        QCOMPARE(rowIface->state().checked, !ticked.isEmpty());
        QCOMPARE(index.data(Qt::CheckStateRole).value<Qt::CheckState>(),
                 ticked.isEmpty() ? Qt::Unchecked : Qt::Checked);
        // A second flip clears the whole selection; for the empty folder the selection was already
        // empty.
        flip();
        QVERIFY(c().read(selectedFilesProvider)->isEmpty());
        QVERIFY(!rowIface->state().checked);
    }

    void treeRows_expanded_becomeAccessibleChildren()
    {
        pick(path("app"));
        QTreeView *tree = m_view->treeView();
        QAccessibleInterface *treeIface = QAccessible::queryAccessibleInterface(tree);
        QAccessibleInterface *lib = treeIface->child(1);
        QVERIFY(lib->state().expandable);
        QVERIFY(lib->state().collapsed);
        // Expanding lib inserts its children after it in display order; util itself stays
        // collapsed, so x.json is not listed.
        tree->expand(m_view->model()->index(1, 0));
        QVERIFY(lib->state().expanded);
        // The index order becomes 0 empty, 1 lib, 2 util, 3 main.dart and 4 README.md.
        QCOMPARE(treeIface->childCount(), 5); // empty, lib, util, main.dart, README.md
        QCOMPARE(treeIface->child(3)->text(QAccessible::Name), QStringLiteral("main.dart"));
        QCOMPARE(treeIface->child(4)->text(QAccessible::Name), QStringLiteral("README.md"));
    }

    void clearOrPick_scanStillRunning_scanPublishesNothing_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::addRow("clear") << true;
        QTest::addRow("pick another folder") << false;
    }
    void clearOrPick_scanStillRunning_scanPublishesNothing()
    {
        QFETCH(bool, clear);
        QList<QStringList> published;
        // Records the outline of every tree the provider publishes; the handle is kept in `sub`
        // for the whole test.
        auto sub = c().listen(fileTreeProvider, [&](const FileTree &, const FileTree &next) {
            published.append(test::outline(*next));
        });
        // The app scan is started directly through the notifier and is still running when the
        // clear or the second pick happens.
        auto running = c().notifier(fileTreeProvider).loadDirectory(path("app"));
        if (clear)
            QCoro::waitFor(m_view->_clearDirectory());
        else
            pick(path("other"));
        // The first scan is awaited so that anything it might publish late would land in
        // `published`.
        QCoro::waitFor(std::move(running));
        // The last published tree is empty after a clear, or other's single file after the pick.
        QCOMPARE(published.last(), clear ? QStringList{} : test::list({"f notes.txt"}));
        // README.md exists only under app, so its absence shows the first scan published nothing.
        for (const QStringList &tree : published)
            QVERIFY(!tree.contains(QStringLiteral("f README.md"))); // the cancelled scan's
    }

    void modelCheckState_ticks_followAndChangeSelection()
    {
        pick(path("app"));
        auto *model = m_view->model();
        const QModelIndex empty = model->index(0, 0);
        const QModelIndex lib = model->index(1, 0);
        const QModelIndex readme = model->index(2, 0);
        // Under lib the folder util comes first (row 0) and main.dart second (row 1), matching the
        // tree order.
        const QModelIndex util = model->index(0, 0, lib);
        const QModelIndex main = model->index(1, 0, lib);
        QCOMPARE(main.data().toString(), QStringLiteral("main.dart"));
        QVERIFY(!main.data(Qt::ToolTipRole).isValid()); // rows show their name only
        // A child of a top-level row has depth 1; the top-level rows have depth 0.
        QCOMPARE(main.data(FileTreeModel::DepthRole).toInt(), 1);
        QCOMPARE(model->parent(main), lib);

        QVERIFY(model->setData(main, Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(c().read(selectedFilesProvider)->paths(), QStringList{path("app/lib/main.dart")});
        QCOMPARE(main.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        // Partly selected folder: unticked, no highlight.
        QCOMPARE(lib.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
        QCOMPARE(lib.data(FileTreeModel::SelectedRole).toBool(), false);

        // Ticking lib adds the files that are still missing after the ones already chosen:
        // main.dart stays first and x.json follows. Ticking it from empty gives x.json before
        // main.dart.
        QVERIFY(model->setData(lib, Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(c().read(selectedFilesProvider)->paths(),
                 (QStringList{path("app/lib/main.dart"), path("app/lib/util/x.json")}));
        QCOMPARE(lib.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        // util now reads as checked because every file under it is selected.
        QCOMPARE(util.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

        // Unticking a folder removes every file under it, leaving the selection empty.
        model->setData(lib, Qt::Unchecked, Qt::CheckStateRole);
        QVERIFY(c().read(selectedFilesProvider)->isEmpty());

        // A folder without files never ticks.
        model->setData(empty, Qt::Checked, Qt::CheckStateRole);
        QVERIFY(c().read(selectedFilesProvider)->isEmpty());
        QCOMPARE(empty.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);

        // tap on a file row ticks it, just as setData does.
        model->tap(readme);
        QCOMPARE(c().read(selectedFilesProvider)->paths(), QStringList{path("app/README.md")});
    }

    void rowClicks_checkBoxTicksAndRowTapExpands()
    {
        pick(path("app"));
        QTreeView *tree = m_view->treeView();
        auto *model = m_view->model();
        const QModelIndex lib = model->index(1, 0);
        const QRect libRow = tree->visualRect(lib);
        // Every row has the delegate's fixed height.
        QCOMPARE(libRow.height(), FileTreeRowDelegate::rowHeight);
        // A click 60 px right of the row's centre lands on the row body, which expands the folder
        // instead of ticking it.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, libRow.center() + QPoint(60, 0));
        QVERIFY(tree->isExpanded(lib));
        const QModelIndex main = model->index(1, 0, lib);
        // checkBoxRect takes the row rectangle and the row depth, here 1 for main.dart inside lib.
        const QRect box = FileTreeRowDelegate::checkBoxRect(tree->visualRect(main), 1);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(c().read(selectedFilesProvider)->paths(), QStringList{path("app/lib/main.dart")});
        // A second click on the same box unticks the file.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
        QVERIFY(c().read(selectedFilesProvider)->isEmpty());
    }

    void collapse_folder_forgetsExpansionBelow()
    {
        pick(path("app"));
        QTreeView *tree = m_view->treeView();
        auto *model = m_view->model();
        const QModelIndex lib = model->index(1, 0);
        const QModelIndex util = model->index(0, 0, lib);
        tree->expand(lib);
        tree->expand(util);
        QVERIFY(tree->isExpanded(util));
        // Collapsing lib drops util's expanded state, so expanding lib again shows util collapsed.
        tree->collapse(lib);
        tree->expand(lib);
        QVERIFY(!tree->isExpanded(util));
    }

    void paintFolderRow_expansion_drawsFolderGlyphInPrimary_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<double>("opacity");
        // The folder glyph's opacity is 0.6 when collapsed and 0.8 when expanded.
        QTest::addRow("collapsed") << false << 0.6;
        QTest::addRow("expanded") << true << 0.8;
    }
    void paintFolderRow_expansion_drawsFolderGlyphInPrimary()
    {
        QFETCH(bool, expanded);
        QFETCH(double, opacity);
        pick(path("app"));
        QTreeView *tree = m_view->treeView();
        const QModelIndex lib = m_view->model()->index(1, 0);
        QVERIFY(m_view->model()->item(lib)->isDirectory);
        tree->setExpanded(lib, expanded);

        // Depth 0: 16 px lead, 16 px arrow and a 4 px gap put the 16 px folder icon at x = 36.
        const QRect row(0, 0, 300, FileTreeRowDelegate::rowHeight);
        const QRectF iconSquare(36, row.center().y() - 8 + 0.5, 16, 16);
        // The aligned rectangle covers the half-pixel offset: it is 16 px wide but 17 px high,
        // since y + 0.5 rounds down and y + 16.5 rounds up.
        const QRect crop = iconSquare.toAlignedRect();
        const QColor colour = withOpacity(currentTheme(tree)->colorScheme.primary, opacity);
        // Draws one glyph alone into a transparent image the size of the row and crops it to the
        // icon square, so the comparison covers only the icon.
        const auto glyphImage = [&](char16_t glyph) {
            QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            drawIcon(p, iconSquare, glyph, colour, 16);
            p.end();
            return image.copy(crop);
        };
        QImage painted(row.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter p(&painted);
            QStyleOptionViewItem option;
            option.rect = row;
            // Paints the row through the tree's own delegate, with a default option whose only
            // setting is the rectangle.
            tree->itemDelegate()->paint(&p, option, lib);
        }
        // The closed folder glyph is expected in both data rows; only its opacity changes with
        // expansion.
        const QImage expected = glyphImage(icons::folder);
        QVERIFY(expected != glyphImage(icons::folderOpen)); // the two glyphs can be told apart
        QCOMPARE(painted.copy(crop), expected);
    }

    void fileIconStyle_nameEnding_picksIconAndColour_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("glyph");
        QTest::addColumn<QRgb>("color");
        // Built the same way as in the test body, so the onSurface colour expected for txt
        // matches.
        const auto theme = buildTheme(QColor::fromRgba(0xFFF97316), Brightness::light);
        // The accent row and the primary rows expect the seed colour that is passed to buildTheme.
        QTest::addRow("dart: accent") << QStringLiteral("main.dart") << 0xe86f << QRgb(0xFFF97316);
        QTest::addRow("json") << QStringLiteral("a.json") << 0xead3 << QRgb(0xFF4CAF50);
        QTest::addRow("yaml") << QStringLiteral("a.yaml") << 0xe8b8 << QRgb(0xFFE040FB);
        QTest::addRow("yml") << QStringLiteral("a.yml") << 0xe8b8 << QRgb(0xFFE040FB);
        QTest::addRow("md") << QStringLiteral("README.md") << 0xe873 << QRgb(0xFF9E9E9E);
        QTest::addRow("txt: on surface")
            << QStringLiteral("n.txt") << 0xef42 << theme.colorScheme.onSurface.rgba();
        QTest::addRow("gitignore") << QStringLiteral(".gitignore") << 0xe15d << QRgb(0xFFF44336);
        // Matching is case-sensitive: "A.JSON" gets the same glyph and colour as a name with no
        // known ending.
        QTest::addRow("case matters") << QStringLiteral("A.JSON") << 0xe24d << QRgb(0xFFF97316);
        QTest::addRow("other: primary") << QStringLiteral("Makefile") << 0xe24d << QRgb(0xFFF97316);
    }
    void fileIconStyle_nameEnding_picksIconAndColour()
    {
        QFETCH(QString, name);
        QFETCH(int, glyph);
        QFETCH(QRgb, color);
        const auto theme = buildTheme(QColor::fromRgba(0xFFF97316), Brightness::light);
        // fileIconStyle picks both the glyph and the colour from the file name and the theme.
        const auto style = fileIconStyle(name, theme);
        QCOMPARE(int(style.glyph), glyph);
        QCOMPARE(style.color.rgba(), color);
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because a Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(FileTreeViewTest)
#include "file_tree_view_test.moc"
