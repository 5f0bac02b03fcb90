/*
 * Holds the project folder, the scanned tree of its files, the chosen and processed file sets and
 * a few flags, each behind a provider of the shared container. At creation,
 * ProjectDirectoryNotifier reads the saved path from the preference store and checks that the
 * folder can be listed. It then publishes the path and asks FileTreeNotifier, reached through the
 * container, to scan it. A path under the /Volumes user prefix is rewritten to its /Users form and
 * saved again. FileTreeNotifier runs scans on one background thread and publishes only the results
 * of scans that were not cancelled. SelectedFilesNotifier replaces its set on every change, and
 * removing the last file also empties the processed set and the generated content.
 */
#include "providers/file_system_provider.h"

#include "platform/finder_resolver.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "utils/console.h"
#include "utils/directory_probe.h"
#include "utils/task_errors.h"
#include "utils/tree_scan.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <exception>

namespace quillmere {

namespace {
// Only paths that start with this exact text, compared case-sensitively, are rewritten by
// normalizeMacOSPath.
const QString volumesUsersPrefix = QStringLiteral("/Volumes/Macintosh HD/Users/");

QString exceptionText(const std::exception &e)
{
    return QString::fromLocal8Bit(e.what());
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Project folder

const QString ProjectDirectoryPreferences::lastProjectPathKey = QStringLiteral("last_project_path");
const QString ProjectDirectoryPreferences::lastProjectBookmarkKey =
    QStringLiteral("last_project_bookmark");

// Keeps everything after the prefix. For example, "/Volumes/Macintosh HD/Users/me/work" splits
// into ["me", "work"] and becomes "/Users/me/work". Any other path is returned unchanged, so a
// second call changes nothing.
QString ProjectDirectoryPreferences::normalizeMacOSPath(const QString &path)
{
    if (!path.startsWith(volumesUsersPrefix, Qt::CaseSensitive))
        return path;
    const QStringList segments = path.mid(volumesUsersPrefix.size()).split(u'/');
    return u"/Users/" + segments.first() + u'/' + segments.mid(1).join(u'/');
}

QCoro::Task<> ProjectDirectoryPreferences::saveProjectPath(QString path)
{
    const auto prefs = platform::get<platform::PreferenceStore>();
    // An empty path removes the saved path and bookmark keys. It still logs when no preference
    // store is registered.
    if (path.isEmpty()) {
        if (prefs) {
            prefs->remove(lastProjectPathKey);
            prefs->remove(lastProjectBookmarkKey);
        }
        consoleLine(QStringLiteral("Cleared saved project path"));
        co_return;
    }

    // The normalized form is what gets saved, even though the log line also shows the path as
    // given.
    const QString normalized = normalizeMacOSPath(path);
    if (prefs)
        prefs->setString(lastProjectPathKey, normalized);
    consoleLine(u"Saved project path: " + normalized + u" (original: " + path + u')');

    const auto resolver = platform::get<platform::FinderResolver>();
    if (!resolver) {
        consoleLine(QStringLiteral("Error creating macOS directory bookmark: no Finder resolver "
                                   "is registered"));
        co_return;
    }
    // A resolver that did not start logs its error. A nonzero exit code is not logged at all.
    const platform::FinderOutcome outcome = co_await resolver->resolve(normalized);
    if (!outcome.started)
        consoleLine(u"Error creating macOS directory bookmark: " + outcome.error);
    else if (outcome.exitCode == 0)
        consoleLine(u"Verified macOS directory access: " + normalized);
}

QCoro::Task<std::optional<QString>> ProjectDirectoryPreferences::loadProjectPath()
{
    const auto prefs = platform::get<platform::PreferenceStore>();
    // With no preference store registered, this behaves like a path that was never saved.
    const std::optional<QString> saved =
        prefs ? prefs->getString(lastProjectPathKey) : std::nullopt;
    if (!saved || saved->isEmpty())
        co_return std::nullopt;

    const QString path = normalizeMacOSPath(*saved);
    if (!QFileInfo(path).isDir()) {
        consoleLine(u"Directory no longer exists: " + path);
        // prefs is not null here, because saved can only hold a value when prefs existed.
        prefs->remove(lastProjectPathKey);
        prefs->remove(lastProjectBookmarkKey);
        co_return std::nullopt;
    }
    if (const auto error = probeDirectoryAccess(path)) {
        // The keys stay: the folder may be readable again at the next start.
        consoleLine(u"Cannot access directory: " + *error);
        co_return std::nullopt;
    }
    consoleLine(u"Loaded project path: " + path);
    co_return path;
}

std::optional<QString> probeDirectoryAccess(const QString &path)
{
    // Gives an error text when the folder cannot be listed, and none when it can.
    return probeDirectoryListing(path);
}

ProjectDirectoryNotifier::ProjectDirectoryNotifier(state::Container &container)
    : StateNotifier(std::nullopt)
    , m_container(container)
{}

std::shared_ptr<ProjectDirectoryNotifier>
ProjectDirectoryNotifier::create(state::Container &container)
{
    // The notifier is owned by a shared pointer before the load starts, because _loadLastProject
    // calls self(), which needs shared_from_this.
    std::shared_ptr<ProjectDirectoryNotifier> notifier(new ProjectDirectoryNotifier(container));
    // Runs on its own; nobody waits for the restore.
    startDetached(notifier->_loadLastProject(),
                  errorLead(QStringLiteral("ProjectDirectoryNotifier"),
                            QStringLiteral("restoring the last project")));
    return notifier;
}

std::shared_ptr<ProjectDirectoryNotifier> ProjectDirectoryNotifier::self()
{
    return std::static_pointer_cast<ProjectDirectoryNotifier>(shared_from_this());
}

QCoro::Task<> ProjectDirectoryNotifier::_loadLastProject()
{
    // Holds the notifier alive across the awaits below, even if the container drops it meanwhile.
    const auto keepAlive = self();
    try {
        const std::optional<QString> path = co_await ProjectDirectoryPreferences::loadProjectPath();
        // Stops once the notifier is no longer mounted, so nothing is published to a disposed
        // notifier.
        if (!path || !mounted())
            co_return;
        // The folder is probed again after the await. If it fails now, the state is cleared
        // instead of being kept.
        if (const auto error = probeDirectoryAccess(*path)) {
            consoleLine(u"Cannot access directory: " + *error);
            setState(std::nullopt);
            co_return;
        }
        setState(*path);
        // Reaches the tree notifier through the container. The tree is only loaded after the path
        // has been published.
        const auto tree = m_container.notifierPtr(fileTreeProvider);
        co_await tree->loadDirectory(*path);
        if (!mounted())
            co_return;
        // The loaded path is already normalized. This step only acts if the state now holds an
        // unnormalized path, which can happen when setProjectDirectory ran during the awaits.
        co_await migrateVolumesPath();
    } catch (const std::exception &e) {
        consoleLine(u"Error loading last project: " + exceptionText(e));
        if (mounted())
            setState(std::nullopt);
    }
}

QCoro::Task<> ProjectDirectoryNotifier::migrateVolumesPath()
{
    const auto keepAlive = self();
    const std::optional<QString> current = state();
    if (!current)
        co_return;
    const QString normalized = ProjectDirectoryPreferences::normalizeMacOSPath(*current);
    if (normalized == *current)
        co_return;
    try {
        // Order matters here: probe the new path, publish it, save it, then rescan. A failed probe
        // leaves both the state and the saved path untouched.
        if (const auto error = probeDirectoryAccess(normalized)) {
            consoleLine(u"Error migrating path: " + *error);
            co_return;
        }
        setState(normalized);
        co_await ProjectDirectoryPreferences::saveProjectPath(normalized);
        if (!mounted())
            co_return;
        co_await m_container.notifierPtr(fileTreeProvider)->loadDirectory(normalized);
        consoleLine(QStringLiteral("Successfully migrated from Volumes path to normalized path"));
    } catch (const std::exception &e) {
        consoleLine(u"Error migrating path: " + exceptionText(e));
    }
}

QCoro::Task<> ProjectDirectoryNotifier::setProjectDirectory(QString path)
{
    const auto keepAlive = self();
    try {
        // The state keeps the path exactly as given, while saveProjectPath stores its normalized
        // form. No tree scan is started here.
        if (const auto error = probeDirectoryAccess(path)) {
            consoleLine(u"Error setting project directory: " + *error);
            co_return;
        }
        setState(path);
        co_await ProjectDirectoryPreferences::saveProjectPath(path);
    } catch (const std::exception &e) {
        consoleLine(u"Error setting project directory: " + exceptionText(e));
    }
}

const state::NotifierProvider<ProjectDirectoryNotifier>
    projectDirectoryProvider("projectDirectoryProvider", [](state::Ref &ref) {
        // The container is passed in so the notifier can reach fileTreeProvider later.
        return ProjectDirectoryNotifier::create(ref.container());
    });

const state::StateProvider<bool> isLoadingProjectProvider("isLoadingProjectProvider",
                                                          [](state::Ref &) { return false; });

// ---------------------------------------------------------------------------------------------
// Project tree

FileTreeNotifier::FileTreeNotifier()
    : StateNotifier(std::make_shared<const std::vector<FileItem>>())
{
    // One thread runs scans one at a time in the order they were submitted. An expiry timeout of
    // -1 keeps that thread alive between scans.
    m_scanPool.setMaxThreadCount(1);
    m_scanPool.setExpiryTimeout(-1);
}

FileTreeNotifier::~FileTreeNotifier()
{
    // Flags every running scan, then blocks until the pool has finished its work, before the pool
    // member is destroyed.
    cancelScans();
    m_scanPool.waitForDone();
}

std::vector<FileItem> FileTreeNotifier::_scanDirectory(const QString &path)
{
    // Scans on the calling thread, with no cancel flag.
    return scanTree(path, nullptr);
}

void FileTreeNotifier::cancelScans()
{
    // Relaxed ordering is enough, because the flag guards no other data. Clearing the list makes
    // the later erase in loadDirectory find nothing.
    for (const auto &flag : m_running)
        flag->store(true, std::memory_order_relaxed);
    m_running.clear();
}

QCoro::Task<> FileTreeNotifier::loadDirectory(QString path)
{
    const auto keepAlive = shared_from_this();
    // Each load has its own flag, shared with the scan thread so it can be set from cancelScans. A
    // newer load does not cancel older ones; each one publishes, and the last finished result is
    // the one that stays.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_running.push_back(cancelled);
    // The scan blocks on folder listings, so it runs off the event loop; only its result comes
    // back here, published once. The watcher always reports through the event queue, even for a
    // scan that is already done, so results of the one scan thread arrive in call order.
    QFutureWatcher<FileTree> watcher;
    watcher.setFuture(QtConcurrent::run(&m_scanPool, [path, cancelled] {
        return FileTree(
            std::make_shared<const std::vector<FileItem>>(scanTree(path, cancelled.get())));
    }));
    co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    // The flag is checked only after the scan returns. A cancelled scan's result is dropped
    // whether or not it finished.
    std::erase(m_running, cancelled);
    if (cancelled->load(std::memory_order_relaxed)) {
        consoleLine(u"Scan of " + path + u" was cancelled");
        co_return;
    }
    setState(watcher.result());
}

const state::NotifierProvider<FileTreeNotifier>
    fileTreeProvider("fileTreeProvider",
                     [](state::Ref &) { return std::make_shared<FileTreeNotifier>(); });

// ---------------------------------------------------------------------------------------------
// Selection and processed set

namespace {
PathSetPtr emptySet()
{
    // Every call makes a new pointer, so each reset publishes a new state.
    return std::make_shared<const PathSet>();
}

QString describe(const PathSet &set)
{
    // Describes the set for logging, for example "2 files - a.md, b.md".
    return QString::number(set.size()) + u" files - " + set.paths().join(QStringLiteral(", "));
}
} // namespace

SelectedFilesNotifier::SelectedFilesNotifier(state::Container &container)
    : StateNotifier(emptySet())
    , m_container(container)
{}

void SelectedFilesNotifier::publish(QStringList paths)
{
    // Builds a new PathSet from the list. Duplicates keep their first position.
    setState(std::make_shared<const PathSet>(paths));
}

void SelectedFilesNotifier::toggleFile(const QString &path)
{
    const PathSetPtr current = state();
    consoleLine(u"[DEBUG] toggleFile called with path: " + path);
    consoleLine(u"[DEBUG] Current state: " + describe(*current));

    if (current->contains(path)) {
        consoleLine(QStringLiteral("[DEBUG] Removing path from selected files"));
        // When the path being removed is the only entry, the processed set and the generated
        // content are reset as well.
        if (current->size() == 1) {
            setState(emptySet());
            m_container.notifier(processedFilesProvider).clear();
            m_container.set(generatedContentProvider, std::optional<QString>());
            consoleLine(QStringLiteral("[DEBUG] Last file removed, cleared all state"));
        } else {
            QStringList paths = current->paths();
            paths.removeOne(path);
            publish(std::move(paths));
        }
    } else {
        consoleLine(QStringLiteral("[DEBUG] Adding path to selected files"));
        // New paths are appended after the current ones.
        publish(current->paths() + QStringList{path});
    }

    consoleLine(u"[DEBUG] New state: " + describe(*state()));
}

void SelectedFilesNotifier::toggleDirectory(const QStringList &paths)
{
    const PathSetPtr current = state();
    // For an empty list, all_of is true, so nothing is removed and a copy of the set is published.
    // Worked example: from {a, b}, toggling [b, c] gives {a, b, c}; toggling [b, c] again leaves
    // {a}.
    const bool allSelected = std::all_of(paths.begin(), paths.end(),
                                         [&](const QString &p) { return current->contains(p); });
    if (allSelected) {
        const QSet<QString> removed(paths.begin(), paths.end());
        QStringList kept;
        kept.reserve(current->size());
        for (const auto &p : current->paths())
            if (!removed.contains(p))
                kept.append(p);
        publish(std::move(kept));
    } else {
        publish(current->paths() + paths); // PathSet keeps the first occurrence of each
    }
}

// Depth-first walk that collects only files. Folder paths themselves are never included.
QStringList SelectedFilesNotifier::getChildFilePaths(const FileItem &directory)
{
    QStringList paths;
    for (const auto &child : directory.children) {
        if (child.isDirectory)
            paths += getChildFilePaths(child);
        else
            paths.append(child.path);
    }
    return paths;
}

void SelectedFilesNotifier::clear()
{
    // Unlike removing the last file through toggleFile, this leaves the generated content as it
    // is.
    setState(emptySet());
    m_container.notifier(processedFilesProvider).clear();
}

void SelectedFilesNotifier::refreshFiles()
{
    const PathSetPtr current = state();
    const QString count = QString::number(current->size());
    consoleLine(u"[DEBUG] Refreshing files: " + count + u" items");
    if (current->isEmpty())
        return;
    // Publishing an empty set and then a copy makes listeners see two changes and a new pointer,
    // even though the paths are the same.
    auto copy = std::make_shared<const PathSet>(*current);
    setState(emptySet());
    setState(std::move(copy));
    consoleLine(u"[DEBUG] Files refreshed with " + count + u" items");
}

const state::NotifierProvider<SelectedFilesNotifier>
    selectedFilesProvider("selectedFilesProvider", [](state::Ref &ref) {
        return std::make_shared<SelectedFilesNotifier>(ref.container());
    });

ProcessedFilesNotifier::ProcessedFilesNotifier()
    : StateNotifier(emptySet())
{}

void ProcessedFilesNotifier::clear()
{
    // Reset on every call, even when the set is already empty.
    setState(emptySet());
}

const state::NotifierProvider<ProcessedFilesNotifier>
    processedFilesProvider("processedFilesProvider",
                           [](state::Ref &) { return std::make_shared<ProcessedFilesNotifier>(); });

const state::StateProvider<std::optional<QString>>
    generatedContentProvider("generatedContentProvider",
                             [](state::Ref &) { return std::optional<QString>(); });

// Both flags start false.
const state::StateProvider<bool> isProcessingFilesProvider("isProcessingFilesProvider",
                                                           [](state::Ref &) { return false; });

} // namespace quillmere
