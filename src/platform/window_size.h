#pragma once

#include <QRectF>

namespace quillmere::platform {

/// The main window's frame. Registered by the host; the library does not use it.
class WindowSize
{
public:
    virtual ~WindowSize() = default;
    virtual QRectF windowFrame() const = 0;
};

} // namespace quillmere::platform
