/*
 * Drains an async string generator into a list while blocking the caller: read co_awaits each item
 * and stops early once the hook returns false, and collect waits for that task with
 * QCoro::waitFor.
 */
#include "support/stream_collect.h"

namespace quillmere::test {
namespace {
QCoro::Task<QStringList> read(QCoro::AsyncGenerator<QString> stream, ItemHook hook)
{
    QStringList items;
    for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
        items.append(*it);
        if (hook && !hook(items))
            break;
    }
    co_return items;
}
} // namespace

QStringList collect(QCoro::AsyncGenerator<QString> stream, ItemHook hook)
{
    return QCoro::waitFor(read(std::move(stream), std::move(hook)));
}

} // namespace quillmere::test
