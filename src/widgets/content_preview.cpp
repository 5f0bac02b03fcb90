/*
 * Defines the operation-cancel flag provider, false until something assigns it.
 */
#include "widgets/content_preview.h"

namespace quillmere {

const state::StateProvider<bool> shouldCancelOperationsProvider(
    "shouldCancelOperationsProvider", [](state::Ref &) { return false; }, state::Notify::Always);

} // namespace quillmere
