#pragma once

#include "models/path_set.h"
#include "state/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quillmere {

/// Builds the file contents from a list of paths; runs on a background worker.
using FileContentsWorker = std::function<QString(QStringList)>;

/// The state the service reads and keeps in step, each given the container; bound to the
/// selection's providers by makeContentProcessingService (providers/content_processing_provider.h).
struct ContentProcessingCells
{
    using SelectionListener =
        std::function<void(const PathSetPtr &previous, const PathSetPtr &next)>;

    std::function<PathSetPtr(state::Container &)> selection;
    std::function<state::Subscription(state::Container &, SelectionListener)> listenToSelection;
    /// The project folder, or none (also when its provider has not been built).
    std::function<std::optional<QString>(state::Container &)> projectDirectory;
    /// The set a run is made from; clearProcessed empties it.
    std::function<void(state::Container &, PathSetPtr)> setProcessed;
    std::function<void(state::Container &)> clearProcessed;
    /// The file contents shown in the workspace, and whether a run is in progress.
    const state::StateProvider<std::optional<QString>> *contents = nullptr;
    const state::StateProvider<bool> *isProcessing = nullptr;
};

/// Keeps the file contents in step with the selection: clears them for an empty selection, else
/// has them built on a fresh background worker, one run at a time. A change that arrives while a
/// run is in progress is taken up when it ends: the run's contents are published only when the
/// selection is still the run's set, else one run starts for the selection as it is then.
class ContentProcessingService final : public std::enable_shared_from_this<ContentProcessingService>
{
public:
    /// Subscribes to selection changes (not to the selection held now). `worker` defaults to
    /// processFilesInBackground within the project folder.
    static std::shared_ptr<ContentProcessingService> create(state::Container &container,
                                                            ContentProcessingCells cells,
                                                            FileContentsWorker worker = {});

    ContentProcessingService(const ContentProcessingService &) = delete;
    ContentProcessingService &operator=(const ContentProcessingService &) = delete;

    bool isProcessing() const { return _isProcessing; }

    /// The selection listener.
    void _handleFileSelectionChange(const PathSetPtr &previous, const PathSetPtr &next);
    /// Starts a run for `files` unless one is in progress.
    QCoro::Task<> _processFiles(PathSetPtr files);

private:
    ContentProcessingService(state::Container &container, ContentProcessingCells cells,
                             FileContentsWorker worker);

    QPointer<state::Container> m_container;
    ContentProcessingCells m_cells;
    FileContentsWorker m_worker;
    bool _isProcessing = false;
    state::Subscription m_selectionSubscription;
};

} // namespace quillmere
