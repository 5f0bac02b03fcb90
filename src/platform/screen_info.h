#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

namespace quillmere::platform {

struct Display
{
    QRectF frame;
    QRectF visibleFrame;
    double scaleFactor = 1.0;
};

/// Displays and the cursor position, in logical pixels.
class ScreenInfo
{
public:
    virtual ~ScreenInfo() = default;
    virtual QList<Display> displays() const = 0;
    virtual QPointF cursorPosition() const = 0;
};

} // namespace quillmere::platform
