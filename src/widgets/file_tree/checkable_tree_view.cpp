/*
 * Gives the check-box tree keyboard and accessibility ways to tick rows. Space or Select on the
 * current row, and a row's Toggle action, both end in toggleCheck, which writes the flipped state
 * through the model's setData and announces the change. A factory, installed by the first view
 * built, gives each view a tree interface whose children are the rows now shown, walked top to
 * bottom with indexBelow; row interfaces are cached per tree and registered with the accessibility
 * layer.
 */
#include "widgets/file_tree/checkable_tree_view.h"

#include "widgets/kit/accessible_leaf.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QPointer>

#include <mutex>

namespace quillmere {

namespace {

bool isCheckable(const QModelIndex &index)
{
    // A row counts only when the model marks it both user-checkable and enabled; invalid indexes
    // never do.
    return index.isValid() && (index.flags() & Qt::ItemIsUserCheckable)
           && (index.flags() & Qt::ItemIsEnabled);
}

/// The rows shown, top to bottom (children of collapsed folders are not shown).
QModelIndex shownRow(const QTreeView *view, int n)
{
    // Each step follows indexBelow from the first top-level row, so row n costs n steps and a
    // past-the-end n gives an invalid index.
    QModelIndex index = view->model() ? view->model()->index(0, 0) : QModelIndex();
    for (int i = 0; i < n && index.isValid(); ++i)
        index = view->indexBelow(index);
    return index;
}

int shownRowCount(const QTreeView *view)
{
    int count = 0;
    for (QModelIndex index = view->model() ? view->model()->index(0, 0) : QModelIndex();
         index.isValid(); index = view->indexBelow(index))
        ++count;
    return count;
}

int shownPosition(const QTreeView *view, const QModelIndex &target)
{
    // Returns -1 when the target is not shown, for example inside a collapsed folder.
    int n = 0;
    for (QModelIndex index = view->model() ? view->model()->index(0, 0) : QModelIndex();
         index.isValid(); index = view->indexBelow(index), ++n) {
        if (index == target)
            return n;
    }
    return -1;
}

/// One row for the accessibility layer: its name, check and expansion state, and "Toggle".
class RowAccessible : public AccessibleItem<CheckableTreeView>
{
public:
    RowAccessible(CheckableTreeView *view, const QModelIndex &index)
        : AccessibleItem(view)
        , m_index(index)
    {}

    bool isValid() const override { return m_view && m_index.isValid(); }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        // The name prefers the model's accessible text and falls back to the display text when
        // that role holds no value.
        if (t == QAccessible::Name)
            return m_index.data(Qt::AccessibleTextRole).isValid()
                       ? m_index.data(Qt::AccessibleTextRole).toString()
                       : m_index.data(Qt::DisplayRole).toString();
        if (t == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }

    QAccessible::Role role() const override { return QAccessible::TreeItem; }

    QStringList actionNames() const override
    {
        // Only checkable rows offer Toggle.
        return isCheckable(m_index) ? QStringList{toggleAction()} : QStringList();
    }
    void doAction(const QString &actionName) override
    {
        // Goes through the view so the action takes the same path as the Space key.
        if (actionName == toggleAction() && isValid())
            m_view->toggleCheck(m_index);
    }
    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        return actionName == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList();
    }

    QModelIndex index() const { return m_index; }

private:
    QRect itemRect() const override { return m_view->visualRect(m_index); }
    bool isCurrent() const override { return m_view->currentIndex() == m_index; }
    void addState(QAccessible::State &s) const override
    {
        // PartiallyChecked is reported as mixed; expansion flags are set only for rows with
        // children, and collapsed is always the inverse of expanded.
        if (isCheckable(m_index)) {
            s.checkable = true;
            const auto check = m_index.data(Qt::CheckStateRole).value<Qt::CheckState>();
            s.checked = check == Qt::Checked;
            s.checkStateMixed = check == Qt::PartiallyChecked;
        }
        if (m_view->model()->hasChildren(m_index)) {
            s.expandable = true;
            s.expanded = m_view->isExpanded(m_index);
            s.collapsed = !s.expanded;
        }
    }

    QPersistentModelIndex m_index;
};

/// The tree for the accessibility layer: its shown rows as children.
class TreeAccessible : public QAccessibleWidget
{
public:
    explicit TreeAccessible(CheckableTreeView *view)
        : QAccessibleWidget(view, QAccessible::Tree)
    {}

    CheckableTreeView *view() const { return static_cast<CheckableTreeView *>(widget()); }

    // Counted afresh on every call by walking all shown rows.
    int childCount() const override { return view()->model() ? shownRowCount(view()) : 0; }
    QAccessibleInterface *child(int n) const override
    {
        // A past-the-end n gives an invalid index from shownRow, which rowInterface turns into
        // nullptr.
        if (n < 0 || !view()->model())
            return nullptr;
        return rowInterface(shownRow(view(), n));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || child->role() != QAccessible::TreeItem || child->parent() != this)
            return -1;
        return shownPosition(view(), static_cast<const RowAccessible *>(child)->index());
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The accessibility layer passes screen coordinates, while indexAt works in viewport
        // coordinates.
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        return rowInterface(view()->indexAt(local));
    }
    QAccessibleInterface *focusChild() const override
    {
        return view()->hasFocus() ? rowInterface(view()->currentIndex()) : nullptr;
    }

private:
    /// One interface per row, kept while the row exists; rows gone from the model are dropped
    /// here. A list, not a hash: a persistent index changes its hash when rows move.
    QAccessibleInterface *rowInterface(const QModelIndex &index) const
    {
        if (!index.isValid())
            return nullptr;
        // Every column of a row maps to one interface, keyed by the row's column-0 index.
        const QModelIndex row = index.siblingAtColumn(0);
        QAccessibleInterface *found = nullptr;
        // Each lookup also sweeps the cache: ids whose interface is gone or whose row no longer
        // exists are removed, and stale interfaces still registered are deleted.
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            auto *iface = static_cast<RowAccessible *>(QAccessible::accessibleInterface(*it));
            if (!iface || !iface->isValid()) {
                if (iface)
                    QAccessible::deleteAccessibleInterface(*it);
                it = m_rows.erase(it);
                continue;
            }
            if (iface->index() == row)
                found = iface;
            ++it;
        }
        if (found)
            return found;
        // Not cached yet: the new interface is registered, which hands it to the accessibility
        // layer, and its id is kept for later lookups.
        auto *iface = new RowAccessible(view(), row);
        m_rows.append(QAccessible::registerAccessibleInterface(iface));
        return iface;
    }

    mutable QList<QAccessible::Id> m_rows;
};

QAccessibleInterface *treeFactory(const QString &className, QObject *object)
{
    // Returns nullptr for every other object, leaving it to other factories or Qt's own
    // interfaces.
    if (className == QLatin1String(CheckableTreeView::staticMetaObject.className())) {
        if (auto *view = qobject_cast<CheckableTreeView *>(object))
            return new TreeAccessible(view);
    }
    return nullptr;
}

} // namespace

CheckableTreeView::CheckableTreeView(QWidget *parent)
    : QTreeView(parent)
{
    static std::once_flag installed;
    // The factory is process-wide, so the first view constructed installs it and later views skip
    // this.
    std::call_once(installed, [] { QAccessible::installFactory(treeFactory); });
}

void CheckableTreeView::toggleCheck(const QModelIndex &index)
{
    if (!isCheckable(index))
        return;
    // Checked becomes Unchecked; Unchecked and PartiallyChecked both become Checked.
    const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    model()->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    // The event marks checked as the state that changed. It is sent even when setData refuses the
    // write.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void CheckableTreeView::keyPressEvent(QKeyEvent *event)
{
    // Only an unmodified Space or Select on a checkable current row is taken here; everything
    // else, including Space on other rows, reaches QTreeView's own handling.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select)
        && event->modifiers() == Qt::NoModifier && isCheckable(currentIndex())) {
        toggleCheck(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace quillmere
