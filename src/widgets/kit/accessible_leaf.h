#pragma once

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace quillmere {

/// An accessible part of a view that is not a widget itself (a row, a block of text): it has no
/// children and hangs from the view's own interface. Subclasses say what the part is.
template<class View>
class AccessibleLeaf : public QAccessibleInterface
{
public:
    explicit AccessibleLeaf(View *view)
        : m_view(view)
    {}

    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

protected:
    /// `local`, in the coordinates of `surface` (the view or its viewport), on the screen.
    static QRect onScreen(const QWidget *surface, const QRect &local)
    {
        return QRect(surface->mapToGlobal(local.topLeft()), local.size());
    }

    QPointer<View> m_view;
};

/// An item of a scrolled view that the keyboard reaches (a row, a chip): valid while the view
/// holds it, focusable, focused while it is the view's current item and the view has focus,
/// invisible outside the viewport. Subclasses say where it stands and what else it is.
template<class View>
class AccessibleItem : public AccessibleLeaf<View>, public QAccessibleActionInterface
{
public:
    using AccessibleLeaf<View>::AccessibleLeaf;

    QAccessibleInterface *focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!this->isValid())
            return {};
        return this->onScreen(this->m_view->viewport(), itemRect());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!this->isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.focused = this->m_view->hasFocus() && isCurrent();
        s.invisible = !this->m_view->viewport()->rect().intersects(itemRect());
        addState(s);
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

protected:
    /// Where the item stands, in the coordinates of the view's viewport.
    virtual QRect itemRect() const = 0;
    /// Whether the item is the view's current one.
    virtual bool isCurrent() const = 0;
    /// What the item adds to the state of a valid item.
    virtual void addState(QAccessible::State &) const {}
};

} // namespace quillmere
