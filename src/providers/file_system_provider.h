#pragma once

// The project folder with its saved path, the project tree, the selection and the processed set.

#include "models/file_item.h"
#include "models/path_set.h"
#include "state/container.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace quillmere {

// ---------------------------------------------------------------------------------------------
// Project folder

/// Stores the project folder's path in the preference store.
class ProjectDirectoryPreferences
{
public:
    static const QString lastProjectPathKey; // "last_project_path"
    static const QString lastProjectBookmarkKey; // "last_project_bookmark", only ever removed

    /// Rewrites "/Volumes/Macintosh HD/Users/..." to "/Users/..."; other paths are returned as
    /// they are.
    static QString normalizeMacOSPath(const QString &path);

    /// Stores the normalised path and has Finder resolve it; an empty path forgets the saved one.
    static QCoro::Task<> saveProjectPath(QString path);

    /// The saved folder's normalised path when that folder exists and can be listed.
    static QCoro::Task<std::optional<QString>> loadProjectPath();
};

/// The access probe: lists the folder up to its first entry. Returns the failure's text, or
/// nothing when the folder can be listed (also when it is empty).
std::optional<QString> probeDirectoryAccess(const QString &path);

/// The project folder's absolute path, or none.
class ProjectDirectoryNotifier final : public state::StateNotifier<std::optional<QString>>
{
public:
    /// Makes the notifier and starts restoring the folder saved at the last run.
    static std::shared_ptr<ProjectDirectoryNotifier> create(state::Container &container);

    /// Probes the folder, makes it the project folder and saves its path.
    QCoro::Task<> setProjectDirectory(QString path);

    /// Moves the project folder to its normalised path when that differs.
    QCoro::Task<> migrateVolumesPath();

    /// The file tree panel sets the folder to none directly when the user clears it.
    using StateNotifier::setState;

private:
    explicit ProjectDirectoryNotifier(state::Container &container);
    QCoro::Task<> _loadLastProject();
    std::shared_ptr<ProjectDirectoryNotifier> self();

    state::Container &m_container;
};

extern const state::NotifierProvider<ProjectDirectoryNotifier> projectDirectoryProvider;

/// True while a picked folder is being probed and scanned.
extern const state::StateProvider<bool> isLoadingProjectProvider;

// ---------------------------------------------------------------------------------------------
// Project tree

/// The project folder's top-level nodes.
class FileTreeNotifier final : public state::StateNotifier<FileTree>
{
public:
    FileTreeNotifier();
    ~FileTreeNotifier() override;

    /// Scans the folder at `path` and publishes the result, once, when the scan is done.
    /// Never fails to its caller. Loads publish in the order they were asked for.
    QCoro::Task<> loadDirectory(QString path);

    /// The sorted nodes below the folder at `path`: hidden entries and entries named "build"
    /// left out, links followed, folders first. Folders that hold the project folder, folders
    /// on system pseudo file systems and, past a budget, folders reached again through links
    /// are nodes without children. Safe on any thread.
    static std::vector<FileItem> _scanDirectory(const QString &path);

    /// Stops the scans asked for so far; they publish nothing. The file tree panel calls this
    /// when the folder is cleared or another one is picked.
    void cancelScans();

    /// The file tree panel empties the tree directly.
    using StateNotifier::setState;

private:
    std::vector<std::shared_ptr<std::atomic<bool>>> m_running;
    // One scan thread: scans run one after the other, so their results arrive in call order.
    QThreadPool m_scanPool;
};

extern const state::NotifierProvider<FileTreeNotifier> fileTreeProvider;

// ---------------------------------------------------------------------------------------------
// Selection and processed set

/// The ordered set of ticked file paths.
class SelectedFilesNotifier final : public state::StateNotifier<PathSetPtr>
{
public:
    explicit SelectedFilesNotifier(state::Container &container);

    /// Adds the path at the end when it is not selected, removes it when it is.
    void toggleFile(const QString &path);
    /// Removes all `paths` when every one is selected, else appends the missing ones in order.
    void toggleDirectory(const QStringList &paths);
    /// The paths of all files below the folder `directory`, depth first in tree order.
    static QStringList getChildFilePaths(const FileItem &directory);
    /// Empties the selection and the processed set.
    void clear();
    /// Republishes the selection (empty, then the same paths) so its contents are built again.
    void refreshFiles();

private:
    void publish(QStringList paths);

    state::Container &m_container;
};

extern const state::NotifierProvider<SelectedFilesNotifier> selectedFilesProvider;

/// The set of paths from which the current file contents were built.
class ProcessedFilesNotifier final : public state::StateNotifier<PathSetPtr>
{
public:
    ProcessedFilesNotifier();

    void clear();
    /// The content-processing service puts the set of the run it starts here.
    using StateNotifier::setState;
};

extern const state::NotifierProvider<ProcessedFilesNotifier> processedFilesProvider;

// ---------------------------------------------------------------------------------------------
// File contents (shown by the workspace, written by the content-processing service)

/// The file contents shown in the workspace: a string, or none.
extern const state::StateProvider<std::optional<QString>> generatedContentProvider;

/// True while a file-contents run is in progress.
extern const state::StateProvider<bool> isProcessingFilesProvider;

} // namespace quillmere
