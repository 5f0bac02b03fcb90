#pragma once

#include "services/content_processing_service.h"
#include "state/container.h"

#include <memory>

namespace quillmere {

/// The content-processing service over the selection, the processed set, the file contents and
/// the project folder of `container`. `worker` as for ContentProcessingService::create.
std::shared_ptr<ContentProcessingService>
makeContentProcessingService(state::Container &container, FileContentsWorker worker = {});

/// The one content-processing service, built on first use and kept for the container's life.
extern const state::Provider<std::shared_ptr<ContentProcessingService>>
    contentProcessingServiceProvider;

} // namespace quillmere
