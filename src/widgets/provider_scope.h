#pragma once

#include "state/container.h"

#include <QWidget>

namespace quillmere {

/// Marks `root` as the widget below which `container` is the application's state container.
void setProviderScope(QWidget *root, state::Container *container);

/// The state container of the nearest marked widget at or above `context`; null when none.
state::Container *findContainer(const QWidget *context);

/// Like findContainer, but the container must exist.
state::Container &containerOf(const QWidget *context);

} // namespace quillmere
