/*
 * Wires the content-processing service to the container's cells. Each cell is a small function or
 * provider pointer for reading the selection, listening to it, reading the project folder, and
 * setting or clearing the processed set. The service reads and writes state only through these.
 * The provider builds one service with no worker.
 */
#include "providers/content_processing_provider.h"

#include "providers/file_system_provider.h"

namespace quillmere {

std::shared_ptr<ContentProcessingService> makeContentProcessingService(state::Container &container,
                                                                       FileContentsWorker worker)
{
    ContentProcessingCells cells;
    cells.selection = [](state::Container &c) { return c.read(selectedFilesProvider); };
    cells.listenToSelection = [](state::Container &c,
                                 ContentProcessingCells::SelectionListener listener) {
        return c.listen(selectedFilesProvider, std::move(listener));
    };
    // Read without creating it: no project folder means whole paths.
    cells.projectDirectory = [](state::Container &c) {
        return c.exists(projectDirectoryProvider) ? c.read(projectDirectoryProvider) : std::nullopt;
    };
    // Replaces the whole processed set in one state change.
    cells.setProcessed = [](state::Container &c, PathSetPtr set) {
        c.notifier(processedFilesProvider).setState(std::move(set));
    };
    cells.clearProcessed = [](state::Container &c) { c.notifier(processedFilesProvider).clear(); };
    cells.contents = &generatedContentProvider;
    cells.isProcessing = &isProcessingFilesProvider;
    return ContentProcessingService::create(container, std::move(cells), std::move(worker));
}

// No lifetime is given here, so the service is not auto-disposed.
const state::Provider<std::shared_ptr<ContentProcessingService>>
    contentProcessingServiceProvider("contentProcessingServiceProvider", [](state::Ref &ref) {
        // The worker argument is left at its default, the empty function.
        return makeContentProcessingService(ref.container());
    });

} // namespace quillmere
