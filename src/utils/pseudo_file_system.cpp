#include "utils/pseudo_file_system.h"

#include <algorithm>
#include <array>

#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace quillmere {

namespace {

// The devices of /proc, /sys and /dev when they are mounts of their own (in some containers
// /dev is a plain folder of the root file system, which must not count).
struct PseudoDevices
{
    std::array<dev_t, 3> devices{};
    int count = 0;

    PseudoDevices()
    {
        struct stat root;
        if (::stat("/", &root) != 0)
            return;
        for (const char *path : {"/proc", "/sys", "/dev"}) {
            struct stat st;
            if (::stat(path, &st) == 0 && st.st_dev != root.st_dev)
                devices[count++] = st.st_dev;
        }
    }

    bool contains(dev_t device) const
    {
        return std::find(devices.begin(), devices.begin() + count, device)
               != devices.begin() + count;
    }
};

#ifdef __linux__
bool pseudoType(const struct statfs &fs)
{
    // proc, sysfs, devpts, debugfs, tracefs, securityfs, cgroup, cgroup2, configfs, bpf,
    // pstore, efivarfs, binfmt_misc
    constexpr unsigned long types[] = {
        0x9fa0,     0x62656572, 0x1cd1,     0x64626720, 0x74726163, 0x73636673, 0x27e0eb,
        0x63677270, 0x62656570, 0xcafe4a11, 0x6165676c, 0xde5e81e4, 0x42494e4d,
    };
    const auto type = static_cast<unsigned long>(fs.f_type);
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}
#endif

const PseudoDevices &pseudoDevices()
{
    static const PseudoDevices devices;
    return devices;
}
} // namespace

bool isOnPseudoFileSystem(const struct stat &st, int fd)
{
    if (pseudoDevices().contains(st.st_dev))
        return true;
#ifdef __linux__
    struct statfs fs;
    return fd >= 0 && ::fstatfs(fd, &fs) == 0 && pseudoType(fs);
#else
    (void)fd;
    return false;
#endif
}

bool isOnPseudoFileSystem(const struct stat &st, const char *path)
{
    if (pseudoDevices().contains(st.st_dev))
        return true;
#ifdef __linux__
    struct statfs fs;
    return ::statfs(path, &fs) == 0 && pseudoType(fs);
#else
    (void)path;
    return false;
#endif
}

} // namespace quillmere
