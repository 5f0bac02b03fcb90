/*
 * Defines the container providers for the platform services. Each provider's build function
 * ignores its Ref and asks the host's registry for one interface. Whatever the registry returns,
 * null included, becomes the provider's value; requireService turns a null into an error where a
 * service is required.
 */
#include "providers/platform_provider.h"

#include "platform/registry.h"

namespace quillmere {

const state::Provider<std::shared_ptr<platform::FolderPicker>>
    folderPickerProvider("folderPickerProvider",
                         [](state::Ref &) { return platform::get<platform::FolderPicker>(); });

const state::Provider<std::shared_ptr<platform::ProcessExit>>
    processExitProvider("processExitProvider",
                        [](state::Ref &) { return platform::get<platform::ProcessExit>(); });

const state::Provider<std::shared_ptr<platform::BrowserLauncher>>
    browserLauncherProvider("browserLauncherProvider", [](state::Ref &) {
        return platform::get<platform::BrowserLauncher>();
    });

const state::Provider<std::shared_ptr<platform::PackageInfo>>
    packageInfoProvider("packageInfoProvider",
                        [](state::Ref &) { return platform::get<platform::PackageInfo>(); });

// ThemePreferences looks the store up in the registry itself rather than reading this provider, so
// overriding this provider in a test leaves the theme's reads and writes unchanged.
const state::Provider<std::shared_ptr<platform::PreferenceStore>>
    preferenceStoreProvider("preferenceStoreProvider", [](state::Ref &) {
        return platform::get<platform::PreferenceStore>();
    });

const state::Provider<std::shared_ptr<platform::SoftwareUpdater>>
    softwareUpdaterProvider("softwareUpdaterProvider", [](state::Ref &) {
        return platform::get<platform::SoftwareUpdater>();
    });

} // namespace quillmere
