/*
 * Times each catch-up on an injectable nanosecond clock and derives the wait: the next run waits
 * until the time since the last one ended matches what that one took.
 */
#include "utils/catch_up_pacer.h"

#include <algorithm>
#include <chrono>

namespace quillmere {

CatchUpPacer::CatchUpPacer(Clock clock)
    : m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    }
}

void CatchUpPacer::started()
{
    m_running = true;
    m_start = m_clock();
}

void CatchUpPacer::finished()
{
    if (!m_running)
        return;
    m_running = false;
    m_end = m_clock();
    m_cost = m_end - m_start;
}

qint64 CatchUpPacer::waitNs() const
{
    if (m_running)
        return 0;
    // Example: a catch-up took 4 ms and ended 1 ms ago, so the wait is 3 ms; after 4 ms it is 0.
    return std::max<qint64>(0, m_cost - (m_clock() - m_end));
}

} // namespace quillmere
