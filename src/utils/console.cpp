/*
 * Routes diagnostic lines to a replaceable sink or, when none is set, to standard error; one mutex
 * serializes every write and sink swap, so lines from different threads never interleave.
 */
#include "utils/console.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace quillmere {
namespace {
QMutex &consoleMutex()
{
    static QMutex m;
    return m;
}
std::function<void(const QString &)> &consoleSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}
} // namespace

void consoleLine(const QString &line)
{
    QMutexLocker lock(&consoleMutex());
    if (auto &sink = consoleSink()) {
        sink(line);
        return;
    }
    // The line feed is appended before the single write and flush, so each line leaves whole.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void setConsoleSink(std::function<void(const QString &)> sink)
{
    QMutexLocker lock(&consoleMutex());
    consoleSink() = std::move(sink);
}

} // namespace quillmere
