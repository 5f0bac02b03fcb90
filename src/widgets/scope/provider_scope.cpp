/*
 * Marks a root widget with its state container through a dynamic property, and finds containers by
 * walking a widget's parent chain. Lookups that require a scope name the widget's class and object
 * name in the report, which ends the program in debug builds and throws std::logic_error in
 * release builds.
 */
#include "widgets/scope/provider_scope.h"

#include <QtGlobal>

#include <stdexcept>

namespace quillmere {

namespace {
constexpr const char *kScopeProperty = "quillmereStateContainer";

state::Container *markedContainer(const QWidget *w)
{
    const QVariant v = w->property(kScopeProperty);
    // A property that holds no Container counts as unmarked, so findContainer keeps climbing.
    return v.isValid() ? qobject_cast<state::Container *>(v.value<QObject *>()) : nullptr;
}

state::Container *findContainer(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *c = markedContainer(w))
            return c;
    }
    return nullptr;
}

// Never returns in either build, so callers may dereference their result after calling it.
[[noreturn]] void outsideEveryScope(const QWidget *context)
{
    const QString name = context ? QString::fromLatin1(context->metaObject()->className())
                                       + QStringLiteral(" \"") + context->objectName()
                                       + QLatin1Char('"')
                                 : QStringLiteral("a null widget");
    const QString message = name
                            + QStringLiteral(" is not inside a state container: give it a parent "
                                             "inside the window's scope before it looks up state");
#ifndef QT_NO_DEBUG
    qFatal("%s", qPrintable(message));
#else
    throw std::logic_error(message.toStdString());
#endif
}
} // namespace

void setProviderScope(QWidget *root, state::Container *container)
{
    root->setProperty(kScopeProperty, QVariant::fromValue(static_cast<QObject *>(container)));
}

state::Container &containerOf(const QWidget *context)
{
    auto *c = findContainer(context);
    if (!c)
        outsideEveryScope(context);
    return *c;
}

bool isInProviderScope(const QWidget *context)
{
    return findContainer(context) != nullptr;
}

QWidget *scopeRoot(const QWidget *context)
{
    const QWidget *root = nullptr;
    // Unlike findContainer, this keeps climbing past the first mark and returns the outermost
    // marked widget. For example, a dialog marked inside a marked window yields the window.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (markedContainer(w))
            root = w;
    }
    if (!root)
        outsideEveryScope(context);
    return const_cast<QWidget *>(root);
}

} // namespace quillmere
