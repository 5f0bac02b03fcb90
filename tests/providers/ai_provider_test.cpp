/*
 * Checks the brand table against expected values for each of the four brands, then the lookup by
 * key-provider name and the fixed order used when listing which keys are set. Each data row gives
 * one brand's label, icon, key name, key label, key holder and built-in base URL. The test reads
 * these back through brandInfo, apiKeyProviderOf and brandWithKeyName.
 */
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"

#include <QtTest>

using namespace quillmere;
using namespace Qt::StringLiterals;

using KeyProvider = const state::Provider<std::optional<QString>> *;
// QTest columns can hold only registered types. The pointer alias lets a row carry a key holder's
// address, so holders are compared by identity.
Q_DECLARE_METATYPE(AIBrand)
Q_DECLARE_METATYPE(KeyProvider)

class AiProviderTest : public QObject
{
    Q_OBJECT
private slots:
    void brandInfo_everyBrand_matchesTable_data()
    {
        QTest::addColumn<AIBrand>("brand");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("keyName");
        QTest::addColumn<QString>("keyLabel");
        QTest::addColumn<KeyProvider>("keyProvider");
        QTest::addColumn<QString>("baseUrl");
        QTest::addRow("google") << AIBrand::google << u"Google"_s
                                << u"images/icons/gemini-color.svg"_s << u"gemini"_s << u"Gemini"_s
                                << KeyProvider(&geminiApiKeyProvider)
                                << u"https://generativelanguage.googleapis.com"_s;
        QTest::addRow("anthropic")
            << AIBrand::anthropic << u"Anthropic"_s << u"images/icons/anthropic.svg"_s
            << u"anthropic"_s << u"Anthropic"_s << KeyProvider(&anthropicApiKeyProvider)
            << u"https://api.anthropic.com"_s;
        QTest::addRow("openai") << AIBrand::openai << u"OpenAI"_s << u"images/icons/openai.svg"_s
                                << u"openai"_s << u"OpenAI"_s << KeyProvider(&openAIApiKeyProvider)
                                << u"https://api.openai.com"_s;
        QTest::addRow("xai") << AIBrand::xai << u"xAI"_s << u"images/icons/grok.svg"_s << u"xai"_s
                             << u"xAI"_s << KeyProvider(&xAIApiKeyProvider)
                             << u"https://api.x.ai"_s;
    }
    void brandInfo_everyBrand_matchesTable()
    {
        QFETCH(AIBrand, brand);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(QString, keyName);
        QFETCH(QString, keyLabel);
        QFETCH(KeyProvider, keyProvider);
        QFETCH(QString, baseUrl);
        const AIBrandInfo &info = brandInfo(brand);
        QCOMPARE(info.brand, brand);
        QCOMPARE(info.label, label);
        QCOMPARE(info.iconAsset, icon);
        QCOMPARE(info.keyProviderName, keyName);
        QCOMPARE(info.keyLabel, keyLabel);
        // Compared by address: apiKeyProviderOf must return the global holder itself, not an equal
        // copy.
        QCOMPARE(&apiKeyProviderOf(brand), keyProvider);
        QCOMPARE(info.builtInBaseUrl, baseUrl);
        // Looking the brand up by its key name must give back the same table entry, so each key
        // name belongs to one brand only.
        QCOMPARE(brandWithKeyName(keyName), &info);
        // The table is in brand order, so the service's provider index is the brand's.
        QCOMPARE(&aiBrands()[static_cast<std::size_t>(brand)], &info);
    }

    // Only the exact key-provider name matches. Neither the lowercase brand word, nor the key
    // label, nor an empty string finds a brand.
    void brandWithKeyName_otherName_none()
    {
        QVERIFY(!brandWithKeyName(u"google"_s));
        QVERIFY(!brandWithKeyName(u"Gemini"_s));
        QVERIFY(!brandWithKeyName(QString()));
    }

    // Key order differs from brand order, with openai before anthropic. keyFlags joins each
    // brand's key label with the callback's text in that order, separated by commas.
    void keyFlags_keyOrder_geminiOpenAIAnthropicXai()
    {
        QStringList names;
        for (const AIBrandInfo *info : aiBrandsInKeyOrder())
            names << info->keyProviderName;
        QCOMPARE(names, (QStringList{u"gemini"_s, u"openai"_s, u"anthropic"_s, u"xai"_s}));
        QCOMPARE(keyFlags([](const AIBrandInfo &info) {
                     return info.brand == AIBrand::xai ? u"true"_s : u"false"_s;
                 }),
                 u"Gemini: false, OpenAI: false, Anthropic: false, xAI: true"_s);
    }
};

QTEST_GUILESS_MAIN(AiProviderTest)
#include "ai_provider_test.moc"
