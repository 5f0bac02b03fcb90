#pragma once

// The library reaches the outside world only through interfaces that the host registers here
// before it runs the library; tests register fakes.

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace quillmere::platform {

class Registry
{
public:
    /// Registers `impl` as the implementation of interface I under `key`; a later one replaces it.
    template<class I>
    void add(const QString &key, std::shared_ptr<I> impl)
    {
        m_impls[std::type_index(typeid(I))] = std::static_pointer_cast<void>(std::move(impl));
        m_order.removeAll(key);
        m_order.append(key);
    }

    /// The registered implementation of I, or null.
    template<class I>
    std::shared_ptr<I> get() const
    {
        auto it = m_impls.find(std::type_index(typeid(I)));
        return it == m_impls.end() ? nullptr : std::static_pointer_cast<I>(it->second);
    }

    /// Keys of everything registered, in registration order (plug-ins may register nothing
    /// but their key).
    QStringList keys() const { return m_order; }
    void addKey(const QString &key)
    {
        m_order.removeAll(key);
        m_order.append(key);
    }

    void clear()
    {
        m_impls.clear();
        m_order.clear();
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_impls;
    QStringList m_order;
};

/// The process-wide registry.
Registry &registry();

/// The registered implementation of I; throws naming `what` when the host registered none.
template<class I>
std::shared_ptr<I> require(const char *what)
{
    auto impl = registry().get<I>();
    if (!impl)
        throw std::runtime_error(std::string(what) + " is not registered");
    return impl;
}

/// Shorthand for registry().get<I>().
template<class I>
std::shared_ptr<I> get()
{
    return registry().get<I>();
}

} // namespace quillmere::platform
