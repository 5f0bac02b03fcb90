#include "utils/directory_probe.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace quillmere {

QString fileSystemError(const QString &path, int error)
{
    return path + u": " + QString::fromLocal8Bit(std::strerror(error));
}

std::optional<QString> probeDirectoryListing(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    DIR *dir = ::opendir(encoded.constData());
    if (!dir)
        return fileSystemError(path, errno);
    errno = 0;
    const dirent *entry = ::readdir(dir);
    const int error = errno;
    ::closedir(dir);
    if (!entry && error != 0)
        return fileSystemError(path, error);
    return std::nullopt;
}

} // namespace quillmere
