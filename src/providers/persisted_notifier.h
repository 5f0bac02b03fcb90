#pragma once

// A state holder whose state lives in a store: loaded without waiting, written on each change.
// Like every holder with work in flight, it is made by a static create (so it is owned before its
// load starts) and keeps itself alive across its awaits; once its cell is dropped, setState no
// longer publishes.

#include "state/container.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quillmere {

template<class T>
class PersistedNotifier : public state::StateNotifier<T>
{
protected:
    explicit PersistedNotifier(T initial)
        : state::StateNotifier<T>(std::move(initial))
    {}

    /// Awaits `load`; its result becomes the state, whatever the state held meanwhile. Load
    /// errors reach the caller.
    QCoro::Task<void> loadInto(std::function<QCoro::Task<T>()> load)
    {
        const auto self = this->shared_from_this();
        auto loading = load();
        T value = co_await loading;
        this->setState(std::move(value));
    }

    /// Publishes `next` first, then stores it; a failing store reaches the caller.
    QCoro::Task<void> publishThenStore(T next, std::function<QCoro::Task<void>(T)> store)
    {
        this->setState(next);
        auto stored = store(std::move(next));
        co_await stored;
    }

    /// Awaits `store`; then `apply` makes the next state from the store's result and the current
    /// state (no value: the state stays). Store errors reach the caller.
    template<class R>
    QCoro::Task<void> storeThenApply(std::function<QCoro::Task<R>()> store,
                                     std::function<std::optional<T>(const R &, const T &)> apply)
    {
        const auto self = this->shared_from_this();
        auto storing = store();
        const R result = co_await storing;
        if (std::optional<T> next = apply(result, this->state()))
            this->setState(std::move(*next));
    }
};

} // namespace quillmere
