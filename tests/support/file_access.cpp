/*
 * Helpers that set permission bits, write a file and backdate it by ten seconds, and make
 * permission bits bind even for root: enforceFilePermissions clears two capabilities, then tests
 * the effect on a folder of mode 0.
 */
#include "support/file_access.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <dirent.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillmere::test {

void setMode(const QString &path, unsigned mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
}

bool leaveOldFile(const QString &path, const QByteArray &contents)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size() && f.flush()
           && f.setFileTime(QDateTime::currentDateTime().addSecs(-10),
                            QFileDevice::FileModificationTime);
}

bool enforceFilePermissions()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) == 0) {
        // Both capabilities are numbered below 32, so they live in the first data word; the capset
        // result goes unchecked because the folder probe below decides what is returned.
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &header, data);
    }
    QTemporaryDir dir;
    const QString locked = dir.path() + QStringLiteral("/locked");
    ::mkdir(QFile::encodeName(locked).constData(), 0);
    DIR *d = ::opendir(QFile::encodeName(locked).constData());
    const bool enforced = d == nullptr;
    if (d)
        ::closedir(d);
    // Restoring 0700 lets QTemporaryDir remove the folder when it goes out of scope.
    setMode(locked, 0700);
    return enforced;
}

} // namespace quillmere::test
