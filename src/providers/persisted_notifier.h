#pragma once

// A state holder whose state lives in a store: loaded without waiting, written on each change.

#include "state/container.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quillmere {

template<class T>
class PersistedNotifier : public state::StateNotifier<T>
{
public:
    ~PersistedNotifier() override { *m_alive = false; }

protected:
    explicit PersistedNotifier(T initial)
        : state::StateNotifier<T>(std::move(initial))
    {}

    /// Awaits `load`; its result becomes the state if this holder still lives then, whatever
    /// the state held meanwhile. Load errors reach the caller.
    QCoro::Task<void> loadInto(std::function<QCoro::Task<T>()> load)
    {
        std::weak_ptr<bool> alive = m_alive;
        auto loading = load();
        T value = co_await loading;
        if (alive.lock())
            this->setState(std::move(value));
    }

    /// Publishes `next` first, then stores it; a failing store reaches the caller.
    QCoro::Task<void> publishThenStore(T next, std::function<QCoro::Task<void>(T)> store)
    {
        this->setState(next);
        auto stored = store(std::move(next));
        co_await stored;
    }

    /// Awaits `store`; then, if this holder still lives, `apply` makes the next state from the
    /// store's result and the current state (no value: the state stays). Store errors reach the
    /// caller.
    template<class R>
    QCoro::Task<void> storeThenApply(std::function<QCoro::Task<R>()> store,
                                     std::function<std::optional<T>(const R &, const T &)> apply)
    {
        // The holder may be gone once the store has answered.
        std::weak_ptr<bool> alive = m_alive;
        auto storing = store();
        const R result = co_await storing;
        if (!alive.lock())
            co_return;
        if (std::optional<T> next = apply(result, this->state()))
            this->setState(std::move(*next));
    }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillmere
