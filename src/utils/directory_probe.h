#pragma once

#include <QString>

#include <optional>

namespace quillmere {

/// Opens the folder's listing and reads up to its first entry. Returns the failure's text when
/// the folder cannot be listed (gone, not a folder, not readable), nothing when it can, also
/// when it is empty.
std::optional<QString> probeDirectoryListing(const QString &path);

/// "<path>: <system error text>" for errno value `error`.
QString fileSystemError(const QString &path, int error);

} // namespace quillmere
