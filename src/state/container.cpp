#include "state/container.h"

#include <QTimer>

namespace quillmere::state {

Container &Ref::container() const
{
    return m_element.container();
}

void Ref::onDispose(std::function<void()> fn)
{
    m_element.addDisposer(std::move(fn));
}

ElementBase::ElementBase(Container &container, const ProviderBase &provider)
    : m_container(container)
    , m_provider(provider)
{}

ElementBase::~ElementBase() = default;

void ElementBase::ensureBuilt()
{
    if (m_built || m_building)
        return;
    m_building = true;
    build(m_ref);
    m_building = false;
    m_built = true;
    // An auto-disposing cell that was only read is dropped again once the event is handled.
    if (m_provider.autoDispose() && m_listenerCount == 0)
        m_container.scheduleDisposeCheck(m_provider);
}

void ElementBase::rebuild()
{
    if (m_building)
        return;
    teardown();
    m_building = true;
    build(m_ref);
    m_building = false;
    m_built = true;
}

void ElementBase::teardown()
{
    auto disposers = std::exchange(m_disposers, {});
    for (auto &fn : disposers)
        fn();
    auto deps = std::exchange(m_dependencies, {});
    deps.clear();
}

void ElementBase::listenerAdded()
{
    ++m_listenerCount;
}

void ElementBase::listenerRemoved()
{
    --m_listenerCount;
    if (m_listenerCount == 0 && m_provider.autoDispose())
        m_container.scheduleDisposeCheck(m_provider);
}

Container::Container(std::vector<Override> overrides, QObject *parent)
    : QObject(parent)
{
    for (auto &o : overrides)
        m_overrides.emplace(o.provider, std::move(o));
}

Container::~Container()
{
    m_destroying = true;
    for (auto &[provider, element] : m_elements)
        element->teardown();
    m_elements.clear();
}

ElementBase &Container::element(const ProviderBase &provider)
{
    auto it = m_elements.find(&provider);
    if (it != m_elements.end())
        return *it->second;
    auto o = m_overrides.find(&provider);
    auto created = o != m_overrides.end() ? o->second.make(*this) : provider.createElement(*this);
    auto &ref = *created;
    m_elements.emplace(&provider, std::move(created));
    return ref;
}

void Container::invalidate(const ProviderBase &provider)
{
    if (auto it = m_elements.find(&provider); it != m_elements.end())
        dispose(it);
}

void Container::dispose(Elements::iterator it)
{
    // Out of the map first: teardown may cancel listens that look elements up again.
    auto element = std::move(it->second);
    m_elements.erase(it);
    element->teardown();
}

bool Container::exists(const ProviderBase &provider) const
{
    return m_elements.contains(&provider);
}

void Container::scheduleDisposeCheck(const ProviderBase &provider)
{
    if (m_destroying)
        return;
    const ProviderBase *p = &provider;
    QTimer::singleShot(0, this, [this, p] {
        auto it = m_elements.find(p);
        if (it != m_elements.end() && it->second->listenerCount() == 0)
            dispose(it);
    });
}

void Container::afterFrame(std::function<void()> fn)
{
    m_frameQueue.push_back(std::move(fn));
    if (m_frameScheduled)
        return;
    m_frameScheduled = true;
    QTimer::singleShot(0, this, [this] { flushFrame(); });
}

void Container::flushFrame()
{
    m_frameScheduled = false;
    // Callbacks scheduled while these run belong to the next frame.
    auto batch = std::exchange(m_frameQueue, {});
    for (auto &fn : batch)
        fn();
}

SubscriptionBag &SubscriptionBag::of(QObject *owner)
{
    if (auto *bag = owner->findChild<SubscriptionBag *>(QString(), Qt::FindDirectChildrenOnly))
        return *bag;
    return *new SubscriptionBag(owner);
}

} // namespace quillmere::state
