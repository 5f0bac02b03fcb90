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

} // namespace quillmere
