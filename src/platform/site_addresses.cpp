/*
 * Returns the site and update-feed addresses, each from its environment variable when set and
 * non-empty, otherwise from a built-in value.
 */
#include "platform/site_addresses.h"

namespace quillmere {

namespace {
QString fromEnvironment(const char *name, const QString &builtIn)
{
    const QString value = qEnvironmentVariable(name);
    // A variable that is set but empty counts as unset.
    return value.isEmpty() ? builtIn : value;
}
} // namespace

QString makerSiteBaseUrl()
{
    return fromEnvironment("QUILLMERE_SITE_URL", QStringLiteral("https://quillmere.example"));
}

QString updateFeedUrl()
{
    return fromEnvironment("QUILLMERE_UPDATE_FEED_URL",
                           QStringLiteral("https://quillmere.example/appcast.xml"));
}

} // namespace quillmere
