#pragma once

#include "utils/console.h"
#include "utils/error_text.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QString>

#include <coroutine>
#include <exception>
#include <optional>

namespace quillmere {

/// The lead of a console line for a failed step: "[owner] Error what: ".
QString errorLead(const QString &owner, const QString &what);

/// Awaits `task`. An error that escapes it becomes the console line `lead` followed by the
/// error's text; the result then says the task failed (false, or no value). Call it outside the
/// co_await expression and await the named result (GCC 12 destroys temporaries there twice).
QCoro::Task<bool> logErrors(QCoro::Task<> task, QString lead);

template<typename T>
QCoro::Task<std::optional<T>> logErrors(QCoro::Task<T> task, QString lead)
{
    std::exception_ptr failure;
    try {
        co_return co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    consoleLine(lead + errorText(failure));
    co_return std::nullopt;
}

/// Awaits `task`; the text of the error that escaped it, or nothing when it ended normally. A
/// coroutine cannot await inside a handler, so what follows a failure runs on this result. Call
/// it outside the co_await expression and await the named result, as with logErrors.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> task);

/// The items of `source`; an error that escapes it ends them, and `lastItem` makes one more item
/// of the error's text (none when it gives nothing).
template<typename T, typename LastItem>
QCoro::AsyncGenerator<T> endingInFailureItem(QCoro::AsyncGenerator<T> source, LastItem lastItem)
{
    std::optional<QString> failure;
    try {
        auto it = co_await source.begin();
        while (it != source.end()) {
            co_yield *it;
            co_await ++it;
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!failure)
        co_return;
    if (std::optional<T> item = lastItem(*failure))
        co_yield std::move(*item);
}

namespace detail {
/// A coroutine nobody awaits: it runs at once and frees its frame when it ends.
struct Detached
{
    struct promise_type
    {
        Detached get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        // Every error is caught inside; anything else is a bug.
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

template<typename T>
Detached runDetached(QCoro::Task<T> task, QString lead)
{
    // The frame owns the task, so it lives until it ends. Named, not a temporary: GCC 12
    // destroys temporaries of a co_await expression twice.
    auto logged = logErrors(std::move(task), std::move(lead));
    co_await logged;
}
} // namespace detail

/// Lets `task` run to its end without anyone awaiting it. An error that escapes it becomes the
/// console line `lead` followed by the error's text (see errorLead), instead of being lost.
template<typename T>
void startDetached(QCoro::Task<T> task, QString lead)
{
    detail::runDetached(std::move(task), std::move(lead));
}

} // namespace quillmere
