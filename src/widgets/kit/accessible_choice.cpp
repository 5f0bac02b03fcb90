/*
 * Gives any widget that also derives from AccessibleChoice an accessible interface built from its
 * choice rather than its widget class. The first AccessibleChoice constructed installs a factory.
 * The factory wraps such objects in ChoiceInterface, which reads the role and the checked or
 * selected state from the choice and routes Press and Toggle to choose().
 */
#include "widgets/kit/accessible_choice.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace quillmere {

namespace {
class ChoiceInterface : public QAccessibleWidget
{
public:
    ChoiceInterface(QWidget *widget, AccessibleChoice *choice)
        : QAccessibleWidget(widget, choice->choiceRole())
        , m_choice(choice)
    {}

    QAccessible::State state() const override
    {
        // Starts from the widget's own state and adds only the choice flags.
        QAccessible::State s = QAccessibleWidget::state();
        if (m_choice->isCheckableChoice()) {
            s.checkable = true;
            s.checked = m_choice->isChosen();
        } else if (m_choice->isChosen()) {
            s.selected = true;
        }
        // Only list items report selectable.
        s.selectable = choiceRole() == QAccessible::ListItem;
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names{pressAction()};
        if (m_choice->isCheckableChoice())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (!widget()->isEnabled())
            return;
        // A radio that is on stays on, as it does under the mouse: Toggle chooses, never clears.
        if (action == pressAction() || (action == toggleAction() && m_choice->isCheckableChoice()))
            m_choice->choose();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QAccessible::Role choiceRole() const { return m_choice->choiceRole(); }

    AccessibleChoice *m_choice;
};

QAccessibleInterface *choiceFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Both casts must succeed; otherwise null leaves the object to other factories.
    if (auto *choice = dynamic_cast<AccessibleChoice *>(object); widget && choice)
        return new ChoiceInterface(widget, choice);
    return nullptr;
}
} // namespace

AccessibleChoice::AccessibleChoice(QAccessible::Role role)
    : m_role(role)
{
    // call_once installs the factory exactly once, however many choices are built.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(choiceFactory); });
}

void AccessibleChoice::announceChosen(QWidget *widget)
{
    QAccessible::State changed;
    // Both flags are marked changed, so one event serves a radio's checked state and a row's
    // selected state.
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace quillmere
