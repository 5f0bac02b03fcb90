#pragma once

// The tick and tap rules of one row of the file tree panel, kept apart from the widget.

#include "models/file_item.h"
#include "providers/file_system_provider.h"

#include <QStringList>

namespace quillmere {

/// A file row: its own path. A folder row: every file path below the folder.
QStringList _getAllChildFilePaths(const FileItem &item);

/// True only for a folder row with at least one file below it, all of them selected.
bool _areAllChildFilesSelected(const FileItem &item, const PathSet &selection);

/// A folder row with files below it toggles them all; anything else does nothing.
void _toggleDirectorySelection(const FileItem &item, SelectedFilesNotifier &selection);

/// A tap outside the check box. A folder row flips its expansion; a file row toggles the file.
/// Returns the row's new expansion flag.
bool _handleTap(const FileItem &item, bool isExpanded, SelectedFilesNotifier &selection);

} // namespace quillmere
