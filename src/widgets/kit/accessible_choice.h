#pragma once

#include <QAccessible>

class QWidget;

namespace quillmere {

/// A control that the accessibility layer should see for what it is (a radio button, a list
/// item, a button) rather than for the class it is built from. The widget derives from this as
/// well; its accessible interface offers Press (and Toggle, for a checkable choice), both of which
/// choose it exactly as a click does.
class AccessibleChoice
{
public:
    explicit AccessibleChoice(QAccessible::Role role);
    virtual ~AccessibleChoice() = default;

    QAccessible::Role choiceRole() const { return m_role; }
    /// Whether the choice reports a checked state (radio buttons).
    virtual bool isCheckableChoice() const { return m_role == QAccessible::RadioButton; }
    /// The state the choice shows: a marked radio, a selected row.
    virtual bool isChosen() const = 0;
    /// What a click does.
    virtual void choose() = 0;

protected:
    /// Tells the accessibility layer that `widget` (this choice) now shows `chosen`.
    static void announceChosen(QWidget *widget);

private:
    QAccessible::Role m_role;
};

} // namespace quillmere
