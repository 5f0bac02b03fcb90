#pragma once

// The application-wide state container: named providers, one element per provider and container.
//
// Three kinds of provider:
//   StateProvider<T>     a plain cell: read and set.
//   NotifierProvider<N>  owns a StateNotifier whose state it publishes whole on each change.
//   Provider<T>          a computed cell: a function of the cells it watches, rebuilt when they
//   change.
// The first and the last are one FunctionProvider; only a StateProvider can be set.
// Any of them may be declared auto-disposing: its element is dropped once nothing listens to it.
//
// Change detection is per provider: Notify::WhenChanged compares with operator== (hold immutable
// values behind std::shared_ptr<const T> to get identity), Notify::Always notifies on every set.
// Everything runs on the GUI thread.

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillmere::state {

enum class Notify { WhenChanged, Always };
enum class Lifetime { Keep, AutoDispose };

class Container;
class ElementBase;
class Ref;

/// Ends a listen when destroyed or cancelled. Safe to outlive the container.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel);
    Subscription(Subscription &&other) noexcept;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription();

    void cancel();
    bool active() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

class ProviderBase
{
public:
    ProviderBase(const char *name, Lifetime lifetime);
    virtual ~ProviderBase();
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;

    const char *name() const { return m_name; }
    bool autoDispose() const { return m_lifetime == Lifetime::AutoDispose; }

    virtual std::unique_ptr<ElementBase> createElement(Container &container) const = 0;

private:
    const char *m_name;
    Lifetime m_lifetime;
};

/// Replaces a provider's element in one root container (initial values given at start-up, fakes).
struct Override
{
    const ProviderBase *provider = nullptr;
    std::function<std::unique_ptr<ElementBase>(Container &)> make;
};

/// What a provider's build function sees: its container, and the cells it watches.
class Ref
{
public:
    explicit Ref(ElementBase &element)
        : m_element(element)
    {}

    Container &container() const;

    /// Reads a provider and rebuilds the calling provider when it changes.
    template<class P>
    typename P::Value watch(const P &provider);
    /// Reads a provider without subscribing.
    template<class P>
    typename P::Value read(const P &provider) const;
    /// The notifier object of a NotifierProvider.
    template<class P>
    typename P::NotifierType &notifier(const P &provider) const;
    /// Listens to a provider for as long as the calling provider's current build lives.
    template<class P, class F>
    void listen(const P &provider, F &&callback);
    /// Runs when the calling provider is rebuilt or disposed.
    void onDispose(std::function<void()> fn);

private:
    ElementBase &m_element;
};

class ElementBase
{
public:
    ElementBase(Container &container, const ProviderBase &provider);
    virtual ~ElementBase();
    ElementBase(const ElementBase &) = delete;
    ElementBase &operator=(const ElementBase &) = delete;

    Container &container() const { return m_container; }
    const ProviderBase &provider() const { return m_provider; }

    void ensureBuilt();
    /// A watched dependency changed: tear down the current build and build again.
    void rebuild();
    /// Runs dispose callbacks and drops dependency subscriptions.
    void teardown();

    int listenerCount() const { return m_listenerCount; }
    void addDependency(Subscription sub);
    void addDisposer(std::function<void()> fn);

    std::weak_ptr<ElementBase *> token() const { return m_token; }

protected:
    virtual void build(Ref &ref) = 0;
    void listenerAdded();
    void listenerRemoved();

private:
    Container &m_container;
    const ProviderBase &m_provider;
    Ref m_ref{*this};
    bool m_built = false;
    bool m_building = false;
    int m_listenerCount = 0;
    std::vector<Subscription> m_dependencies;
    std::vector<std::function<void()>> m_disposers;
    std::shared_ptr<ElementBase *> m_token = std::make_shared<ElementBase *>(this);
};

template<class T>
class Element : public ElementBase
{
public:
    using Callback = std::function<void(const T &previous, const T &next)>;

    Element(Container &container, const ProviderBase &provider, Notify notify)
        : ElementBase(container, provider)
        , m_notify(notify)
    {}

    T get()
    {
        ensureBuilt();
        return *m_value;
    }

    /// Publishes a new value; listeners hear of it unless the policy finds it unchanged.
    void set(T next)
    {
        if (!m_value) {
            m_value.emplace(std::move(next));
            return;
        }
        if (m_notify == Notify::WhenChanged && *m_value == next)
            return;
        T previous = std::exchange(*m_value, std::move(next));
        const T current = *m_value; // listeners may set again while we iterate
        auto listeners = m_listeners;
        for (const auto &node : listeners) {
            if (node->active)
                node->callback(previous, current);
        }
    }

    Subscription listen(Callback callback)
    {
        ensureBuilt();
        auto node = std::make_shared<Node>(Node{std::move(callback), true});
        m_listeners.push_back(node);
        listenerAdded();
        std::weak_ptr<ElementBase *> weakToken = token();
        std::weak_ptr<Node> weakNode = node;
        return Subscription([weakToken, weakNode] {
            auto n = weakNode.lock();
            if (!n || !n->active)
                return;
            n->active = false;
            if (auto t = weakToken.lock())
                static_cast<Element<T> *>(*t)->removeNode(n);
        });
    }

private:
    struct Node
    {
        Callback callback;
        bool active;
    };

    void removeNode(const std::shared_ptr<Node> &node)
    {
        std::erase(m_listeners, node);
        listenerRemoved();
    }

    Notify m_notify;
    std::optional<T> m_value;
    std::vector<std::shared_ptr<Node>> m_listeners;
};

// ---------------------------------------------------------------------------------------------
// Plain and computed cells

/// A cell whose value comes from a function of its Ref: the initial value of a plain cell, or
/// the value of a computed one.
template<class T>
class FunctionElement final : public Element<T>
{
public:
    FunctionElement(Container &c, const ProviderBase &p, Notify notify, std::function<T(Ref &)> fn)
        : Element<T>(c, p, notify)
        , m_fn(std::move(fn))
    {}

protected:
    void build(Ref &ref) override { this->set(m_fn(ref)); }

private:
    std::function<T(Ref &)> m_fn;
};

enum class CellKind { State, Computed };

/// A cell whose value is a function of its Ref: the initial value of a plain cell (which may then
/// be set), or the value of a computed one (rebuilt when the cells it watches change).
template<class T, CellKind Kind>
class FunctionProvider final : public ProviderBase
{
public:
    using Value = T;
    using Build = std::function<T(Ref &)>;

    FunctionProvider(const char *name, Build build, Notify notify = Notify::WhenChanged,
                     Lifetime lifetime = Lifetime::Keep)
        : ProviderBase(name, lifetime)
        , m_build(std::move(build))
        , m_notify(notify)
    {}
    FunctionProvider(const char *name, Build build, Lifetime lifetime,
                     Notify notify = Notify::WhenChanged)
        : FunctionProvider(name, std::move(build), notify, lifetime)
    {}

    std::unique_ptr<ElementBase> createElement(Container &c) const override
    {
        return std::make_unique<FunctionElement<T>>(c, *this, m_notify, m_build);
    }

    Override overrideWithValue(T value) const
    {
        return overrideWith([value](Ref &) { return value; });
    }
    Override overrideWith(Build build) const
    {
        return {this, [this, build](Container &c) -> std::unique_ptr<ElementBase> {
                    return std::make_unique<FunctionElement<T>>(c, *this, m_notify, build);
                }};
    }

private:
    Build m_build;
    Notify m_notify;
};

/// A plain cell: read and set.
template<class T>
using StateProvider = FunctionProvider<T, CellKind::State>;
/// A computed cell: read only.
template<class T>
using Provider = FunctionProvider<T, CellKind::Computed>;

// ---------------------------------------------------------------------------------------------
// Notifier cells

class StateNotifierBase : public std::enable_shared_from_this<StateNotifierBase>
{
public:
    virtual ~StateNotifierBase() = default;
    /// False once the cell that owns this notifier has been dropped.
    bool mounted() const { return m_mounted; }
    void unmount() { m_mounted = false; }

private:
    bool m_mounted = true;
};

template<class T>
class StateNotifier : public StateNotifierBase
{
public:
    using State = T;

    const T &state() const { return m_state; }

    void attach(std::function<void(const T &)> publish) { m_publish = std::move(publish); }

protected:
    explicit StateNotifier(T initial)
        : m_state(std::move(initial))
    {}

    /// Replaces the state whole and publishes it.
    void setState(T next)
    {
        m_state = std::move(next);
        if (m_publish && mounted())
            m_publish(m_state);
    }

private:
    T m_state;
    std::function<void(const T &)> m_publish;
};

template<class N>
class NotifierElement final : public Element<typename N::State>
{
public:
    using T = typename N::State;
    using Create = std::function<std::shared_ptr<N>(Ref &)>;

    NotifierElement(Container &c, const ProviderBase &p, Notify notify, Create create)
        : Element<T>(c, p, notify)
        , m_create(std::move(create))
    {}
    ~NotifierElement() override
    {
        if (m_notifier)
            m_notifier->unmount();
    }

    N &notifier()
    {
        this->ensureBuilt();
        return *m_notifier;
    }
    std::shared_ptr<N> notifierPtr()
    {
        this->ensureBuilt();
        return m_notifier;
    }

protected:
    void build(Ref &ref) override
    {
        if (m_notifier)
            m_notifier->unmount();
        m_notifier = m_create(ref);
        std::weak_ptr<ElementBase *> weakToken = this->token();
        m_notifier->attach([weakToken](const T &value) {
            if (auto t = weakToken.lock())
                static_cast<NotifierElement<N> *>(*t)->set(value);
        });
        this->set(m_notifier->state());
    }

private:
    Create m_create;
    std::shared_ptr<N> m_notifier;
};

template<class N>
class NotifierProvider final : public ProviderBase
{
public:
    using NotifierType = N;
    using Value = typename N::State;
    using Create = std::function<std::shared_ptr<N>(Ref &)>;

    NotifierProvider(const char *name, Create create, Notify notify = Notify::WhenChanged,
                     Lifetime lifetime = Lifetime::Keep)
        : ProviderBase(name, lifetime)
        , m_create(std::move(create))
        , m_notify(notify)
    {}

    std::unique_ptr<ElementBase> createElement(Container &c) const override
    {
        return std::make_unique<NotifierElement<N>>(c, *this, m_notify, m_create);
    }

    Override overrideWith(Create create) const
    {
        return {this, [this, create](Container &c) -> std::unique_ptr<ElementBase> {
                    return std::make_unique<NotifierElement<N>>(c, *this, m_notify, create);
                }};
    }

private:
    Create m_create;
    Notify m_notify;
};

// ---------------------------------------------------------------------------------------------
// The container

class Container : public QObject
{
    Q_OBJECT
public:
    explicit Container(std::vector<Override> overrides = {}, QObject *parent = nullptr);
    ~Container() override;

    template<class P>
    typename P::Value read(const P &provider)
    {
        return elementFor<P>(provider).get();
    }

    template<class T>
    void set(const StateProvider<T> &provider, T value)
    {
        auto &e = elementFor<StateProvider<T>>(provider);
        e.ensureBuilt();
        e.set(std::move(value));
    }

    template<class P>
    typename P::NotifierType &notifier(const P &provider)
    {
        return elementFor<P>(provider).notifier();
    }
    template<class P>
    std::shared_ptr<typename P::NotifierType> notifierPtr(const P &provider)
    {
        return elementFor<P>(provider).notifierPtr();
    }

    /// Calls back with (previous, next) on each change; not called for the current value.
    template<class P, class F>
    [[nodiscard]] Subscription listen(const P &provider, F &&callback)
    {
        return elementFor<P>(provider).listen(std::forward<F>(callback));
    }

    /// Drops the provider's element; the next read builds it afresh.
    void invalidate(const ProviderBase &provider);
    bool exists(const ProviderBase &provider) const;

    /// Runs fn after the current event has been handled and the window repainted, in order.
    void afterFrame(std::function<void()> fn);

    /// Called by elements whose last listener went away.
    void scheduleDisposeCheck(const ProviderBase &provider);

private:
    template<class P>
    auto &elementFor(const P &provider)
    {
        using E = std::remove_reference_t<decltype(*elementType(provider))>;
        return static_cast<E &>(element(provider));
    }
    // Maps each provider kind to its element type (only used in unevaluated context).
    template<class T, CellKind Kind>
    static FunctionElement<T> *elementType(const FunctionProvider<T, Kind> &);
    template<class N>
    static NotifierElement<N> *elementType(const NotifierProvider<N> &);

    ElementBase &element(const ProviderBase &provider);

    struct Private;
    std::unique_ptr<Private> d;
};

// ---------------------------------------------------------------------------------------------

template<class P>
typename P::Value Ref::watch(const P &provider)
{
    auto &c = container();
    std::weak_ptr<ElementBase *> self = m_element.token();
    auto sub = c.listen(provider, [self](const auto &, const auto &) {
        if (auto t = self.lock())
            (*t)->rebuild();
    });
    m_element.addDependency(std::move(sub));
    return c.read(provider);
}

template<class P>
typename P::Value Ref::read(const P &provider) const
{
    return container().read(provider);
}

template<class P>
typename P::NotifierType &Ref::notifier(const P &provider) const
{
    return container().notifier(provider);
}

template<class P, class F>
void Ref::listen(const P &provider, F &&callback)
{
    m_element.addDependency(container().listen(provider, std::forward<F>(callback)));
}

/// Keeps `sub` until `owner` is destroyed or its listens are ended.
void keepWhile(QObject *owner, Subscription sub);
/// Ends now every listen kept for `owner` (before the members they reach are destroyed).
void endListens(QObject *owner);

/// Calls fn with the current value now and with each new value, while `owner` lives.
template<class P, class F>
void bind(QObject *owner, Container &container, const P &provider, F &&fn)
{
    fn(container.read(provider));
    keepWhile(owner, container.listen(provider, [fn = std::forward<F>(fn)](
                                                    const auto &, const auto &next) { fn(next); }));
}

/// Listens with (previous, next) while `owner` lives.
template<class P, class F>
void listenWhile(QObject *owner, Container &container, const P &provider, F &&fn)
{
    keepWhile(owner, container.listen(provider, std::forward<F>(fn)));
}

} // namespace quillmere::state
