#pragma once

#include "platform/folder_picker.h"
#include "platform/process_exit.h"
#include "state/container.h"

#include <memory>

namespace quillmere {

// Platform services that widgets use, handed to them through the container: a widget never
// reaches the host's registry itself, and a test overrides the one it needs.

/// The folder picker the host registered, or null.
extern const state::Provider<std::shared_ptr<platform::FolderPicker>> folderPickerProvider;

/// Ends the process (the permission dialog's "Quit App"), or null.
extern const state::Provider<std::shared_ptr<platform::ProcessExit>> processExitProvider;

} // namespace quillmere
