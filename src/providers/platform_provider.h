#pragma once

#include "platform/browser_launcher.h"
#include "platform/folder_picker.h"
#include "platform/package_info.h"
#include "platform/preferences.h"
#include "platform/process_exit.h"
#include "platform/software_updater.h"
#include "state/container.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace quillmere {

// Platform services that widgets use, handed to them through the container: a widget never
// reaches the host's registry itself, and a test overrides the one it needs.

/// The folder picker the host registered, or null.
extern const state::Provider<std::shared_ptr<platform::FolderPicker>> folderPickerProvider;

/// Ends the process (the permission dialog's "Quit App"), or null.
extern const state::Provider<std::shared_ptr<platform::ProcessExit>> processExitProvider;

/// The browser launcher, or null.
extern const state::Provider<std::shared_ptr<platform::BrowserLauncher>> browserLauncherProvider;

/// The application's package information (version, build number), or null.
extern const state::Provider<std::shared_ptr<platform::PackageInfo>> packageInfoProvider;

/// The preference store, or null.
extern const state::Provider<std::shared_ptr<platform::PreferenceStore>> preferenceStoreProvider;

/// The software updater, or null.
extern const state::Provider<std::shared_ptr<platform::SoftwareUpdater>> softwareUpdaterProvider;

/// The service in `provider`; throws naming `what` when the host registered none.
template<class I>
std::shared_ptr<I> requireService(state::Container &container,
                                  const state::Provider<std::shared_ptr<I>> &provider,
                                  const char *what)
{
    auto service = container.read(provider);
    if (!service)
        throw std::runtime_error(std::string(what) + " is not registered");
    return service;
}

} // namespace quillmere
