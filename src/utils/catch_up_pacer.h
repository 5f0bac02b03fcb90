#pragma once

#include <QtGlobal>

#include <functional>

namespace quillmere {

/// Paces work that catches up with text arriving faster than it can be shown: the next catch-up
/// waits until as much time has passed since the last one ended as that one took, so the thread
/// spends at most about half its time on it however fast the text comes.
class CatchUpPacer
{
public:
    /// Reads a monotonic clock in nanoseconds; the steady clock unless a test gives its own.
    using Clock = std::function<qint64()>;
    explicit CatchUpPacer(Clock clock = {});

    void started();
    void finished();
    /// Nanoseconds the next catch-up should still wait (0: it may run now).
    qint64 waitNs() const;
    /// What the last catch-up took, in nanoseconds.
    qint64 lastCostNs() const { return m_cost; }

private:
    Clock m_clock;
    qint64 m_start = 0;
    qint64 m_end = 0;
    qint64 m_cost = 0;
    bool m_running = false;
};

} // namespace quillmere
