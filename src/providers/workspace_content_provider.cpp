/*
 * Defines the workspace's shared cells: a cancel flag that starts false and notifies on every
 * write, and two optional texts that start empty.
 */
#include "providers/workspace_content_provider.h"

namespace quillmere {

// Notify::Always lets a repeated true still reach listeners.
const state::StateProvider<bool> shouldCancelOperationsProvider(
    "shouldCancelOperationsProvider", [](state::Ref &) { return false; }, state::Notify::Always);

const state::StateProvider<std::optional<QString>>
    questionContentProvider("questionContentProvider",
                            [](state::Ref &) { return std::optional<QString>(); });

const state::StateProvider<std::optional<QString>>
    aiAnalysisContentProvider("aiAnalysisContentProvider",
                              [](state::Ref &) { return std::optional<QString>(); });

} // namespace quillmere
