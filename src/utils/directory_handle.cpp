/*
 * Wraps an opendir listing that is closed on destruction; next() zeroes errno first, so a null
 * result with errno still 0 means the end.
 */
#include "utils/directory_handle.h"

#include <QFile>

#include <cerrno>

namespace quillmere {

DirectoryHandle::DirectoryHandle(const QString &path)
    : m_listing(::opendir(QFile::encodeName(path).constData()))
    , m_fd(m_listing ? ::dirfd(m_listing) : -1)
{}

DirectoryHandle::~DirectoryHandle()
{
    if (m_listing)
        ::closedir(m_listing);
}

const dirent *DirectoryHandle::next()
{
    errno = 0;
    return m_listing ? ::readdir(m_listing) : nullptr;
}

} // namespace quillmere
