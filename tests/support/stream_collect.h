#pragma once

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QStringList>

#include <functional>

namespace quillmere::test {

/// Called after each item with the items so far; returning false stops reading.
using ItemHook = std::function<bool(const QStringList &items)>;

/// Reads `stream` to its end (or until `hook` says stop) on a nested event loop.
QStringList collect(QCoro::AsyncGenerator<QString> stream, ItemHook hook = {});

} // namespace quillmere::test
