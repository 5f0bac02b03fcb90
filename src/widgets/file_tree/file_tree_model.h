#pragma once

#include "models/file_item.h"
#include "providers/file_system_provider.h"
#include "widgets/scope/current_theme.h"

#include <QAbstractItemModel>
#include <QStyledItemDelegate>

#include <unordered_map>

class QTreeView;

namespace quillmere {

/// Icon and colour of a file row, by the end of the file's name (exact case).
struct FileIconStyle
{
    char16_t glyph;
    QColor color;
};
FileIconStyle fileIconStyle(const QString &name, const AppTheme &theme);

/// The project tree as an item model: one row per node, children in tree order. Check states
/// follow the selection; checking a row changes the selection through the selection notifier.
class FileTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role { ItemRole = Qt::UserRole + 1, DepthRole, SelectedRole };

    explicit FileTreeModel(state::Container &container, QObject *parent = nullptr);

    void setTree(FileTree tree);
    void setSelection(PathSetPtr selection);
    const FileItem *item(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    /// A tap on the row outside its check box: a file toggles its tick (folders expand, which
    /// the view does).
    void tap(const QModelIndex &index);

private:
    struct Node
    {
        const FileItem *parent;
        int row;
        int depth;
    };
    void indexChildren(const FileItem *parent, const std::vector<FileItem> &children, int depth);
    bool isSelected(const FileItem &item) const;
    const std::vector<FileItem> &childrenOf(const QModelIndex &parent) const;

    state::Container &m_container;
    FileTree m_tree;
    PathSetPtr m_selection;
    std::unordered_map<const FileItem *, Node> m_nodes;
    mutable std::unordered_map<const FileItem *, bool> m_folderTicked; // per selection
};

/// Draws one row of the tree: 32 px high, indented by depth, arrow or gap, icon, compact check
/// box and name; selected rows highlighted. Clicks on the check box tick, elsewhere tap.
class FileTreeRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    FileTreeRowDelegate(QTreeView *view, FileTreeModel *model);

    static constexpr int rowHeight = 32;
    /// Where the check box of a row at `depth` sits within `row`.
    static QRect checkBoxRect(const QRect &row, int depth);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QTreeView *m_view;
    FileTreeModel *m_model;
};

} // namespace quillmere
