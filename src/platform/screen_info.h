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

/// The free area of the display a new window is centred on: the one under the cursor, else the
/// first; empty without displays.
QRectF centringArea(const ScreenInfo &screens);

} // namespace quillmere::platform
