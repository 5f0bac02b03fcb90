#pragma once

#include "providers/file_system_provider.h"
#include "state/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quillmere {

/// Builds the file contents from a list of paths; runs on a background worker.
using FileContentsWorker = std::function<QString(QStringList)>;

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
                                                            FileContentsWorker worker = {});

    ContentProcessingService(const ContentProcessingService &) = delete;
    ContentProcessingService &operator=(const ContentProcessingService &) = delete;

    bool isProcessing() const { return _isProcessing; }

    /// The selection listener.
    void _handleFileSelectionChange(const PathSetPtr &previous, const PathSetPtr &next);
    /// Starts a run for `files` unless one is in progress.
    QCoro::Task<> _processFiles(PathSetPtr files);

private:
    ContentProcessingService(state::Container &container, FileContentsWorker worker);

    QPointer<state::Container> m_container;
    FileContentsWorker m_worker;
    bool _isProcessing = false;
    state::Subscription m_selectionSubscription;
};

/// The one content-processing service, built on first use and kept for the container's life.
extern const state::Provider<std::shared_ptr<ContentProcessingService>>
    contentProcessingServiceProvider;

} // namespace quillmere
