#pragma once

#include <memory>

namespace quillmere {

/// A flag shared between whoever starts a run and the stream that serves it; the stream looks
/// at it when its next piece arrives.
class CancellationToken
{
public:
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

private:
    bool m_cancelled = false;
};

using CancellationTokenPtr = std::shared_ptr<CancellationToken>;

} // namespace quillmere
