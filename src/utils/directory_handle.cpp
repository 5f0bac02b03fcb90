#include "utils/directory_handle.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillmere {

DirectoryHandle::DirectoryHandle(const QString &path)
    : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{}

DirectoryHandle::~DirectoryHandle()
{
    // The listing owns the descriptor once it exists.
    if (m_listing)
        ::closedir(m_listing);
    else if (m_fd >= 0)
        ::close(m_fd);
}

bool DirectoryHandle::startListing()
{
    if (!isOpen())
        return false;
    if (!m_listing)
        m_listing = ::fdopendir(m_fd);
    return m_listing != nullptr;
}

const dirent *DirectoryHandle::next()
{
    errno = 0;
    return m_listing ? ::readdir(m_listing) : nullptr;
}

} // namespace quillmere
