#pragma once

#include "state/container.h"

#include <QString>

#include <optional>

namespace quillmere {

/// The file contents shown in the workspace: a string, or none.
extern const state::StateProvider<std::optional<QString>> generatedContentProvider;

/// True while a file-contents run is in progress.
extern const state::StateProvider<bool> isProcessingFilesProvider;

} // namespace quillmere
