#include "providers/platform_provider.h"

#include "platform/registry.h"

namespace quillmere {

const state::Provider<std::shared_ptr<platform::FolderPicker>>
    folderPickerProvider("folderPickerProvider",
                         [](state::Ref &) { return platform::get<platform::FolderPicker>(); });

const state::Provider<std::shared_ptr<platform::ProcessExit>>
    processExitProvider("processExitProvider",
                        [](state::Ref &) { return platform::get<platform::ProcessExit>(); });

} // namespace quillmere
