/*
 * Ties a widget tree to a state container by storing the container as a dynamic property on a root
 * widget, and finds it for any widget by walking up the parent chain, where the nearest marked
 * widget wins.
 */
#include "widgets/provider_scope.h"

#include <QPointer>

#include <stdexcept>

namespace quillmere {

namespace {
constexpr const char *kScopeProperty = "quillmereStateContainer";
}

void setProviderScope(QWidget *root, state::Container *container)
{
    root->setProperty(kScopeProperty, QVariant::fromValue(static_cast<QObject *>(container)));
}

state::Container *findContainer(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant v = w->property(kScopeProperty);
        // A property that holds no Container ends the search with null rather than climbing
        // further.
        if (v.isValid())
            return qobject_cast<state::Container *>(v.value<QObject *>());
    }
    return nullptr;
}

state::Container &containerOf(const QWidget *context)
{
    auto *c = findContainer(context);
    if (!c)
        throw std::logic_error("widget is not inside a state container");
    return *c;
}

} // namespace quillmere
