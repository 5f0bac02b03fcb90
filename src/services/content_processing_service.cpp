#include "services/content_processing_service.h"

#include "utils/console.h"
#include "utils/error_text.h"
#include "utils/file_processing.h"
#include "utils/task_errors.h"

#include <QCoroSignal>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent>

#include <exception>

namespace quillmere {

ContentProcessingService::ContentProcessingService(state::Container &container,
                                                   FileContentsWorker worker)
    : m_container(&container)
    , m_worker(worker ? std::move(worker) : FileContentsWorker(&processFilesInBackground))
{}

std::shared_ptr<ContentProcessingService>
ContentProcessingService::create(state::Container &container, FileContentsWorker worker)
{
    std::shared_ptr<ContentProcessingService> service(
        new ContentProcessingService(container, std::move(worker)));
    std::weak_ptr<ContentProcessingService> weak = service;
    service->m_selectionSubscription = container.listen(
        selectedFilesProvider, [weak](const PathSetPtr &previous, const PathSetPtr &next) {
            if (auto self = weak.lock())
                self->_handleFileSelectionChange(previous, next);
        });
    return service;
}

void ContentProcessingService::_handleFileSelectionChange(const PathSetPtr &previous,
                                                          const PathSetPtr &next)
{
    if (previous == next || !m_container)
        return;
    state::Container &container = *m_container;
    if (next->isEmpty()) {
        container.set(generatedContentProvider, std::optional<QString>());
        container.notifier(processedFilesProvider).clear();
        container.set(isProcessingFilesProvider, false);
        // Once the current event is handled: a selection that is still empty leaves no contents.
        QTimer::singleShot(0, &container, [c = &container] {
            if (c->read(selectedFilesProvider)->isEmpty())
                c->set(generatedContentProvider, std::optional<QString>());
        });
        return;
    }
    startDetached(_processFiles(next), errorLead(QStringLiteral("ContentProcessingService"),
                                                 QStringLiteral("processing files")));
}

QCoro::Task<> ContentProcessingService::_processFiles(PathSetPtr files)
{
    if (_isProcessing)
        co_return; // dropped; the reload button starts a new run
    const auto keepAlive = shared_from_this();
    _isProcessing = true;
    try {
        m_container->notifier(processedFilesProvider).setState(files);
        m_container->set(isProcessingFilesProvider, true);
        // The worker gets its own copy of the paths, in selection order.
        QFutureWatcher<QString> watcher;
        watcher.setFuture(QtConcurrent::run(m_worker, QStringList(files->paths())));
        co_await qCoro(&watcher, &QFutureWatcherBase::finished);
        const QString contents = watcher.result();
        if (m_container)
            m_container->set(generatedContentProvider, std::optional<QString>(contents));
    } catch (...) {
        consoleLine(u"Error processing files: " + errorText(std::current_exception()));
    }
    _isProcessing = false;
    if (m_container)
        m_container->set(isProcessingFilesProvider, false);
}

const state::Provider<std::shared_ptr<ContentProcessingService>>
    contentProcessingServiceProvider("contentProcessingServiceProvider", [](state::Ref &ref) {
        return ContentProcessingService::create(ref.container());
    });

} // namespace quillmere
