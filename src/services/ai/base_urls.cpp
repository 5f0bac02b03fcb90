/*
 * Resolves the four providers' base addresses once, each from its environment variable or from a
 * built-in default.
 */
#include "services/ai/base_urls.h"

#include <QByteArray>

namespace quillmere::ai {
namespace {
QString fromEnvironment(const char *variable, QString builtIn)
{
    // An unset or empty variable falls back to the default. Every trailing slash is stripped, so a
    // value ending in "//" loses both and appended paths begin with a single slash.
    QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        value = std::move(builtIn);
    while (value.endsWith(u'/'))
        value.chop(1);
    return value;
}
} // namespace

const BaseUrls &baseUrls()
{
    static const BaseUrls urls{
        fromEnvironment("QUILLMERE_OPENAI_BASE_URL", QStringLiteral("https://api.openai.com")),
        fromEnvironment("QUILLMERE_XAI_BASE_URL", QStringLiteral("https://api.x.ai")),
        fromEnvironment("QUILLMERE_ANTHROPIC_BASE_URL",
                        QStringLiteral("https://api.anthropic.com")),
        fromEnvironment("QUILLMERE_GEMINI_BASE_URL",
                        QStringLiteral("https://generativelanguage.googleapis.com")),
    };
    return urls;
}

} // namespace quillmere::ai
