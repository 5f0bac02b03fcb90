/*
 * Implements the container's runtime. Elements are made lazily for each provider, from an override
 * when one was given and otherwise from the provider's own factory. They are built on first use,
 * rebuilt when a watched cell changes, and torn down when invalidated, when left without listeners
 * while auto-disposing, or when the container dies. Subscriptions hold a cancel callback that runs
 * at most once, and elements keep them as dependencies. Dispose checks and afterFrame callbacks
 * wait for zero-delay timers owned by the container, so they run after the current event. Listens
 * can also be tied to a QObject through a hidden child object.
 */
#include "state/container.h"

#include <QTimer>

#include <deque>
#include <unordered_map>

namespace quillmere::state {

Subscription::Subscription(std::function<void()> cancel)
    : m_cancel(std::move(cancel))
{}

Subscription::Subscription(Subscription &&other) noexcept
    : m_cancel(std::exchange(other.m_cancel, {}))
{}

// Cancelling the held listen before taking the other one keeps a reassigned subscription from
// leaving its old listen running; the self check stops a self-move from cancelling the callback it
// keeps.
Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_cancel = std::exchange(other.m_cancel, {});
    }
    return *this;
}

Subscription::~Subscription()
{
    cancel();
}

void Subscription::cancel()
{
    // Clearing m_cancel before the call makes cancel idempotent, and a re-entry during fn finds
    // nothing to run.
    if (auto fn = std::exchange(m_cancel, {}))
        fn();
}

ProviderBase::ProviderBase(const char *name, Lifetime lifetime)
    : m_name(name)
    , m_lifetime(lifetime)
{}

ProviderBase::~ProviderBase() = default;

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
    // A read of a provider while its own build is running returns here without building again.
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
    // Old dependency listens and disposers end before the new build subscribes again, so watches
    // never pile up across rebuilds.
    teardown();
    m_building = true;
    build(m_ref);
    m_building = false;
    m_built = true;
}

void ElementBase::teardown()
{
    // Both lists are swapped out first, so entries added while these run stay for the next build
    // and are not reached by this loop.
    auto disposers = std::exchange(m_disposers, {});
    for (auto &fn : disposers)
        fn();
    auto deps = std::exchange(m_dependencies, {});
    deps.clear();
}

void ElementBase::addDependency(Subscription sub)
{
    m_dependencies.push_back(std::move(sub));
}

void ElementBase::addDisposer(std::function<void()> fn)
{
    m_disposers.push_back(std::move(fn));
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

struct Container::Private
{
    using Elements = std::unordered_map<const ProviderBase *, std::unique_ptr<ElementBase>>;

    void dispose(Elements::iterator it)
    {
        // Out of the map first: teardown may cancel listens that look elements up again.
        auto element = std::move(it->second);
        elements.erase(it);
        element->teardown();
    }

    void flushFrame()
    {
        // Clearing the flag first lets a callback queued during this flush start a new timer.
        frameScheduled = false;
        // Callbacks scheduled while these run belong to the next frame.
        auto batch = std::exchange(frameQueue, {});
        for (auto &fn : batch)
            fn();
    }

    std::unordered_map<const ProviderBase *, Override> overrides;
    Elements elements;
    std::deque<std::function<void()>> frameQueue;
    bool frameScheduled = false;
    bool destroying = false;
};

Container::Container(std::vector<Override> overrides, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    for (auto &o : overrides)
        d->overrides.emplace(o.provider, std::move(o));
}

Container::~Container()
{
    // Set so that listenerRemoved calls made during teardown do not schedule dispose checks on a
    // container being destroyed.
    d->destroying = true;
    for (auto &[provider, element] : d->elements)
        element->teardown();
    d->elements.clear();
}

ElementBase &Container::element(const ProviderBase &provider)
{
    auto it = d->elements.find(&provider);
    if (it != d->elements.end())
        return *it->second;
    auto o = d->overrides.find(&provider);
    // An override replaces the provider's factory; the element is stored unbuilt, and callers
    // build it on first get, set or listen.
    auto created = o != d->overrides.end() ? o->second.make(*this) : provider.createElement(*this);
    auto &ref = *created;
    d->elements.emplace(&provider, std::move(created));
    return ref;
}

void Container::invalidate(const ProviderBase &provider)
{
    if (auto it = d->elements.find(&provider); it != d->elements.end())
        d->dispose(it);
}

bool Container::exists(const ProviderBase &provider) const
{
    return d->elements.contains(&provider);
}

void Container::scheduleDisposeCheck(const ProviderBase &provider)
{
    if (d->destroying)
        return;
    const ProviderBase *p = &provider;
    // Only the provider pointer is captured: if the element was dropped before the timer fires,
    // nothing is found; if a listener arrived meanwhile, the element stays. The timer is tied to
    // this, so it does not fire after the container is gone.
    QTimer::singleShot(0, this, [this, p] {
        auto it = d->elements.find(p);
        if (it != d->elements.end() && it->second->listenerCount() == 0)
            d->dispose(it);
    });
}

void Container::afterFrame(std::function<void()> fn)
{
    d->frameQueue.push_back(std::move(fn));
    if (d->frameScheduled)
        return;
    d->frameScheduled = true;
    // One timer per batch: two calls before the event loop runs land in the same flush, in call
    // order.
    QTimer::singleShot(0, this, [this] { d->flushFrame(); });
}

namespace {

/// Ties listens to a QObject: they end when the object is destroyed.
class SubscriptionBag : public QObject
{
    Q_OBJECT
public:
    explicit SubscriptionBag(QObject *owner)
        : QObject(owner)
    {}
    void add(Subscription sub) { m_subs.push_back(std::move(sub)); }

    static SubscriptionBag *find(QObject *owner)
    {
        // Only direct children count, so a bag belonging to a child object is never reused for
        // this owner.
        return owner->findChild<SubscriptionBag *>(QString(), Qt::FindDirectChildrenOnly);
    }

private:
    std::vector<Subscription> m_subs;
};

} // namespace

void keepWhile(QObject *owner, Subscription sub)
{
    auto *bag = SubscriptionBag::find(owner);
    if (!bag)
        bag = new SubscriptionBag(owner);
    bag->add(std::move(sub));
}

void endListens(QObject *owner)
{
    // With no bag, find returns null and the delete does nothing; a later keepWhile makes a new
    // bag.
    delete SubscriptionBag::find(owner);
}

} // namespace quillmere::state

#include "container.moc"
