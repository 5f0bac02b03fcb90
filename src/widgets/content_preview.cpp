#include "widgets/content_preview.h"

namespace quillmere {

const state::StateProvider<std::optional<QString>>
    generatedContentProvider("generatedContentProvider",
                             [](state::Ref &) { return std::optional<QString>(); });

const state::StateProvider<bool> isProcessingFilesProvider("isProcessingFilesProvider",
                                                           [](state::Ref &) { return false; });

} // namespace quillmere
