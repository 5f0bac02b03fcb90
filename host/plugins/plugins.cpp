#include "plugins/plugins.h"

#include "platform/app_directories.h"
#include "platform/local_finder_resolver.h"
#include "platform/osascript_finder_resolver.h"
#include "platform/keychain_credential_store.h"
#include "platform/registry.h"
#include "platform/settings_preference_store.h"

#include <QDir>
#include <QStandardPaths>

namespace quillmere::host {

namespace {
class StandardAppDirectories final : public platform::AppDirectories
{
public:
    QString documentsDirectory() const override
    {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(dir);
        return dir;
    }
};
} // namespace

void registerNativePlugins()
{
    auto &r = platform::registry();
    r.add<platform::AppDirectories>(QStringLiteral("path_provider"),
                                    std::make_shared<StandardAppDirectories>());
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    r.add<platform::PreferenceStore>(
        QStringLiteral("shared_preferences"),
        std::make_shared<platform::SettingsPreferenceStore>(config + QStringLiteral("/preferences.ini")));
#ifdef Q_OS_MACOS
    r.add<platform::FinderResolver>(QStringLiteral("finder_resolver"),
                                    std::make_shared<platform::OsascriptFinderResolver>());
#else
    r.add<platform::FinderResolver>(QStringLiteral("finder_resolver"),
                                    std::make_shared<platform::LocalFinderResolver>());
#endif
    r.add<platform::CredentialStore>(QStringLiteral("keychain"),
                                     std::make_shared<platform::KeychainCredentialStore>());
}

} // namespace quillmere::host
