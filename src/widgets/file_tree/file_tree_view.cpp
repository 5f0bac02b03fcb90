/*
 * Builds the left pane of the window: a title bar, a path bar made the first time a project folder
 * is set, and a stack of pages (empty, loading, tree) chosen from container state. The constructor
 * binds the pane to state providers, so changes to the project directory, the loading flag, the
 * tree, the selection or the theme update the path field, the visible page, the model and
 * repaints. Picking runs as a detached coroutine: _pickDirectory refuses a second picker, and
 * pickAndLoad drops the old project's state, probes access, then stores and loads the folder while
 * the loading flag drives updatePage. Pages and the path bar are built on first need and then
 * kept, and the tab order is patched as each appears. Clearing resets the same state and saves an
 * empty project path.
 */
#include "widgets/file_tree/file_tree_view.h"

#include "providers/file_system_provider.h"
#include "providers/platform_provider.h"
#include "utils/console.h"
#include "utils/task_errors.h"
#include "widgets/file_tree/checkable_tree_view.h"
#include "widgets/file_tree/file_tree_model.h"
#include "widgets/kit/empty_state.h"
#include "widgets/kit/glyph_label.h"
#include "widgets/kit/icon_button.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/kit/progress_ring.h"
#include "widgets/kit/style_kit.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"
#include "widgets/shell/routes.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <stdexcept>

namespace quillmere {

// Starts false; pickAndLoad sets it before opening the picker, and _pickDirectory reads it to
// refuse a second pick while one is open.
const state::StateProvider<bool> isPickingDirectoryProvider("isPickingDirectoryProvider",
                                                            [](state::Ref &) { return false; });

namespace {

/// What came of a pick.
enum class Picked { nothing, loaded, unreadable };

/// Picks a folder and loads its tree. Stops early, with nothing, when the picker is cancelled or
/// the container goes away meanwhile.
QCoro::Task<Picked> pickAndLoad(QPointer<state::Container> container)
{
    // Set before anything can fail or suspend, so a second click during the await below is
    // refused; if this task throws, _pickDirectory resets the flag when it gets no outcome.
    container->set(isPickingDirectoryProvider, true);
    auto picker = container->read(folderPickerProvider);
    // A missing picker becomes an exception, reported through the logErrors wrapper in
    // _pickDirectory and answered there with the permission dialog.
    if (!picker)
        throw std::runtime_error("no folder picker is available");
    // In the current project folder, else the home folder; never the process's own folder.
    const QString startFolder =
        container->read(projectDirectoryProvider).value_or(QDir::homePath());
    // Control returns to the event loop while the picker is open, so the container may be
    // destroyed meanwhile; the QPointer goes null in that case, which the next check catches.
    const std::optional<QString> picked = co_await picker->pickFolder(startFolder);
    if (!container)
        co_return Picked::nothing;
    // Cleared once the picker closes, whether it returned a folder or was cancelled, so a cancel
    // leaves every other state untouched.
    container->set(isPickingDirectoryProvider, false);
    if (!picked)
        co_return Picked::nothing;

    // Everything tied to the old folder is dropped before the new one loads: selection, processed
    // files, generated content, running scans and the tree. The tree becomes an empty vector, so
    // the model shows no stale rows while loading.
    container->notifier(selectedFilesProvider).clear();
    container->notifier(processedFilesProvider).clear();
    container->set(generatedContentProvider, std::optional<QString>());
    container->notifier(fileTreeProvider).cancelScans();
    container->notifier(fileTreeProvider).setState(std::make_shared<const std::vector<FileItem>>());
    // Through the binding to updatePage this switches the pane to the loading page, building it if
    // needed.
    container->set(isLoadingProjectProvider, true);
    // The normalized path is the one probed, stored and loaded below, so all three agree.
    const QString path = ProjectDirectoryPreferences::normalizeMacOSPath(*picked);

    // A non-empty result is an error text. Only the loading flag is reset; the project directory
    // is left as it was, and the caller shows the permission dialog for an unreadable outcome.
    if (const auto error = probeDirectoryAccess(path)) {
        consoleLine(QStringLiteral("Cannot access directory: ") + *error);
        container->set(isLoadingProjectProvider, false);
        co_return Picked::unreadable;
    }
    // Stored before loading, so its binding shows the path bar and the new path while the tree is
    // still being read.
    co_await container->notifier(projectDirectoryProvider).setProjectDirectory(path);
    if (!container)
        co_return Picked::nothing;
    // Fills fileTreeProvider, whose binding hands the new tree to m_model->setTree.
    co_await container->notifier(fileTreeProvider).loadDirectory(path);
    if (!container)
        co_return Picked::nothing;
    // Cleared last: with a folder set and loading false, updatePage moves from the loading page to
    // the tree page only once the tree is in.
    container->set(isLoadingProjectProvider, false);
    co_return Picked::loaded;
}

/// Shows the permission dialog; its "Quit App" ends the process.
QCoro::Task<> quitIfAsked(QWidget *context, QWidget *content)
{
    // Read before the await, while context is alive; if no exit service exists, "Quit App" just
    // closes the dialog.
    const auto exit = containerOf(context).read(processExitProvider);
    // Only the button added with the value "quit" ends the process; the OK button carries no
    // value.
    const auto answer = co_await showModalDialog(context, content);
    if (answer && answer->toString() == QLatin1String("quit") && exit)
        exit->exit(0);
}

} // namespace

FileTreeView::FileTreeView(state::Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("FileTreeView"));
    // Registers the container for this widget; quitIfAsked later finds it again through
    // containerOf(this).
    setProviderScope(this, &container);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleBar());
    m_titleLine = new QWidget(this);
    m_titleLine->setObjectName(QStringLiteral("titleLine"));
    m_titleLine->setFixedHeight(1);
    setVariant(m_titleLine, Variant::accentRule);
    layout->addWidget(m_titleLine);
    // The path bar follows, once a project folder is set.

    // The pages start with the empty one, shown until a project folder is set; the loading page
    // and the tree are built when first shown. Each page is made in the stack, where it stays.
    m_pages = new QStackedWidget(this);
    // Made before any tree view so the bindings below can feed it tree and selection even while
    // the tree page is not built.
    m_model = new FileTreeModel(container, this);
    m_emptyPage = buildEmptyPage();
    m_pages->addWidget(m_emptyPage);
    layout->addWidget(m_pages, 1);

    // Runs on every project directory change. The first folder builds the path bar; afterwards the
    // bar is only shown or hidden, never rebuilt. A cleared folder hides it and empties the field.
    state::bind(this, container, projectDirectoryProvider,
                [this](const std::optional<QString> &dir) {
                    if (dir && !m_pathBar)
                        buildPathBar();
                    if (m_pathBar) {
                        m_pathBar->setVisible(dir.has_value());
                        m_pathField->setText(dir.value_or(QString()));
                        // setText leaves the cursor at the end; moving it to 0 shows the start of
                        // a long path.
                        m_pathField->setCursorPosition(0);
                    }
                    // The page depends on both the folder and the loading flag, so both bindings
                    // call updatePage.
                    updatePage();
                });
    state::bind(this, container, fileTreeProvider,
                [this](const FileTree &tree) { m_model->setTree(tree); });
    state::bind(this, container, isLoadingProjectProvider, [this](bool) { updatePage(); });
    // The rows are painted from the model's selection, so a viewport update shows the new ticks
    // without resetting rows; before the tree exists there is nothing to repaint.
    state::bind(this, container, selectedFilesProvider, [this](const PathSetPtr &selection) {
        m_model->setSelection(selection);
        if (m_tree)
            m_tree->viewport()->update();
    });
    state::bind(this, container, currentThemeProvider, [this](const ThemePtr &) { applyTheme(); });
}

QWidget *FileTreeView::buildTitleBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 34, 16, 12);
    row->setSpacing(0);
    m_logo = new GlyphLabel(icons::autoAwesome, 18, bar);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setAccessibleName(QStringLiteral("Logo"));
    setVariant(m_logo, Variant::accent);
    row->addWidget(m_logo);
    row->addSpacing(8);
    m_title = plainLabel(QStringLiteral("Quillmere"), bar);
    m_title->setObjectName(QStringLiteral("appTitle"));
    QFont titleFont = font();
    titleFont.setFamilies(titleFontFamilies());
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_title->setFont(titleFont);
    setVariant(m_title, Variant::accent);
    row->addWidget(m_title);
    row->addStretch(1);
    m_settingsButton = new IconButton(icons::settings, QStringLiteral("Settings"), bar);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    // The root supplies the settings screen; without it the button cannot be used.
    const ContentScreenPtr settings = m_container.read(settingsScreenProvider);
    // Read once here rather than bound: the button's enabled state reflects the provider's value
    // when the pane is built.
    m_settingsButton->setEnabled(settings != nullptr);
    connect(m_settingsButton, &QToolButton::clicked, this,
            [this] { navigateTo(this, Route::settings); });
    row->addWidget(m_settingsButton);
    return bar;
}

// Called only from the project directory binding, the first time a folder is set; the bar lives
// until the pane does.
void FileTreeView::buildPathBar()
{
    m_pathBar = new QWidget(this);
    m_pathBar->setObjectName(QStringLiteral("pathBar"));
    auto *row = new QHBoxLayout(m_pathBar);
    row->setContentsMargins(16, 12, 16, 4);
    row->setSpacing(8);
    auto *box = new QFrame(m_pathBar);
    box->setObjectName(QStringLiteral("pathBox"));
    box->setFixedHeight(36);
    setVariant(box, Variant::field);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 0, 8, 0);
    boxRow->setSpacing(6);
    auto *icon = new GlyphLabel(icons::folderOpen, 18, box);
    icon->setObjectName(QStringLiteral("pathIcon"));
    icon->setAccessibleName(QStringLiteral("Project directory"));
    setVariant(icon, Variant::accent);
    boxRow->addWidget(icon);
    m_pathField = new QLineEdit(box);
    m_pathField->setObjectName(QStringLiteral("pathField"));
    // The field only displays the project path; it changes through the two buttons beside it.
    m_pathField->setReadOnly(true);
    m_pathField->setFrame(false);
    setVariant(m_pathField, Variant::plain);
    m_pathField->setPlaceholderText(QStringLiteral("Project directory path"));
    m_pathField->setAccessibleName(QStringLiteral("Project directory path"));
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    m_pathField->setFont(mono);
    boxRow->addWidget(m_pathField, 1);
    row->addWidget(box, 1);

    auto *clear = new IconButton(icons::close, QStringLiteral("Clear Directory"), m_pathBar);
    clear->setObjectName(QStringLiteral("clearDirectoryButton"));
    connect(clear, &QToolButton::clicked, this, [this] {
        // Started without awaiting; any error the task raises is reported with the given lead
        // text.
        startDetached(_clearDirectory(),
                      errorLead(QStringLiteral("FileTreeView"),
                                QStringLiteral("forgetting the project folder")));
    });
    row->addWidget(clear);
    auto *open = new IconButton(icons::folderOpen, QStringLiteral("Open Directory"), m_pathBar);
    open->setObjectName(QStringLiteral("openDirectoryButton"));
    connect(open, &QToolButton::clicked, this, [this] { startPick(); });
    row->addWidget(open);
    // Below the title, and reached by Tab right after the settings button however late it is
    // built.
    static_cast<QBoxLayout *>(layout())->insertWidget(2, m_pathBar);
    QWidget::setTabOrder(m_settingsButton, m_pathField);
    QWidget::setTabOrder(m_pathField, clear);
    QWidget::setTabOrder(clear, open);
    // The choose button and the tree may not exist yet; buildTreePage links the tree itself when
    // it is built later.
    if (m_chooseButton)
        QWidget::setTabOrder(open, m_chooseButton);
    if (m_tree)
        QWidget::setTabOrder(m_chooseButton, m_tree);
}

// Built on first need by updatePage and then kept in the stack.
QWidget *FileTreeView::buildLoadingPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("loadingPage"));
    auto *col = new QVBoxLayout(page);
    col->addStretch(1);
    col->addWidget(new ProgressRing(page), 0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto *label = plainLabel(QStringLiteral("Loading project..."), page);
    label->setObjectName(QStringLiteral("loadingText"));
    setVariant(label, Variant::muted);
    col->addWidget(label, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return page;
}

// Built in the constructor, so m_chooseButton exists before the path bar or the tree page link to
// it in the tab order.
QWidget *FileTreeView::buildEmptyPage()
{
    auto *page = new EmptyState(icons::folderOpen, QStringLiteral("No Project Loaded"),
                                QStringLiteral("Choose a project directory"), m_pages);
    page->setObjectName(QStringLiteral("emptyPage"));
    auto *choose = page->setAction(QStringLiteral("Choose Directory"), icons::folderOpen);
    choose->setObjectName(QStringLiteral("chooseDirectoryButton"));
    // Kept so later-built widgets can be placed after it in the tab order.
    m_chooseButton = choose;
    connect(choose, &QPushButton::clicked, this, [this] { startPick(); });
    return page;
}

// Called only through treeView(), which adds the page to the stack once.
QWidget *FileTreeView::buildTreePage()
{
    auto *page = new QWidget(m_pages);
    auto *treeLayout = new QVBoxLayout(page);
    treeLayout->setContentsMargins(0, 8, 0, 8);
    m_tree = new CheckableTreeView(page);
    m_tree->setObjectName(QStringLiteral("fileTree"));
    m_tree->setModel(m_model);
    m_tree->setItemDelegate(new FileTreeRowDelegate(m_tree, m_model));
    m_tree->setHeaderHidden(true);
    m_tree->setIndentation(0);
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setExpandsOnDoubleClick(false);
    // The view keeps no selection of its own; ticks come from the selection held in the container.
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    // Reachable by keyboard: arrows move and expand, Space ticks the current row.
    m_tree->setFocusPolicy(Qt::StrongFocus);
    m_tree->setAccessibleName(QStringLiteral("Project Files"));
    m_tree->setFrameShape(QFrame::NoFrame);
    setVariant(m_tree, Variant::plain);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setMouseTracking(false);
    m_tree->viewport()->setAutoFillBackground(false);
    m_tree->setAutoFillBackground(false);
    // Each collapse of a folder also collapses everything expanded below it.
    connect(m_tree, &QTreeView::collapsed, this, &FileTreeView::collapseBelow);
    treeLayout->addWidget(m_tree);
    // Built after the rest of the window, the tree still comes right after the pane's other
    // controls when tabbing.
    QWidget::setTabOrder(m_chooseButton, m_tree);
    return page;
}

// Builds the tree page on first call, so callers get a tree even before any folder is loaded.
QTreeView *FileTreeView::treeView()
{
    if (!m_treePage)
        m_pages->addWidget(m_treePage = buildTreePage());
    return m_tree;
}

QString FileTreeView::currentPage() const
{
    // Compared by pointer; a still-null m_loadingPage never matches, because the stack always
    // holds at least the empty page.
    QWidget *w = m_pages->currentWidget();
    return w == m_emptyPage     ? QStringLiteral("empty")
           : w == m_loadingPage ? QStringLiteral("loading")
                                : QStringLiteral("tree");
}

// Loading wins over the folder: loading true shows the loading page even with no folder; loading
// false with no folder shows the empty page; loading false with a folder builds the tree page if
// needed and shows it.
void FileTreeView::updatePage()
{
    if (m_container.read(isLoadingProjectProvider)) {
        if (!m_loadingPage)
            m_pages->addWidget(m_loadingPage = buildLoadingPage());
        m_pages->setCurrentWidget(m_loadingPage);
    } else if (!m_container.read(projectDirectoryProvider)) {
        m_pages->setCurrentWidget(m_emptyPage);
    } else {
        treeView();
        m_pages->setCurrentWidget(m_treePage);
    }
}

void FileTreeView::collapseBelow(const QModelIndex &index)
{
    // Collapsing forgets the expansion of everything below, so expanding again shows the
    // subfolders collapsed. Only expanded branches need a visit.
    if (m_collapsing)
        return;
    // Each collapse below emits collapsed again and would call back here; with the flag set, those
    // nested calls return at once.
    m_collapsing = true;
    // Depth-first walk with an explicit stack; a collapsed child is never pushed, so its subtree
    // is skipped.
    std::vector<QModelIndex> stack{index};
    std::vector<QModelIndex> expanded;
    while (!stack.empty()) {
        const QModelIndex parent = stack.back();
        stack.pop_back();
        const int rows = m_model->rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex child = m_model->index(r, 0, parent);
            if (m_tree->isExpanded(child)) {
                expanded.push_back(child);
                stack.push_back(child);
            }
        }
    }
    // Collapsed only after the walk, so the walk reads isExpanded before any collapse changes it.
    // Example: A expanded holding B expanded holding C expanded; collapsing A gathers B and C,
    // then collapses both.
    for (const auto &child : expanded)
        m_tree->collapse(child);
    m_collapsing = false;
}

void FileTreeView::applyTheme()
{
    // Controls follow the application style sheet; the rows are painted.
    update();
    // Before the tree is built there is no viewport to repaint.
    if (m_tree)
        m_tree->viewport()->update();
}

void FileTreeView::startPick()
{
    startDetached(_pickDirectory(),
                  errorLead(QStringLiteral("FileTreeView"), QStringLiteral("picking a folder")));
}

// Both pointers are QPointers because the coroutine outlives its awaits; after each await they go
// null if the view or the container was destroyed.
QCoro::Task<> FileTreeView::_pickDirectory()
{
    QPointer<FileTreeView> self(this);
    QPointer<state::Container> container(&m_container);
    if (container->read(isPickingDirectoryProvider)) {
        consoleLine(QStringLiteral("Directory picker already active, ignoring request"));
        co_return;
    }
    // pickAndLoad runs inside logErrors; an empty outcome means it ended with an error, which is
    // logged with this prefix.
    auto picking = logErrors(pickAndLoad(container), QStringLiteral("Error picking directory: "));
    const std::optional<Picked> outcome = co_await picking;
    // After a failure both flags are cleared, so the pane leaves the loading page and a new pick
    // is accepted.
    if (!outcome && container) {
        container->set(isLoadingProjectProvider, false);
        container->set(isPickingDirectoryProvider, false);
    }
    if (!self)
        co_return;
    // A failure counts as unreadable: no outcome → unreadable → dialog. A cancel gives nothing and
    // does nothing.
    if (outcome.value_or(Picked::unreadable) == Picked::unreadable) {
        self->_showPermissionDeniedDialog();
    } else if (outcome == Picked::loaded && self->currentPage() == QLatin1String("tree")) {
        // The files are what the user came for: the keyboard goes to the tree.
        self->m_tree->setFocus(Qt::OtherFocusReason);
    }
}

// Clears the same state as a pick does, then sets the folder to none, whose binding hides the path
// bar and shows the empty page.
QCoro::Task<> FileTreeView::_clearDirectory()
{
    auto &c = m_container;
    c.notifier(selectedFilesProvider).clear();
    c.notifier(processedFilesProvider).clear();
    c.set(generatedContentProvider, std::optional<QString>());
    c.notifier(fileTreeProvider).cancelScans();
    c.notifier(fileTreeProvider).setState(std::make_shared<const std::vector<FileItem>>());
    c.notifier(projectDirectoryProvider).setState(std::nullopt);
    const QString forget; // named: GCC 12 destroys temporaries of a co_await expression twice
    // An empty path is saved, replacing the stored project path.
    co_await ProjectDirectoryPreferences::saveProjectPath(forget);
}

void FileTreeView::_showPermissionDeniedDialog()
{
    auto *card = new DialogCard(this, QStringLiteral("Permission Required"));
    card->setObjectName(QStringLiteral("permissionDialog"));
    auto *lead = plainLabel(
        QStringLiteral("This app needs permission to access files on your device."), card);
    lead->setObjectName(QStringLiteral("permissionLead"));
    lead->setWordWrap(true);
    setVariant(lead, Variant::bodyStrong);
    card->body()->addWidget(lead);
    card->body()->addSpacing(16);
    const QString folders =
        QStringLiteral("\"Desktop Folder\", \"Documents Folder\", and \"Downloads Folder\"");
    const QStringList lines{
        QStringLiteral("Please follow these steps:"),
        QString(),
        QStringLiteral("1. Go to System Settings > Privacy & Security > Files and Folders"),
        QStringLiteral("2. Find this app in the list"),
        QStringLiteral("3. Enable access to ") + folders,
        QStringLiteral("4. Restart the app completely (not just hot restart)"),
        QString(),
        QStringLiteral("If the problem persists, try removing extended attributes:"),
        QStringLiteral("Open Terminal and run: xattr -cr \"/path/to/your/folder\""),
    };
    auto *steps = plainLabel(lines.join(QLatin1Char('\n')), card);
    steps->setObjectName(QStringLiteral("permissionSteps"));
    steps->setWordWrap(true);
    // Plain text, so the quotes and ">" signs are shown as written and not read as rich text.
    steps->setTextFormat(Qt::PlainText);
    setVariant(steps, Variant::body);
    card->body()->addWidget(steps);
    // OK carries no value; "Quit App" carries "quit", the only answer quitIfAsked acts on.
    card->addButton(QStringLiteral("OK"), std::nullopt);
    card->addButton(QStringLiteral("Quit App"), QVariant(QStringLiteral("quit")));
    // The dialog runs in a detached task, so this method returns while it is open.
    startDetached(
        quitIfAsked(this, card),
        errorLead(QStringLiteral("FileTreeView"), QStringLiteral("showing the permission dialog")));
}

} // namespace quillmere
