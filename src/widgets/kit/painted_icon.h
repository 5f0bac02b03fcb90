#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <functional>

namespace quillmere {

/// Draws an icon at `size` logical pixels for the device pixel ratio `ratio` in `mode`; a null
/// pixmap lets the mode fall back to the normal look (disabled: the style's greyed form of it).
using IconPainter = std::function<QPixmap(const QSize &size, qreal ratio, QIcon::Mode mode)>;

/// An icon of `naturalSize` drawn only when a size of it is asked for, then kept: building every
/// icon of a screen up front at each ratio and mode costs its first frame. Like an icon made of
/// pixmaps, it is never drawn larger than `naturalSize`.
QIcon paintedIcon(const QSize &naturalSize, IconPainter painter);

} // namespace quillmere
