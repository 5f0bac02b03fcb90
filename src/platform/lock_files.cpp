#include "platform/lock_files.h"

#include <QFile>
#include <QLockFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace quillmere::platform {

namespace {
// QLockFile creates the file and locks it a moment later: a younger unlocked file may be a live
// holder's between those two steps.
constexpr std::chrono::seconds kMinimumAge{1};

bool oldEnough(const struct stat &st)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now).count() - st.st_mtime;
    return std::llabs(static_cast<long long>(age)) >= kMinimumAge.count();
}
} // namespace

bool removeAbandonedLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held
    {};
    struct stat now
    {};
    // Held with the file lock, and still the file at that name (not one a new holder made after
    // another process removed this one): only then is it removed.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0
        && ::lstat(name.constData(), &now) == 0 && held.st_dev == now.st_dev
        && held.st_ino == now.st_ino && oldEnough(held))
        removed = ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

bool tryLockNow(QLockFile &lock)
{
    if (lock.tryLock(0))
        return true;
    if (lock.error() != QLockFile::LockFailedError || !removeAbandonedLock(lock.fileName()))
        return false;
    return lock.tryLock(0);
}

} // namespace quillmere::platform
