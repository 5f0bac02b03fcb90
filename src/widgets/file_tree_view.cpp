/*
 * Builds the left pane: a title bar, a path bar hidden until a project folder is set, and a stack
 * holding the loading, empty and tree pages, all made in the constructor. The constructor binds
 * the pane to the container's providers, so changes to the project directory, the loading flag,
 * the tree, the selection or the theme update the path field, the visible page, the model and
 * repaints. Picking a folder is a coroutine that refuses a second picker, drops the old project's
 * state, probes access, then stores and loads the folder while the loading flag drives updatePage;
 * an error or an unreadable folder leads to a permission dialog. applyTheme sets one style sheet
 * for the pane and rebuilds the icons of the buttons that iconButton recorded.
 */
#include "widgets/file_tree_view.h"
#include "utils/error_text.h"

#include "platform/folder_picker.h"
#include "platform/process_exit.h"
#include "platform/registry.h"
#include "providers/file_system_provider.h"
#include "utils/console.h"
#include "widgets/content_preview.h"
#include "widgets/current_theme.h"
#include "widgets/file_tree_model.h"
#include "widgets/icon_font.h"
#include "widgets/modal_dialog.h"
#include "widgets/provider_scope.h"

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

#include <exception>
#include <stdexcept>

namespace quillmere {

// Starts false; _pickDirectory sets it while the picker is open and refuses a second pick while it
// is true.
const state::StateProvider<bool> isPickingDirectoryProvider("isPickingDirectoryProvider",
                                                            [](state::Ref &) { return false; });

namespace {

/// A thin spinning ring.
class ProgressRing : public QWidget
{
public:
    explicit ProgressRing(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(32, 32);
        // 16 ms per tick and 6 degrees per tick: a full turn takes 60 ticks, about 0.96 s.
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // The modulo keeps the angle in 0..354, so it never grows without bound.
            m_angle = (m_angle + 6) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the ring is visible, so a hidden loading page causes no repaints.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(currentTheme(this)->colorScheme.primary, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Angles are in sixteenths of a degree, and Qt counts positive angles counter-clockwise,
        // so the negative start turns the arc clockwise. Example: m_angle 90 gives a start of
        // -1440. The 270-degree span leaves a 90-degree gap, and the 3 px inset keeps the 2 px pen
        // inside the 32 px square.
        p.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

/// The empty state's page, with two faint circles behind its content.
class EmptyPage : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &cs = currentTheme(this)->colorScheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Both circles are placed from the page centre, so they stay behind the content at any
        // size: radius 90 up and left, radius 70 down and right, each at 5% opacity.
        const QPointF c = rect().center();
        p.setBrush(withOpacity(cs.primary, 0.05));
        p.drawEllipse(c + QPointF(-50, -70), 90, 90);
        p.setBrush(withOpacity(cs.secondary, 0.05));
        p.drawEllipse(c + QPointF(60, 40), 70, 70);
    }
};

/// The icon in a rounded square above the empty state's heading.
class RoundedIcon : public QWidget
{
public:
    explicit RoundedIcon(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &cs = currentTheme(this)->colorScheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(cs.primary, 0.1));
        // Corner radius 18 on a 72 px square, with the glyph drawn at 36 px over the whole rect.
        p.drawRoundedRect(QRectF(rect()), 18, 18);
        drawIcon(p, QRectF(rect()), icons::folderOpen, cs.primary, 36);
    }
};

} // namespace

FileTreeView::FileTreeView(state::Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("FileTreeView"));
    setProviderScope(this, &container);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleBar());
    m_titleLine = new QWidget(this);
    m_titleLine->setObjectName(QStringLiteral("titleLine"));
    m_titleLine->setFixedHeight(1);
    // A plain QWidget paints its style-sheet background only with this attribute; without it the
    // rule's colour from applyTheme would not show.
    m_titleLine->setAttribute(Qt::WA_StyledBackground);
    layout->addWidget(m_titleLine);
    // Built now but hidden until the project directory binding reports a folder.
    layout->addWidget(buildPathBar());

    m_pages = new QStackedWidget(this);
    // All pages are built up front; the loading and empty pages have no parent until the stack
    // adopts them through addWidget.
    m_loadingPage = buildLoadingPage();
    m_emptyPage = buildEmptyPage();

    // No parent here either; m_pages->addWidget below reparents it.
    m_treePage = new QWidget;
    auto *treeLayout = new QVBoxLayout(m_treePage);
    treeLayout->setContentsMargins(0, 8, 0, 8);
    m_model = new FileTreeModel(container, this);
    m_tree = new QTreeView(m_treePage);
    m_tree->setObjectName(QStringLiteral("fileTree"));
    m_tree->setModel(m_model);
    m_tree->setItemDelegate(new FileTreeRowDelegate(m_tree, m_model));
    m_tree->setHeaderHidden(true);
    m_tree->setIndentation(0);
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    // The tree never takes keyboard focus; it is worked by mouse only.
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setMouseTracking(false);
    m_tree->viewport()->setAutoFillBackground(false);
    m_tree->setAutoFillBackground(false);
    // Each collapse of a folder also collapses everything expanded below it.
    connect(m_tree, &QTreeView::collapsed, this, &FileTreeView::collapseBelow);
    treeLayout->addWidget(m_tree);

    // The first page added is the one the stack shows until updatePage picks another.
    m_pages->addWidget(m_loadingPage);
    m_pages->addWidget(m_emptyPage);
    m_pages->addWidget(m_treePage);
    layout->addWidget(m_pages, 1);

    state::bind(this, container, projectDirectoryProvider,
                [this](const std::optional<QString> &dir) {
                    m_pathBar->setVisible(dir.has_value());
                    m_pathField->setText(dir.value_or(QString()));
                    // setText leaves the cursor at the end; moving it to 0 shows the start of a
                    // long path.
                    m_pathField->setCursorPosition(0);
                    // The page depends on both the folder and the loading flag, so both bindings
                    // call updatePage.
                    updatePage();
                });
    state::bind(this, container, fileTreeProvider,
                [this](const FileTree &tree) { m_model->setTree(tree); });
    state::bind(this, container, isLoadingProjectProvider, [this](bool) { updatePage(); });
    // Rows are painted from the model's selection, so a viewport update is enough to show new
    // ticks.
    state::bind(this, container, selectedFilesProvider, [this](const PathSetPtr &selection) {
        m_model->setSelection(selection);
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
    // The logo is a single glyph of the icon font; its colour comes from the #logo rule in
    // applyTheme.
    m_logo = new QLabel(QString(QChar(icons::autoAwesome)), bar);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setFont(iconFont(18));
    row->addWidget(m_logo);
    row->addSpacing(8);
    m_title = new QLabel(QStringLiteral("Quillmere"), bar);
    m_title->setObjectName(QStringLiteral("appTitle"));
    QFont titleFont = font();
    titleFont.setFamilies(titleFontFamilies());
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_title->setFont(titleFont);
    row->addWidget(m_title);
    row->addStretch(1);
    m_settingsButton = iconButton(icons::settings, QStringLiteral("Settings"));
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    // The settings screen arrives later; until then the button cannot be used.
    m_settingsButton->setEnabled(false);
    row->addWidget(m_settingsButton);
    return bar;
}

// Each button made here is recorded in m_iconButtons, with its glyph kept as an int property, so
// applyTheme can draw its icon in the current colours; the button has no icon before applyTheme
// runs. Adding it to a layout later moves it under the right parent.
QToolButton *FileTreeView::iconButton(char16_t glyph, const QString &tooltip)
{
    auto *button = new QToolButton(this);
    button->setFixedSize(32, 32);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("glyph", static_cast<int>(glyph));
    button->setIconSize(QSize(18, 18));
    m_iconButtons.append(button);
    return button;
}

QWidget *FileTreeView::buildPathBar()
{
    m_pathBar = new QWidget(this);
    m_pathBar->setObjectName(QStringLiteral("pathBar"));
    auto *row = new QHBoxLayout(m_pathBar);
    row->setContentsMargins(16, 12, 16, 4);
    row->setSpacing(8);
    auto *box = new QFrame(m_pathBar);
    box->setObjectName(QStringLiteral("pathBox"));
    box->setFixedHeight(36);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 0, 8, 0);
    boxRow->setSpacing(6);
    auto *icon = new QLabel(QString(QChar(icons::folderOpen)), box);
    icon->setObjectName(QStringLiteral("pathIcon"));
    icon->setFont(iconFont(18));
    boxRow->addWidget(icon);
    m_pathField = new QLineEdit(box);
    m_pathField->setObjectName(QStringLiteral("pathField"));
    m_pathField->setReadOnly(true);
    m_pathField->setFrame(false);
    m_pathField->setPlaceholderText(QStringLiteral("Project directory path"));
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    m_pathField->setFont(mono);
    boxRow->addWidget(m_pathField, 1);
    row->addWidget(box, 1);

    auto *clear = iconButton(icons::close, QStringLiteral("Clear Directory"));
    clear->setObjectName(QStringLiteral("clearDirectoryButton"));
    // The handler does not await the task; it starts the coroutine and drops the handle.
    connect(clear, &QToolButton::clicked, this,
            [this] { [[maybe_unused]] auto t = _clearDirectory(); });
    row->addWidget(clear);
    auto *open = iconButton(icons::folderOpen, QStringLiteral("Open Directory"));
    open->setObjectName(QStringLiteral("openDirectoryButton"));
    connect(open, &QToolButton::clicked, this,
            [this] { [[maybe_unused]] auto t = _pickDirectory(); });
    row->addWidget(open);
    // Stays hidden until the project directory binding finds a folder.
    m_pathBar->hide();
    return m_pathBar;
}

QWidget *FileTreeView::buildLoadingPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("loadingPage"));
    auto *col = new QVBoxLayout(page);
    col->addStretch(1);
    auto *ring = new ProgressRing(page);
    col->addWidget(ring, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    // Styled by the #loadingText rule in applyTheme.
    auto *label = new QLabel(QStringLiteral("Loading project..."), page);
    label->setObjectName(QStringLiteral("loadingText"));
    col->addWidget(label, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return page;
}

QWidget *FileTreeView::buildEmptyPage()
{
    auto *page = new EmptyPage;
    page->setObjectName(QStringLiteral("emptyPage"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(24, 24, 24, 24);
    col->addStretch(1);
    col->addWidget(new RoundedIcon(page), 0, Qt::AlignHCenter);
    col->addSpacing(20);
    // The object names emptyHeading and emptyLine are what the text-style rules in applyTheme
    // match.
    auto *heading = new QLabel(QStringLiteral("No Project Loaded"), page);
    heading->setObjectName(QStringLiteral("emptyHeading"));
    col->addWidget(heading, 0, Qt::AlignHCenter);
    col->addSpacing(8);
    auto *line = new QLabel(QStringLiteral("Choose a project directory"), page);
    line->setObjectName(QStringLiteral("emptyLine"));
    col->addWidget(line, 0, Qt::AlignHCenter);
    col->addSpacing(24);
    // applyTheme finds this button by its object name to give it a folder icon in the theme's
    // on-primary colour.
    auto *choose = new QPushButton(QStringLiteral("Choose Directory"), page);
    choose->setObjectName(QStringLiteral("chooseDirectoryButton"));
    choose->setCursor(Qt::PointingHandCursor);
    connect(choose, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto t = _pickDirectory(); });
    col->addWidget(choose, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return page;
}

QString FileTreeView::currentPage() const
{
    QWidget *w = m_pages->currentWidget();
    // Anything other than the loading or empty page is reported as "tree".
    return w == m_loadingPage ? QStringLiteral("loading")
           : w == m_emptyPage ? QStringLiteral("empty")
                              : QStringLiteral("tree");
}

// Loading wins over the folder: loading true shows the loading page even with no folder; loading
// false shows the empty page without a folder and the tree page with one.
void FileTreeView::updatePage()
{
    if (m_container.read(isLoadingProjectProvider))
        m_pages->setCurrentWidget(m_loadingPage);
    else if (!m_container.read(projectDirectoryProvider))
        m_pages->setCurrentWidget(m_emptyPage);
    else
        m_pages->setCurrentWidget(m_treePage);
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
    const auto theme = currentTheme(this);
    const auto &cs = theme->colorScheme;
    const QString primary = cssColor(cs.primary);
    TextStyle line = theme->textTheme.bodyMedium;
    // The empty page's second line uses bodyMedium's own colour at 70%, while the loading text
    // uses onSurface at 70%.
    line.color = withOpacity(line.color, 0.7);
    TextStyle loading = theme->textTheme.bodyMedium;
    loading.color = withOpacity(cs.onSurface, 0.7);
    // One style sheet for the whole panel: a single re-polish instead of one per widget.
    setStyleSheet(
        QStringLiteral(
            "QLabel#logo, QLabel#appTitle, QLabel#pathIcon { color: %1; }\n"
            "QWidget#titleLine { background-color: %2; }\n"
            "QToolButton { background-color: %3; border: none; border-radius: 8px; }\n"
            "QToolButton:hover { background-color: %4; }\n"
            "QToolButton:disabled { background-color: %5; }\n"
            "QFrame#pathBox { border: 1px solid %6; border-radius: 12px; background: %7; }\n"
            "QLineEdit#pathField { background: transparent; border: none; color: %8; }\n")
            .arg(primary, cssColor(withOpacity(cs.primary, 0.1)),
                 cssColor(withOpacity(cs.primary, 0.1)), cssColor(withOpacity(cs.primary, 0.18)),
                 cssColor(withOpacity(cs.primary, 0.05)), cssColor(withOpacity(cs.primary, 0.5)),
                 theme->isDark() ? QStringLiteral("transparent") : QStringLiteral("white"),
                 cssColor(cs.onSurface))
        + QStringLiteral(
              "QLabel#emptyHeading { %1 }\nQLabel#emptyLine { %2 }\nQLabel#loadingText { %3 }\n"
              "QPushButton#chooseDirectoryButton { padding: 10px 20px; border-radius: 12px; }\n"
              "QTreeView#fileTree { background: transparent; border: none; }\n")
              .arg(theme->textTheme.titleMedium.css(), line.css(), loading.css()));
    // Icons are rebuilt on each theme change: primary for the normal state and primary at 38% for
    // the disabled one, which the settings button shows while it is disabled.
    for (auto *b : m_iconButtons) {
        const auto glyph = static_cast<char16_t>(b->property("glyph").toInt());
        QIcon icon = glyphIcon(glyph, cs.primary, 18);
        icon.addPixmap(glyphIcon(glyph, withOpacity(cs.primary, 0.38), 18).pixmap(18, 18),
                       QIcon::Disabled);
        b->setIcon(icon);
    }
    m_emptyPage->findChild<QPushButton *>(QStringLiteral("chooseDirectoryButton"))
        ->setIcon(glyphIcon(icons::folderOpen, cs.onPrimary, 18));
    update();
    // Rows are painted with theme colours, so the tree needs a repaint as well.
    m_tree->viewport()->update();
}

QCoro::Task<> FileTreeView::_pickDirectory()
{
    // Both pointers are QPointers because the coroutine outlives its awaits; after each await they
    // go null if the view or the container was destroyed.
    QPointer<FileTreeView> self(this);
    QPointer<state::Container> container(&m_container);
    if (container->read(isPickingDirectoryProvider)) {
        consoleLine(QStringLiteral("Directory picker already active, ignoring request"));
        co_return;
    }
    // Any exception from the picker, the probe or the loading is caught and handled after the try
    // block, together with the denied case.
    std::exception_ptr failure;
    bool denied = false;
    try {
        // Set before any await, so a second click while the picker is open is refused by the check
        // above.
        container->set(isPickingDirectoryProvider, true);
        auto picker = platform::get<platform::FolderPicker>();
        // A missing picker becomes an exception, which ends in the permission dialog.
        if (!picker)
            throw std::runtime_error("no folder picker is available");
        // In the current project folder, else the home folder; never the process's own folder.
        const QString startFolder =
            container->read(projectDirectoryProvider).value_or(QDir::homePath());
        const std::optional<QString> picked = co_await picker->pickFolder(startFolder);
        if (!container)
            co_return;
        // Cleared once the picker closes, whether it returned a folder or was cancelled; a cancel
        // changes nothing else.
        container->set(isPickingDirectoryProvider, false);
        if (!picked)
            co_return;

        // Everything tied to the old folder is dropped before the new one loads; the tree becomes
        // an empty vector, so no stale rows show while loading.
        container->notifier(selectedFilesProvider).clear();
        container->notifier(processedFilesProvider).clear();
        container->set(generatedContentProvider, std::optional<QString>());
        container->notifier(fileTreeProvider).cancelScans();
        container->notifier(fileTreeProvider)
            .setState(std::make_shared<const std::vector<FileItem>>());
        // Through the binding to updatePage this switches the pane to the loading page.
        container->set(isLoadingProjectProvider, true);
        const QString path = ProjectDirectoryPreferences::normalizeMacOSPath(*picked);

        // A non-empty result is an error text; only the loading flag is reset, the project
        // directory is kept, and the dialog is shown at the end.
        if (const auto error = probeDirectoryAccess(path)) {
            consoleLine(QStringLiteral("Cannot access directory: ") + *error);
            container->set(isLoadingProjectProvider, false);
            denied = true;
        } else {
            // Stored before loading, so the path bar shows the new path while the tree is still
            // being read.
            co_await container->notifier(projectDirectoryProvider).setProjectDirectory(path);
            if (!container)
                co_return;
            co_await container->notifier(fileTreeProvider).loadDirectory(path);
            if (!container)
                co_return;
            // Cleared last, so the tree page appears only once the tree is loaded.
            container->set(isLoadingProjectProvider, false);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Example: loadDirectory throws → both flags go false, the pane leaves the loading page, a new
    // pick is accepted, and the permission dialog follows.
    if (failure) {
        consoleLine(QStringLiteral("Error picking directory: ") + errorText(failure));
        if (container) {
            container->set(isLoadingProjectProvider, false);
            container->set(isPickingDirectoryProvider, false);
        }
        denied = true;
    }
    // The dialog is shown only if the view still exists after the awaits.
    if (denied && self)
        self->_showPermissionDeniedDialog();
}

// Clears the same state as a pick does, then sets the folder to none, whose binding hides the path
// bar and shows the empty page; an empty path is then saved as the project path.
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
    co_await ProjectDirectoryPreferences::saveProjectPath(forget);
}

void FileTreeView::_showPermissionDeniedDialog()
{
    // The dialog's text styles are taken from the theme once, when it is built.
    const auto theme = currentTheme(this);
    auto *card = new DialogCard(this, QStringLiteral("Permission Required"));
    card->setObjectName(QStringLiteral("permissionDialog"));
    auto *lead = new QLabel(
        QStringLiteral("This app needs permission to access files on your device."), card);
    lead->setWordWrap(true);
    TextStyle bold = theme->textTheme.bodyMedium;
    // Weight 700 makes the lead line bold against the steps below it.
    bold.weight = 700;
    bold.color = theme->colorScheme.onSurface;
    lead->setStyleSheet(bold.css());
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
    auto *steps = new QLabel(lines.join(QLatin1Char('\n')), card);
    steps->setObjectName(QStringLiteral("permissionSteps"));
    steps->setWordWrap(true);
    // Plain text, so the quotes and ">" signs are shown as written and not read as rich text.
    steps->setTextFormat(Qt::PlainText);
    TextStyle body = theme->textTheme.bodyMedium;
    body.color = theme->colorScheme.onSurface;
    steps->setStyleSheet(body.css());
    card->body()->addWidget(steps);
    // OK carries no value; "Quit App" carries "quit", the only answer the task below acts on.
    card->addButton(QStringLiteral("OK"), std::nullopt);
    card->addButton(QStringLiteral("Quit App"), QVariant(QStringLiteral("quit")));
    // A capture-free lambda called at once: context and content are parameters, which are copied
    // into the coroutine frame, whereas captures of this temporary lambda would not outlive the
    // statement. The method returns while the dialog is open.
    [](QWidget *context, QWidget *content) -> QCoro::Task<> {
        const auto answer = co_await showModalDialog(context, content);
        if (answer && answer->toString() == QLatin1String("quit")) {
            // Without an exit service, "Quit App" just closes the dialog.
            if (auto exit = platform::get<platform::ProcessExit>())
                exit->exit(0);
        }
    }(this, card);
}

} // namespace quillmere
