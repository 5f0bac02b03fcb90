#pragma once

#include <sys/stat.h>

namespace quillmere {

/// Whether the entry described by `st` (opened as `fd`) lives on a kernel pseudo file system
/// (/proc, /sys, /dev and the like), whose "files" are process state and devices, not project
/// contents.
bool isOnPseudoFileSystem(const struct stat &st, int fd);
/// The same for an entry that is not opened, by its native path.
bool isOnPseudoFileSystem(const struct stat &st, const char *path);

} // namespace quillmere
