/*
 * Checks that a folder can be listed by opening it and reading one entry, turning an errno from
 * either step into "<path>: <error text>".
 */
#include "utils/directory_probe.h"

#include "utils/directory_handle.h"

#include <cerrno>
#include <cstring>

namespace quillmere {

QString fileSystemError(const QString &path, int error)
{
    return path + u": " + QString::fromLocal8Bit(std::strerror(error));
}

std::optional<QString> probeDirectoryListing(const QString &path)
{
    DirectoryHandle dir(path);
    if (!dir.isOpen())
        return fileSystemError(path, errno);
    // Null with errno still 0 is an empty listing, which counts as listable.
    if (!dir.next() && errno != 0)
        return fileSystemError(path, errno);
    return std::nullopt;
}

} // namespace quillmere
