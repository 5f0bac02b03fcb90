#pragma once

#include <QString>

#include <dirent.h>

namespace quillmere {

/// An open folder that closes itself: first a descriptor, then, once listing starts, the
/// listing that owns that descriptor. Failures leave errno as the system call set it.
class DirectoryHandle
{
public:
    /// Opens the folder at `path`; isOpen() tells whether that worked.
    explicit DirectoryHandle(const QString &path);
    ~DirectoryHandle();
    DirectoryHandle(const DirectoryHandle &) = delete;
    DirectoryHandle &operator=(const DirectoryHandle &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    /// The folder's descriptor, also while listing (for fstat and fstatat).
    int fd() const { return m_fd; }

    /// Starts listing the open folder; false when it cannot be listed.
    bool startListing();
    /// The next entry of the listing, null at its end (errno 0) or on a failure (errno set).
    const dirent *next();

private:
    int m_fd = -1;
    DIR *m_listing = nullptr;
};

} // namespace quillmere
