#include "utils/tree_scan.h"

#include "utils/console.h"
#include "utils/directory_handle.h"
#include "utils/directory_probe.h"
#include "utils/pseudo_file_system.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_set>

namespace quillmere {

namespace {

struct DirectoryId
{
    dev_t device;
    ino_t inode;
    bool operator==(const DirectoryId &) const = default;
};

struct DirectoryIdHash
{
    std::size_t operator()(const DirectoryId &id) const
    {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.inode))
               ^ (std::hash<unsigned long long>()(static_cast<unsigned long long>(id.device)) << 1);
    }
};

// Links may reach one folder many times (two links to the next level, level after level, give
// 2^n copies). Folders reached again are listed again, so small repeats show as before, until
// this many entries have come from repeats; later repeats are shown without contents.
constexpr qint64 repeatedEntryBudget = 20000;

struct ScanState
{
    std::vector<DirectoryId> ancestors; // the folders from the scan's root down to this one
    std::vector<DirectoryId> aboveRoot; // the root's own parents: a link there is a cycle
    std::unordered_set<DirectoryId, DirectoryIdHash> seen;
    qint64 repeatedEntriesLeft = repeatedEntryBudget;
    const std::atomic<bool> *cancelled = nullptr;

    bool isCancelled() const { return cancelled && cancelled->load(std::memory_order_relaxed); }
};

struct ListedEntry
{
    QString name;
    // The name in lower case, made only for names beyond ASCII: an ASCII name, the usual case,
    // is lowered as it is compared, which spares an allocation per entry.
    QString lowered;
    bool isDirectory;
    bool isAscii;

    qsizetype sortKeySize() const { return isAscii ? name.size() : lowered.size(); }
    char16_t sortKeyAt(qsizetype i) const
    {
        if (!isAscii)
            return lowered.at(i).unicode();
        const char16_t c = name.at(i).unicode();
        return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
};

// The names in lower case compared by UTF-16 code units, as QString's compare does.
int compareSortKeys(const ListedEntry &a, const ListedEntry &b)
{
    const qsizetype sizeA = a.sortKeySize();
    const qsizetype sizeB = b.sortKeySize();
    for (qsizetype i = 0, n = std::min(sizeA, sizeB); i < n; ++i) {
        if (const char16_t ca = a.sortKeyAt(i), cb = b.sortKeyAt(i); ca != cb)
            return ca < cb ? -1 : 1;
    }
    return sizeA == sizeB ? 0 : (sizeA < sizeB ? -1 : 1);
}

bool treeOrder(const ListedEntry &a, const ListedEntry &b)
{
    if (a.isDirectory != b.isDirectory)
        return a.isDirectory;
    // Equal keys fall back to the name itself so the order does not depend on the listing.
    if (const int c = compareSortKeys(a, b); c != 0)
        return c < 0;
    return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
}

void scanError(const QString &path, int error)
{
    consoleLine(u"Error scanning directory: " + fileSystemError(path, error));
}

// The folders that hold the root, from its parent up to "/".
std::vector<DirectoryId> foldersAbove(const QString &root)
{
    std::vector<DirectoryId> ids;
    char *real = ::realpath(QFile::encodeName(root).constData(), nullptr);
    if (!real)
        return ids;
    std::string path(real);
    std::free(real);
    while (path.size() > 1) {
        const std::size_t slash = path.find_last_of('/');
        path.resize(slash == 0 ? 1 : slash);
        struct stat st;
        if (::stat(path.c_str(), &st) == 0)
            ids.push_back({st.st_dev, st.st_ino});
    }
    return ids;
}

bool contains(const std::vector<DirectoryId> &ids, const DirectoryId &id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

struct Listing
{
    DirectoryId id;
    std::vector<ListedEntry> entries;
};

// Whether a name is plain ASCII, which decodes and encodes back unchanged.
bool isAsciiName(const char *name)
{
    for (; *name; ++name) {
        if (static_cast<unsigned char>(*name) >= 0x80)
            return false;
    }
    return true;
}

// The entries of the folder at `path`, or none when it is not to be listed; a folder that is
// already among the ancestors is reached through a link cycle. The folder is closed again before
// its children are scanned.
std::optional<Listing> listFolder(const QString &path, ScanState &scan)
{
    if (scan.isCancelled())
        return std::nullopt;
    DirectoryHandle dir(path);
    if (!dir.isOpen()) {
        scanError(path, errno);
        return std::nullopt;
    }
    struct stat self;
    if (::fstat(dir.fd(), &self) != 0) {
        scanError(path, errno);
        return std::nullopt;
    }
    const DirectoryId id{self.st_dev, self.st_ino};
    if (contains(scan.ancestors, id))
        return std::nullopt;
    if (contains(scan.aboveRoot, id)) {
        consoleLine(u"Not scanning " + path + u": it holds the project folder");
        return std::nullopt;
    }
    // A folder on its parent's device is on the parent's file system, which was let through.
    const bool ownFileSystem = scan.ancestors.empty() || scan.ancestors.back().device != id.device;
    if (ownFileSystem && isOnPseudoFileSystem(self, dir.fd())) {
        consoleLine(u"Not scanning " + path + u": it is on a system pseudo file system");
        return std::nullopt;
    }
    const bool repeated = !scan.seen.insert(id).second;
    if (repeated && scan.repeatedEntriesLeft <= 0) {
        consoleLine(u"Not scanning " + path
                    + u" again: too many folders are reached more than once through links");
        return std::nullopt;
    }

    std::vector<ListedEntry> entries;
    int undecodable = 0;
    for (;;) {
        if (scan.isCancelled())
            return std::nullopt;
        const dirent *entry = dir.next();
        if (!entry) {
            if (errno != 0)
                scanError(path, errno); // keeps what was listed so far
            break;
        }
        const char *name = entry->d_name;
        if (name[0] == '.' || std::strcmp(name, "build") == 0)
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Follow links; one that leads nowhere stays a file.
            struct stat target;
            isDirectory = ::fstatat(dir.fd(), name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        if (isAsciiName(name)) {
            entries.push_back({QString::fromLatin1(name), QString(), isDirectory, true});
            continue;
        }
        QString decoded = QFile::decodeName(name);
        // A name that does not survive the round trip could never be opened by its path.
        if (QFile::encodeName(decoded) != name) {
            ++undecodable;
            continue;
        }
        QString lowered = decoded.toLower();
        entries.push_back({std::move(decoded), std::move(lowered), isDirectory, false});
    }
    if (undecodable > 0)
        consoleLine(u"Skipped " + QString::number(undecodable)
                    + u" entries whose names are not valid UTF-8 in: " + path);
    if (repeated)
        scan.repeatedEntriesLeft -= qint64(entries.size());
    return Listing{id, std::move(entries)};
}

// A folder that is not listed is kept as a node without children.
std::vector<FileItem> scanFolder(const QString &path, ScanState &scan)
{
    std::vector<FileItem> result;
    auto listing = listFolder(path, scan);
    if (!listing)
        return result;
    auto &entries = listing->entries;

    std::sort(entries.begin(), entries.end(), treeOrder);

    scan.ancestors.push_back(listing->id);
    const QString prefix = path.endsWith(u'/') ? path : path + u'/';
    result.reserve(entries.size());
    for (auto &entry : entries) {
        FileItem item;
        item.path = prefix + entry.name;
        item.name = std::move(entry.name);
        item.isDirectory = entry.isDirectory;
        if (item.isDirectory)
            item.children = scanFolder(item.path, scan);
        result.push_back(std::move(item));
    }
    scan.ancestors.pop_back();
    return result;
}

} // namespace

std::vector<FileItem> scanTree(const QString &path, const std::atomic<bool> *cancelled)
{
    ScanState scan;
    scan.aboveRoot = foldersAbove(path);
    scan.cancelled = cancelled;
    return scanFolder(path, scan);
}

} // namespace quillmere
