#include "services/content_processing_service.h"

#include "utils/console.h"
#include "utils/error_text.h"
#include "utils/file_processing.h"
#include "utils/task_errors.h"

#include <QCoroSignal>
#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>

#include <exception>
#include <thread>

namespace quillmere {

ContentProcessingService::ContentProcessingService(state::Container &container,
                                                   ContentProcessingCells cells,
                                                   FileContentsWorker worker)
    : m_container(&container)
    , m_cells(std::move(cells))
    , m_worker(std::move(worker))
{}

std::shared_ptr<ContentProcessingService>
ContentProcessingService::create(state::Container &container, ContentProcessingCells cells,
                                 FileContentsWorker worker)
{
    std::shared_ptr<ContentProcessingService> service(
        new ContentProcessingService(container, std::move(cells), std::move(worker)));
    std::weak_ptr<ContentProcessingService> weak = service;
    service->m_selectionSubscription = service->m_cells.listenToSelection(
        container, [weak](const PathSetPtr &previous, const PathSetPtr &next) {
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
        container.set(*m_cells.contents, std::optional<QString>());
        m_cells.clearProcessed(container);
        container.set(*m_cells.isProcessing, false);
        // Once the current event is handled: a selection that is still empty leaves no contents.
        QTimer::singleShot(0, &container, [c = &container, cells = m_cells] {
            if (cells.selection(*c)->isEmpty())
                c->set(*cells.contents, std::optional<QString>());
        });
        return;
    }
    startDetached(_processFiles(next), errorLead(QStringLiteral("ContentProcessingService"),
                                                 QStringLiteral("processing files")));
}

namespace {
// The run gets a thread of its own that nobody waits for: quitting must not wait for slow files
// (the application waits for the global pool on exit), and an abandoned run's result is simply
// dropped with the promise.
QFuture<QString> startRun(FileContentsWorker worker, QStringList paths)
{
    QPromise<QString> promise;
    QFuture<QString> future = promise.future();
    promise.start();
    std::thread([promise = std::move(promise), worker = std::move(worker),
                 paths = std::move(paths)]() mutable {
        try {
            promise.addResult(worker(std::move(paths)));
        } catch (...) {
            promise.setException(std::current_exception());
        }
        promise.finish();
    }).detach();
    return future;
}
} // namespace

QCoro::Task<> ContentProcessingService::_processFiles(PathSetPtr files)
{
    if (_isProcessing) {
        // Taken up when the running run ends.
        if (m_container)
            m_container->set(*m_cells.isProcessing, true);
        co_return;
    }
    const auto keepAlive = shared_from_this();
    _isProcessing = true;
    PathSetPtr run = std::move(files);
    while (m_container) {
        try {
            m_cells.setProcessed(*m_container, run);
            m_container->set(*m_cells.isProcessing, true);
            FileContentsWorker worker = m_worker;
            if (!worker) {
                const std::optional<QString> project = m_cells.projectDirectory(*m_container);
                worker = [projectDir = project.value_or(QString())](QStringList paths) {
                    return processFilesInBackground(std::move(paths), projectDir);
                };
            }
            // The worker gets its own copy of the paths, in selection order.
            QFutureWatcher<QString> watcher;
            watcher.setFuture(startRun(std::move(worker), QStringList(run->paths())));
            co_await qCoro(&watcher, &QFutureWatcherBase::finished);
            const QString contents = watcher.result();
            // Contents of a set the selection has left behind would disagree with the ticks.
            if (m_container && m_cells.selection(*m_container) == run)
                m_container->set(*m_cells.contents, std::optional<QString>(contents));
        } catch (...) {
            consoleLine(u"Error processing files: " + errorText(std::current_exception()));
        }
        if (!m_container)
            break;
        // Changes made during the run were held back: one run for the selection as it is now.
        const PathSetPtr current = m_cells.selection(*m_container);
        if (current == run || current->isEmpty())
            break;
        run = current;
    }
    _isProcessing = false;
    if (m_container)
        m_container->set(*m_cells.isProcessing, false);
}

} // namespace quillmere
