#pragma once

#include <QString>

#include <dirent.h>

namespace quillmere {

/// A folder opened for listing that closes itself. Failures leave errno as the system call set
/// it.
class DirectoryHandle
{
public:
    /// Opens the folder at `path`; isOpen() tells whether that worked.
    explicit DirectoryHandle(const QString &path);
    ~DirectoryHandle();
    DirectoryHandle(const DirectoryHandle &) = delete;
    DirectoryHandle &operator=(const DirectoryHandle &) = delete;

    bool isOpen() const { return m_listing != nullptr; }
    /// The folder's descriptor (for fstat and fstatat); -1 when it is not open.
    int fd() const { return m_fd; }

    /// The next entry of the listing, null at its end (errno 0) or on a failure (errno set).
    const dirent *next();

private:
    // Opened as a listing at once: one system call fewer per folder than a descriptor listed
    // with fdopendir, which asks for the descriptor's flags.
    DIR *m_listing = nullptr;
    int m_fd = -1;
};

} // namespace quillmere
