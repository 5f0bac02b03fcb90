/*
 * Returns the visible frame of the first display whose frame holds the cursor. Otherwise it
 * returns the first display's visible frame, or an empty rectangle when there are no displays.
 */
#include "platform/screen_info.h"

namespace quillmere::platform {

QRectF centringArea(const ScreenInfo &screens)
{
    const QList<Display> displays = screens.displays();
    const QPointF cursor = screens.cursorPosition();
    for (const Display &d : displays) {
        if (d.frame.contains(cursor))
            return d.visibleFrame;
    }
    return displays.isEmpty() ? QRectF() : displays.first().visibleFrame;
}

} // namespace quillmere::platform
