/*
 * Holds the one table of the four providers and answers look-ups on it. A brand finds its row by
 * using the enum's value as an index, a key name finds its row by a linear search, and key order
 * comes from a second static array of pointers into the same table. baseUrl reads each provider's
 * environment variable once, on its first call, and keeps the results for the life of the process.
 * keyFlags builds one "label: flag" entry per provider in key order.
 */
#include "models/ai_brand.h"

namespace quillmere {

const std::array<AIBrandInfo, 4> &aiBrands()
{
    // Rows must stay in enum order, because brandInfo and baseUrl index by the AIBrand value: row
    // i must hold the brand whose value is i.
    static const std::array<AIBrandInfo, 4> table = {{
        {AIBrand::google, QStringLiteral("Google"), QStringLiteral("images/icons/gemini-color.svg"),
         QStringLiteral("gemini"), QStringLiteral("Gemini"),
         QStringLiteral("https://generativelanguage.googleapis.com"), "QUILLMERE_GEMINI_BASE_URL"},
        {AIBrand::anthropic, QStringLiteral("Anthropic"),
         QStringLiteral("images/icons/anthropic.svg"), QStringLiteral("anthropic"),
         QStringLiteral("Anthropic"), QStringLiteral("https://api.anthropic.com"),
         "QUILLMERE_ANTHROPIC_BASE_URL"},
        {AIBrand::openai, QStringLiteral("OpenAI"), QStringLiteral("images/icons/openai.svg"),
         QStringLiteral("openai"), QStringLiteral("OpenAI"),
         QStringLiteral("https://api.openai.com"), "QUILLMERE_OPENAI_BASE_URL"},
        {AIBrand::xai, QStringLiteral("xAI"), QStringLiteral("images/icons/grok.svg"),
         QStringLiteral("xai"), QStringLiteral("xAI"), QStringLiteral("https://api.x.ai"),
         "QUILLMERE_XAI_BASE_URL"},
    }};
    return table;
}

const AIBrandInfo &brandInfo(AIBrand brand)
{
    // Precondition: brand is one of the four enumerators, since the index is not checked.
    return aiBrands()[static_cast<std::size_t>(brand)];
}

const std::array<const AIBrandInfo *, 4> &aiBrandsInKeyOrder()
{
    // The table is function-static, so these pointers into it stay valid for the whole program.
    static const std::array<const AIBrandInfo *, 4> order = {
        &brandInfo(AIBrand::google), &brandInfo(AIBrand::openai), &brandInfo(AIBrand::anthropic),
        &brandInfo(AIBrand::xai)};
    return order;
}

const AIBrandInfo *brandWithKeyName(const QString &keyProviderName)
{
    // The comparison is exact and case-sensitive: "gemini" finds the first row, "Gemini" finds
    // nothing.
    for (const AIBrandInfo &info : aiBrands()) {
        if (info.keyProviderName == keyProviderName)
            return &info;
    }
    return nullptr;
}

QString baseUrl(AIBrand brand)
{
    // Built once, on the first call; environment changes made after that are never seen.
    static const std::array<QString, 4> urls = [] {
        std::array<QString, 4> out;
        for (const AIBrandInfo &info : aiBrands()) {
            QString value = qEnvironmentVariable(info.baseUrlVariable);
            if (value.isEmpty())
                value = info.builtInBaseUrl;
            while (value.endsWith(u'/'))
                value.chop(1);
            out[static_cast<std::size_t>(info.brand)] = value;
        }
        return out;
    }();
    return urls[static_cast<std::size_t>(brand)];
}

QString keyFlags(const std::function<QString(const AIBrandInfo &)> &flagOf)
{
    QString text;
    for (const AIBrandInfo *info : aiBrandsInKeyOrder()) {
        // A separator goes before every entry except the first.
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += info->keyLabel + QStringLiteral(": ") + flagOf(*info);
    }
    return text;
}

} // namespace quillmere
