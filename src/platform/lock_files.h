#pragma once

#include <QString>

class QLockFile;

namespace quillmere::platform {

/// Removes the lock file at `path` when no live process holds it: a QLockFile holder keeps a
/// file lock on it, which an empty file, one left by a killed process or one naming another host
/// lacks. True when it was removed.
bool removeAbandonedLock(const QString &path);

/// Takes `lock` without waiting; a lock file that no live process holds is reclaimed first.
bool tryLockNow(QLockFile &lock);

} // namespace quillmere::platform
