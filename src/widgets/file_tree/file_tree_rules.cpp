#include "widgets/file_tree/file_tree_rules.h"

namespace quillmere {

QStringList _getAllChildFilePaths(const FileItem &item)
{
    if (!item.isDirectory)
        return {item.path};
    return SelectedFilesNotifier::getChildFilePaths(item);
}

namespace {
// Walks the files below `item` and stops at the first one not selected: a folder's tick is asked
// for on every repaint, and listing every path below a large folder each time is too slow.
// `seen` tells whether any file was found.
bool allFilesSelected(const FileItem &item, const PathSet &selection, bool &seen)
{
    for (const auto &child : item.children) {
        if (child.isDirectory) {
            if (!allFilesSelected(child, selection, seen))
                return false;
        } else {
            seen = true;
            if (!selection.contains(child.path))
                return false;
        }
    }
    return true;
}
} // namespace

bool _areAllChildFilesSelected(const FileItem &item, const PathSet &selection)
{
    if (!item.isDirectory)
        return false;
    bool seen = false;
    return allFilesSelected(item, selection, seen) && seen;
}

void _toggleDirectorySelection(const FileItem &item, SelectedFilesNotifier &selection)
{
    if (!item.isDirectory)
        return;
    const QStringList paths = _getAllChildFilePaths(item);
    if (!paths.isEmpty())
        selection.toggleDirectory(paths);
}

bool _handleTap(const FileItem &item, bool isExpanded, SelectedFilesNotifier &selection)
{
    if (item.isDirectory)
        return !isExpanded;
    selection.toggleFile(item.path);
    return isExpanded;
}

} // namespace quillmere
