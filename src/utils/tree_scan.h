#pragma once

#include "models/file_item.h"

#include <QString>

#include <atomic>
#include <vector>

namespace quillmere {

/// The sorted nodes below the folder at `path`: hidden entries and entries named "build" left
/// out, links followed, folders first. Folders that hold `path`, folders on system pseudo file
/// systems and, past a budget, folders reached again through links are nodes without children.
/// Stops listing, keeping what it has, once `cancelled` (when given) is set. Safe on any thread.
std::vector<FileItem> scanTree(const QString &path, const std::atomic<bool> *cancelled);

} // namespace quillmere
