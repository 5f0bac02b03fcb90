#pragma once

#include "app_theme.h"

#include <QColor>
#include <QPixmap>
#include <QString>

#include <optional>

namespace quillmere {

/// The one colour brand marks are drawn in: white in the dark theme, black in the light one.
QColor brandMarkInk(const AppTheme &theme);

/// The mark `asset` (a resource path below ":/", e.g. "images/icons/openai.svg") rendered at
/// `size` logical pixels for `ratio`, in `ink` alone when given. Null when the asset is missing.
QPixmap brandMark(const QString &asset, int size, qreal ratio,
                  std::optional<QColor> ink = std::nullopt);

} // namespace quillmere
