/*
 * Presents an immutable file tree as a one-column item model and draws its rows. Each index
 * carries its FileItem's address, and m_nodes, rebuilt on setTree, maps that address to parent,
 * row and depth, so parent() and DepthRole need no search. Check states are read from the current
 * selection. Ticking or tapping does not change the model but goes to the selection provider's
 * notifier, so the new state shows only once a selection is passed back through setSelection. The
 * row delegate paints icon, box and name and turns left clicks into ticks, expansions or taps.
 */
#include "widgets/file_tree/file_tree_model.h"

#include "widgets/file_tree/file_tree_rules.h"
#include "widgets/kit/focus_ring.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/style_kit.h"
#include "widgets/scope/provider_scope.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTreeView>

namespace quillmere {

FileIconStyle fileIconStyle(const QString &name, const AppTheme &theme)
{
    struct Rule
    {
        QLatin1String ending;
        char16_t glyph;
        QRgb color; // 0: taken from the theme below
    };
    static const Rule rules[] = {
        {QLatin1String(".dart"), icons::code, 0},
        {QLatin1String(".json"), icons::dataObject, 0xFF4CAF50},
        {QLatin1String(".yaml"), icons::settings, 0xFFE040FB},
        {QLatin1String(".yml"), icons::settings, 0xFFE040FB},
        {QLatin1String(".md"), icons::description, 0xFF9E9E9E},
        {QLatin1String(".txt"), icons::article, 0},
        {QLatin1String(".gitignore"), icons::removeCircleOutline, 0xFFF44336},
    };
    // Rules are tried in order on exact-case name endings, and the first match wins. For example
    // "main.dart" gets the code glyph in the accent, "notes.txt" the article glyph in onSurface,
    // and "README.MD" matches nothing and falls through to the generic file glyph in primary.
    for (const auto &rule : rules) {
        if (!name.endsWith(rule.ending, Qt::CaseSensitive))
            continue;
        if (rule.color)
            return {rule.glyph, QColor::fromRgba(rule.color)};
        if (rule.glyph == icons::code)
            return {rule.glyph, theme.accent};
        return {rule.glyph, theme.colorScheme.onSurface};
    }
    return {icons::insertDriveFile, theme.colorScheme.primary};
}

// ---------------------------------------------------------------------------------------------

FileTreeModel::FileTreeModel(state::Container &container, QObject *parent)
    : QAbstractItemModel(parent)
    , m_container(container)
    , m_tree(std::make_shared<const std::vector<FileItem>>())
    , m_selection(std::make_shared<const PathSet>())
{}

void FileTreeModel::setTree(FileTree tree)
{
    // The reset brackets the swap so views drop every index, whose pointers refer to items of the
    // old tree, before that tree is released. Both maps are keyed by item addresses, so they are
    // rebuilt too.
    beginResetModel();
    m_tree = tree ? std::move(tree) : std::make_shared<const std::vector<FileItem>>();
    m_nodes.clear();
    m_folderTicked.clear();
    indexChildren(nullptr, *m_tree, 0);
    endResetModel();
}

void FileTreeModel::indexChildren(const FileItem *parent, const std::vector<FileItem> &children,
                                  int depth)
{
    // Records each item with its parent (null at top level), its row among its siblings and its
    // depth, recursing only into directories. For example, a file inside a top-level folder gets
    // that folder, its own row and depth 1.
    for (int row = 0; row < static_cast<int>(children.size()); ++row) {
        const FileItem &child = children[row];
        // These addresses stay valid while m_tree holds the same immutable vectors.
        m_nodes.emplace(&child, Node{parent, row, depth});
        if (child.isDirectory)
            indexChildren(&child, child.children, depth + 1);
    }
}

void FileTreeModel::setSelection(PathSetPtr selection)
{
    m_selection = selection ? std::move(selection) : std::make_shared<const PathSet>();
    // Folder ticks depend on the selection, so their cache is emptied with it.
    m_folderTicked.clear();
    // Every row may change; views repaint only what they show.
    if (!m_tree->empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(m_tree->size()) - 1, 0),
                         {Qt::CheckStateRole, SelectedRole});
}

const FileItem *FileTreeModel::item(const QModelIndex &index) const
{
    // Invalid indexes give nullptr, which childrenOf treats as the root.
    return index.isValid() ? static_cast<const FileItem *>(index.internalPointer()) : nullptr;
}

const std::vector<FileItem> &FileTreeModel::childrenOf(const QModelIndex &parent) const
{
    if (const FileItem *p = item(parent))
        return p->children;
    return *m_tree;
}

QModelIndex FileTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const auto &children = childrenOf(parent);
    // Only column 0 exists; any other column or an out-of-range row gives an invalid index.
    if (column != 0 || row < 0 || row >= static_cast<int>(children.size()))
        return {};
    return createIndex(row, 0, const_cast<FileItem *>(&children[row]));
}

QModelIndex FileTreeModel::parent(const QModelIndex &child) const
{
    const FileItem *c = item(child);
    if (!c)
        return {};
    const auto it = m_nodes.find(c);
    // Top-level items are stored with a null parent and get the invalid root index.
    if (it == m_nodes.end() || !it->second.parent)
        return {};
    const FileItem *p = it->second.parent;
    // The parent's own row comes from its m_nodes entry.
    return createIndex(m_nodes.at(p).row, 0, const_cast<FileItem *>(p));
}

int FileTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(childrenOf(parent).size());
}

int FileTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool FileTreeModel::isSelected(const FileItem &item) const
{
    // A file is ticked when its path is in the selection.
    if (!item.isDirectory)
        return m_selection->contains(item.path);
    // A folder's answer comes from _areAllChildFilesSelected and is cached per folder until the
    // selection or the tree changes.
    auto it = m_folderTicked.find(&item);
    if (it == m_folderTicked.end())
        it = m_folderTicked.emplace(&item, _areAllChildFilesSelected(item, *m_selection)).first;
    return it->second;
}

QVariant FileTreeModel::data(const QModelIndex &index, int role) const
{
    const FileItem *node = item(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return oneLineName(node->name);
    case Qt::CheckStateRole:
        // Folders show only Checked or Unchecked, never a partial state.
        return isSelected(*node) ? Qt::Checked : Qt::Unchecked;
    case SelectedRole:
        return isSelected(*node);
    case DepthRole:
        return m_nodes.at(node).depth;
    case ItemRole:
        return QVariant::fromValue(static_cast<const void *>(node));
    default:
        return {};
    }
}

bool FileTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const FileItem *node = item(index);
    if (!node || role != Qt::CheckStateRole)
        return false;
    const bool wanted = value.value<Qt::CheckState>() == Qt::Checked;
    // Writing the state already shown returns false and leaves the selection alone.
    if (wanted == isSelected(*node))
        return false;
    auto &selection = m_container.notifier(selectedFilesProvider);
    // Folders toggle as a whole through _toggleDirectorySelection; files toggle one path.
    if (node->isDirectory)
        _toggleDirectorySelection(*node, selection);
    else
        selection.toggleFile(node->path);
    return true;
}

Qt::ItemFlags FileTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid row is enabled and user-checkable, so CheckableTreeView's Space and Toggle work
    // on files and folders alike.
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

void FileTreeModel::tap(const QModelIndex &index)
{
    // Folders are ignored here; the delegate expands them instead.
    if (const FileItem *node = item(index); node && !node->isDirectory)
        _handleTap(*node, false, m_container.notifier(selectedFilesProvider));
}

// ---------------------------------------------------------------------------------------------

namespace {
// Horizontal row layout in pixels. kArrow + kGap equals kFileGap, so files and folders put their
// icon, and so their check box, at the same x.
constexpr int kIndentStep = 16;
constexpr int kLeading = 16;
constexpr int kTrailing = 16;
constexpr int kArrow = 16;
constexpr int kFileGap = 20;
constexpr int kIcon = 16;
constexpr int kGap = 4;
// A compact check box at 80 %: an 18 px box in a 32 px touch area becomes 14 in 26.
constexpr int kCheckArea = 26;
constexpr int kCheckBox = 14;
} // namespace

QRect FileTreeRowDelegate::checkBoxRect(const QRect &row, int depth)
{
    // Sums the widths that paint moves past before the box, so the hit area matches the drawing.
    // For example, depth 2 in a 32 px row at (0,0) gives x = 32 + 16 + 20 + 16 + 4 = 88 and y =
    // (32 − 26) / 2 = 3, so a 26×26 area at (88, 3).
    const int x = row.left() + depth * kIndentStep + kLeading + kFileGap + kIcon + kGap;
    return QRect(x, row.top() + (row.height() - kCheckArea) / 2, kCheckArea, kCheckArea);
}

FileTreeRowDelegate::FileTreeRowDelegate(QTreeView *view, FileTreeModel *model)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_model(model)
{}

QSize FileTreeRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(100, rowHeight);
}

void FileTreeRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const FileItem *node = m_model->item(index);
    if (!node)
        return;
    const auto theme = currentTheme(m_view);
    const auto &cs = theme->colorScheme;
    const int depth = index.data(FileTreeModel::DepthRole).toInt();
    const bool selected = index.data(FileTreeModel::SelectedRole).toBool();
    const QRect row = option.rect;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected)
        painter->fillRect(row, withOpacity(cs.primary, theme->opacity.selected));

    int x = row.left() + depth * kIndentStep + kLeading;
    const int cy = row.center().y();
    const auto square = [&](int left, int size) {
        return QRectF(left, cy - size / 2.0 + 0.5, size, size);
    };
    // Folders draw an arrow for their expansion state and then a folder icon, more opaque when
    // open; files skip the arrow's width.
    if (node->isDirectory) {
        const bool expanded = m_view->isExpanded(index);
        drawIcon(*painter, square(x, kArrow), expanded ? icons::arrowDown : icons::arrowRight,
                 withOpacity(cs.onSurface, theme->opacity.muted), kArrow);
        x += kArrow + kGap;
        drawIcon(*painter, square(x, kIcon), icons::folder,
                 withOpacity(cs.primary, expanded ? 0.8 : 0.6), kIcon);
    } else {
        x += kFileGap;
        const auto style = fileIconStyle(node->name, *theme);
        drawIcon(*painter, square(x, kIcon), style.glyph, style.color, kIcon);
    }
    x += kIcon + kGap;

    // The compact check box.
    const QRectF box = square(x + (kCheckArea - kCheckBox) / 2, kCheckBox);
    // The 14 px box is centred in the 26 px area, at x + 6. It is inset by 0.75 px, half the 1.5
    // px outline, so the stroke stays inside the box.
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3.2, 3.2);
    if (selected) {
        painter->fillPath(path, cs.primary);
        QPen tick(cs.onPrimary, 1.8);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter->setPen(tick);
        const QPointF o = box.topLeft();
        const double s = box.width();
        // The tick points are fractions of the box width, so the tick scales with kCheckBox.
        painter->drawPolyline(QPolygonF{o + QPointF(s * 0.22, s * 0.52),
                                        o + QPointF(s * 0.42, s * 0.72),
                                        o + QPointF(s * 0.78, s * 0.3)});
    } else {
        painter->setPen(QPen(withOpacity(cs.onSurface, 0.6), 1.5));
        painter->drawPath(path);
    }
    x += kCheckArea + kGap;

    QFont font = m_view->font();
    font.setPixelSize(13);
    font.setWeight(selected ? QFont::Medium : QFont::Normal);
    painter->setFont(font);
    painter->setPen(selected ? cs.primary : withOpacity(cs.onSurface, 0.9));
    // The name gets whatever space is left before the trailing margin, never a negative width, and
    // elidedLine cuts it to fit.
    const QRect textRect(x, row.top(), std::max(0, row.right() - kTrailing - x), row.height());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      elidedLine(QFontMetrics(font), oneLineName(node->name), textRect.width()));
    // The row that arrows move and Space ticks.
    if (option.state & QStyle::State_HasFocus)
        paintFocusRing(*painter, QRectF(row), *theme);
    painter->restore();
}

bool FileTreeRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonDblClick)
        return true; // a double click is two taps, handled on release
    // Only the release of a left click acts here; presses and other events go on to the view.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const FileItem *node = m_model->item(index);
    if (!node)
        return false;
    const int depth = index.data(FileTreeModel::DepthRole).toInt();
    // The same area as checkBoxRect, so a click anywhere in the 26 px area ticks the row, not just
    // on the drawn box.
    if (checkBoxRect(option.rect, depth).contains(mouse->position().toPoint())) {
        const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        m_model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    } else if (node->isDirectory) {
        m_view->setExpanded(index, !m_view->isExpanded(index));
    } else {
        m_model->tap(index);
    }
    // The release is always consumed, so the view does not also act on it.
    return true;
}

} // namespace quillmere
