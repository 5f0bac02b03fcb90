// The AI service without a network: provider choice, construction, model switching, key
// changes, the providers' lifetime and the assembly of both prompts.

#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "services/ai_service.h"
#include "support/console_capture.h"
#include "support/stream_collect.h"
#include "utils/prompt_rules.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace quillmere;
using quillmere::test::ConsoleCapture;

namespace {
using Key = std::optional<QString>;

// Cells the test sets; the four key providers follow them.
const state::StateProvider<Key> testGeminiKey("testGeminiKey", [](state::Ref &) { return Key(); });
// Each cell starts with no key. makeContainer seeds the cells and makes the real key providers
// watch them, so a later c->set on a cell reaches both the running service and the provider graph
// as a key change.
const state::StateProvider<Key> testOpenAIKey("testOpenAIKey", [](state::Ref &) { return Key(); });
const state::StateProvider<Key> testAnthropicKey("testAnthropicKey",
                                                 [](state::Ref &) { return Key(); });
const state::StateProvider<Key> testXAIKey("testXAIKey", [](state::Ref &) { return Key(); });

// The positional order gemini, openAI, anthropic, xai is what the brace lists in the tests rely
// on. For example, {u"g"_s, std::nullopt, u""_s, std::nullopt} gives Gemini a key and Anthropic an
// empty string. The empty string still counts as a present key, which is why that test's log says
// "Anthropic: true".
struct Keys
{
    Key gemini = {}, openAI = {}, anthropic = {}, xai = {};
};

// The container lives on the heap so a test can keep it across flushFrames and read it afterwards.
// Each key provider is overridden to read its test cell, so setting a cell later changes what the
// provider yields. The model code, by contrast, is a fixed value.
std::unique_ptr<state::Container> makeContainer(const QString &model, const Keys &keys = {})
{
    return std::make_unique<state::Container>(std::vector<state::Override>{
        testGeminiKey.overrideWithValue(keys.gemini),
        testOpenAIKey.overrideWithValue(keys.openAI),
        testAnthropicKey.overrideWithValue(keys.anthropic),
        testXAIKey.overrideWithValue(keys.xai),
        geminiApiKeyProvider.overrideWith([](state::Ref &r) { return r.watch(testGeminiKey); }),
        openAIApiKeyProvider.overrideWith([](state::Ref &r) { return r.watch(testOpenAIKey); }),
        anthropicApiKeyProvider.overrideWith(
            [](state::Ref &r) { return r.watch(testAnthropicKey); }),
        xAIApiKeyProvider.overrideWith([](state::Ref &r) { return r.watch(testXAIKey); }),
        currentModelProvider.overrideWithValue(model),
    });
}

// The service defers some work until after a frame: writing the current model code back, and
// dropping an unwatched provider. Tests that compare state before and after this call see those
// effects only once the event loop has run.
void flushFrames()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QString sentPrompt(const ConsoleCapture &console, const QString &lead)
{
    const QStringList lines = console.matching(lead);
    return lines.isEmpty() ? u"<none>"_s : lines.constLast().mid(lead.size());
}
} // namespace

class AiServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row pins one code-to-provider rule. Only a lower-case "gemini-" with its hyphen picks
    // Google; a capitalised "Gemini-", a bare "gemini" and an empty code all fall to OpenAI. An
    // "@" inside a claude code still picks Anthropic, and o4-mini reaches OpenAI only through the
    // last rule, as its row name says.
    void determineProvider_codes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<AiProviderType>("provider");
        QTest::addRow("gemini") << u"gemini-2.5-flash-preview-04-17"_s << AiProviderType::google;
        QTest::addRow("claude with @")
            << u"claude-3-7-sonnet@20250219"_s << AiProviderType::anthropic;
        QTest::addRow("gpt") << u"gpt-4.1"_s << AiProviderType::openai;
        QTest::addRow("o1-pro") << u"o1-pro"_s << AiProviderType::openai;
        QTest::addRow("o3-mini") << u"o3-mini"_s << AiProviderType::openai;
        QTest::addRow("o3") << u"o3"_s << AiProviderType::openai;
        QTest::addRow("o4-mini by the last rule") << u"o4-mini"_s << AiProviderType::openai;
        QTest::addRow("grok") << u"grok-3-beta"_s << AiProviderType::xai;
        QTest::addRow("capital Gemini") << u"Gemini-2.0-flash"_s << AiProviderType::openai;
        QTest::addRow("gemini without hyphen") << u"gemini"_s << AiProviderType::openai;
        QTest::addRow("empty") << QString() << AiProviderType::openai;
    }
    // _determineProviderFromModelCode is static, so this needs no container and no keys.
    void determineProvider_codes()
    {
        QFETCH(QString, code);
        QFETCH(AiProviderType, provider);
        QCOMPARE(AiService::_determineProviderFromModelCode(code), provider);
    }

    // This pins the whole construction log in order. First come the provider's key summary, which
    // reports presence only, and the model in use. Then come the service's own lines, with every
    // present key shown as [REDACTED] and every absent one as null.
    void build_geminiWithKey_logsAndPublishesCode()
    {
        ConsoleCapture console;
        auto c = makeContainer(u"gemini-1.5-pro"_s, {u"g"_s, std::nullopt, u""_s, std::nullopt});
        auto service = c->read(aiProvider);
        QVERIFY(service->geminiModel());
        QCOMPARE(service->geminiModel()->modelCode(), u"gemini-1.5-pro"_s);
        // Construction alone puts exactly one model into the cache, the one for the code in use.
        QCOMPARE(service->modelCache().size(), std::size_t(1));
        QCOMPARE(console.lines(),
                 (QStringList{
                     u"[aiServiceProvider] Creating service with keys available: Gemini: true, "
                     "OpenAI: false, Anthropic: true, xAI: false"_s,
                     u"[aiServiceProvider] Using model: gemini-1.5-pro"_s,
                     u"[AiService] Initializing with model: gemini-1.5-pro"_s,
                     u"[AiService] API Keys - Gemini: [REDACTED], OpenAI: null, Anthropic: "
                     "[REDACTED], xAI: null"_s,
                     u"[AiService] Initializing model: gemini-1.5-pro for provider: "
                     "AiProviderType.google"_s,
                     u"[AiService] Model initialized successfully"_s,
                 }));
        // The write of the model code back to currentModelProvider is scheduled, so its log line
        // only appears once the frames have run.
        flushFrames();
        QCOMPARE(console.lines().constLast(),
                 u"[AiService] Setting current model provider to: gemini-1.5-pro"_s);
        QCOMPARE(c->read(currentModelProvider), u"gemini-1.5-pro"_s);
    }

    void build_missingKey_logsErrorOnly_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("line");
        QTest::addRow("google") << u"gemini-1.5-pro"_s
                                << u"[AiService] Error: No Google API key available"_s;
        QTest::addRow("openai") << u"o3"_s << u"[AiService] Error: No OpenAI API key available"_s;
        QTest::addRow("anthropic") << u"claude-3-5-sonnet-20240620"_s
                                   << u"[AiService] Error: No Anthropic API key available"_s;
        QTest::addRow("xai") << u"grok-3-beta"_s
                             << u"[AiService] Error: No xAI API key available"_s;
    }
    // For every provider, a missing key leaves no Gemini client, and the provider's missing-key
    // error is the last line construction logs; nothing follows it.
    void build_missingKey_logsErrorOnly()
    {
        QFETCH(QString, code);
        QFETCH(QString, line);
        ConsoleCapture console;
        auto c = makeContainer(code);
        auto service = c->read(aiProvider);
        QVERIFY(!service->geminiModel());
        QCOMPARE(console.lines().constLast(), line);
    }

    // With a key, the HTTP-only provider logs its ready line directly before the success line, and
    // these two close the construction log.
    void build_httpProviderWithKey_readyLines()
    {
        ConsoleCapture console;
        auto c =
            makeContainer(u"grok-3-beta"_s, {std::nullopt, std::nullopt, std::nullopt, u"x"_s});
        c->read(aiProvider);
        const QStringList lines = console.lines();
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{u"[AiService] xAI model ready to use via HTTP API"_s,
                              u"[AiService] Model initialized successfully"_s}));
    }

    // Reading aiProvider without a listener does not keep it alive. After the frames, both
    // aiProvider and aiServiceProvider are gone. The next read then builds a new service, and that
    // service builds a new Gemini model rather than reusing the earlier one.
    void aiProvider_unwatched_droppedAndRebuiltAfresh()
    {
        auto c = makeContainer(u"gemini-1.5-pro"_s, {u"g"_s});
        auto first = c->read(aiProvider);
        flushFrames();
        QVERIFY(!c->exists(aiProvider));
        QVERIFY(!c->exists(aiServiceProvider));
        auto second = c->read(aiProvider);
        QVERIFY(first != second);
        QVERIFY(first->geminiModel() != second->geminiModel());
    }

    // The listener keeps the provider alive across frames. Updating to the code already in use
    // logs exactly two lines and schedules no write, so the very same service is still served
    // after the frames.
    void updateModel_sameCode_twoLinesNothingScheduled()
    {
        auto c = makeContainer(u"gpt-4o"_s, {std::nullopt, u"o"_s});
        auto sub = c->listen(aiProvider, [](const auto &, const auto &) {});
        auto service = c->read(aiProvider);
        flushFrames();
        ConsoleCapture console;
        service->updateModel(u"gpt-4o"_s);
        flushFrames();
        QCOMPARE(console.lines(),
                 (QStringList{u"[AiService] Updating model from: gpt-4o to: gpt-4o"_s,
                              u"[AiService] Model code unchanged, skipping initialization"_s}));
        QCOMPARE(c->read(aiProvider), service);
    }

    // Switching to a provider with no key still switches at once: type and code change, a warning
    // and the missing-key error are logged. currentModelProvider changes only after the frame, and
    // that write rebuilds aiProvider. The rebuilt service then answers with the missing-key item
    // instead of sending anything.
    void updateModel_otherProviderWithoutKey_warnsSwitchesAndRebuilds()
    {
        auto c = makeContainer(u"gpt-4o"_s, {std::nullopt, u"o"_s});
        auto sub = c->listen(aiProvider, [](const auto &, const auto &) {});
        auto service = c->read(aiProvider);
        flushFrames();
        ConsoleCapture console;
        service->updateModel(u"claude-3-5-sonnet-20240620"_s);
        QCOMPARE(service->providerType(), AiProviderType::anthropic);
        QCOMPARE(service->modelCode(), u"claude-3-5-sonnet-20240620"_s);
        QCOMPARE(console.lines().mid(0, 5),
                 (QStringList{
                     u"[AiService] Updating model from: gpt-4o to: claude-3-5-sonnet-20240620"_s,
                     u"[AiService] Provider changed from AiProviderType.openai to "
                     "AiProviderType.anthropic"_s,
                     u"[AiService] Warning: No API key available for AiProviderType.anthropic. "
                     "Model will be set but may not work until key is provided."_s,
                     u"[AiService] Initializing model: claude-3-5-sonnet-20240620 for provider: "
                     "AiProviderType.anthropic"_s,
                     u"[AiService] Error: No Anthropic API key available"_s,
                 }));
        QCOMPARE(c->read(currentModelProvider), u"gpt-4o"_s); // only after the frame
        flushFrames();
        QCOMPARE(c->read(currentModelProvider), u"claude-3-5-sonnet-20240620"_s);
        auto next = c->read(aiProvider);
        QVERIFY(next != service);
        QCOMPARE(next->modelCode(), u"claude-3-5-sonnet-20240620"_s);
        QCOMPARE(test::collect(next->generateWithPromptAndContent(QString(), u"p"_s)),
                 QStringList{u"Error: Anthropic API key not set. Please add your Anthropic API key "
                             "in settings."_s});
    }

    void afterFrame_writesRunInScheduleOrder()
    {
        auto c = makeContainer(u"gpt-4o"_s, {std::nullopt, u"o"_s});
        auto sub = c->listen(aiProvider, [](const auto &, const auto &) {});
        QStringList writes;
        auto watch = c->listen(currentModelProvider,
                               [&](const QString &, const QString &next) { writes << next; });
        auto service = c->read(aiProvider);
        // Two switches run before any frame. The listener fires once, so the second scheduled
        // write of the same "o1-pro" brings no further notification.
        service->updateModel(u"o3"_s);
        service->updateModel(u"o1-pro"_s);
        flushFrames();
        // Construction and build write the first code (no change), then each switch the code the
        // service holds when its callback runs.
        QCOMPARE(writes, QStringList{u"o1-pro"_s});
        QCOMPARE(c->read(aiProvider)->modelCode(), u"o1-pro"_s);
    }

    // Setting the watched Gemini key reaches the running service: it takes the new key and builds
    // a fresh client. "Using cached" is never logged, so the cache entry for this code was
    // dropped. The provider is also rebuilt, and the new service holds the new key.
    void keyChange_geminiInUse_purgesCacheAndRebuildsClient()
    {
        auto c = makeContainer(u"gemini-1.5-pro"_s, {u"old"_s, u"o"_s});
        auto sub = c->listen(aiProvider, [](const auto &, const auto &) {});
        auto service = c->read(aiProvider);
        const auto before = service->geminiModel();
        ConsoleCapture console;
        c->set(testGeminiKey, Key(u"new"_s));
        QVERIFY(console.contains(u"[AiService] Gemini API key updated, reinitializing models"_s));
        QCOMPARE(service->geminiApiKey(), Key(u"new"_s));
        QVERIFY(service->geminiModel() && service->geminiModel() != before);
        QVERIFY(!console.contains(u"[AiService] Using cached Google model"_s));
        auto next = c->read(aiProvider);
        QVERIFY(next != service);
        QCOMPARE(next->geminiApiKey(), Key(u"new"_s));
    }

    // An OpenAI key change while Google is in use logs one update line and leaves the one cached
    // Gemini model in place.
    void keyChange_otherProvider_purgesOnlyItsPrefixes()
    {
        auto c = makeContainer(u"gemini-1.5-pro"_s, {u"g"_s});
        auto sub = c->listen(aiProvider, [](const auto &, const auto &) {});
        auto service = c->read(aiProvider);
        ConsoleCapture console;
        c->set(testOpenAIKey, Key(u"o"_s));
        QCOMPARE(console.lines().constFirst(), u"[AiService] OpenAI API key updated"_s);
        QCOMPARE(service->modelCache().size(), std::size_t(1));
        // The running service serves Google, so it does not prepare its model again.
        QCOMPARE(console.lines().indexOf(u"[AiService] Initializing model: gemini-1.5-pro for "
                                         "provider: AiProviderType.google"_s),
                 console.lines().indexOf(u"[aiServiceProvider] Using model: gemini-1.5-pro"_s) + 3);
    }

    // Going back to an earlier Gemini code takes the model from the cache. The very same model
    // object comes back, and the cache hit is logged.
    void updateModel_backToCachedGeminiCode_reusesClientModel()
    {
        auto c = makeContainer(u"gemini-1.5-pro"_s, {u"g"_s});
        auto service = c->read(aiProvider);
        const auto first = service->geminiModel();
        service->updateModel(u"gemini-1.5-flash"_s);
        QVERIFY(service->geminiModel() != first);
        ConsoleCapture console;
        service->updateModel(u"gemini-1.5-pro"_s);
        QVERIFY(console.contains(u"[AiService] Using cached Google model"_s));
        QCOMPARE(service->geminiModel(), first);
    }

    // Clearing the key is not taken by the running service: it keeps "o" and logs no update line.
    // The rebuilt provider reads the cleared cell, though, so the next read has no key.
    void keyChange_deletedOrEqual_ignoredByRunningService()
    {
        auto c = makeContainer(u"gpt-4o"_s, {std::nullopt, u"o"_s});
        auto sub = c->listen(aiProvider, [](const auto &, const auto &) {});
        auto service = c->read(aiProvider);
        ConsoleCapture console;
        c->set(testOpenAIKey, Key());
        QVERIFY(console.matching(u"API key updated"_s).isEmpty());
        QCOMPARE(service->openAIApiKey(), Key(u"o"_s));
        QCOMPARE(c->read(aiProvider)->openAIApiKey(), Key());
    }

    void analysisPrompt_assembly_data()
    {
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("line");

        // The rows pin one-pass replacement. Every placeholder in the prompt takes the contents,
        // and nothing is scanned again. So "{{file_contents}" with contents "file_contents}"
        // becomes "{file_contents}", which stays literal. A prompt without a placeholder gets the
        // contents after an empty line, and empty contents leave the prompt as written.
        const QString replaced =
            u"[AiService] Replaced {file_contents} placeholder with file contents"_s;
        QTest::addRow("placeholder replaced")
            << u"FILES"_s << u"Look: {file_contents} end"_s << u"Look: FILES end"_s << replaced;
        QTest::addRow("placeholder twice")
            << u"F"_s << u"{file_contents}/{file_contents}"_s << u"F/F"_s << replaced;
        QTest::addRow("no placeholder appends after an empty line")
            << u"F"_s << u"P"_s << u"P\n\nF"_s << u"[AiService] Combined prompt with content"_s;
        QTest::addRow("empty contents keep the placeholder")
            << QString() << u"A {file_contents}"_s << u"A {file_contents}"_s
            << u"[AiService] Using prompt without appending content (empty content)"_s;
        QTest::addRow("placeholder inside contents not replaced again")
            << u"x{file_contents}y"_s << u"[{file_contents}]"_s << u"[x{file_contents}y]"_s
            << replaced;
        QTest::addRow("placeholder split by inserted text is no placeholder")
            << u"file_contents}"_s << u"{{file_contents}"_s << u"{file_contents}"_s << replaced;
    }
    // No key is set, so the single item is the missing-key item. The prompt is still assembled and
    // logged first, and the test reads it back from the console. The logged prompt always ends
    // with kFormattingInstructions appended to the assembled text.
    void analysisPrompt_assembly()
    {
        QFETCH(QString, contents);
        QFETCH(QString, prompt);
        QFETCH(QString, sent);
        QFETCH(QString, line);

        ConsoleCapture console;
        auto c = makeContainer(u"gpt-4o"_s); // no key: nothing leaves the machine
        auto service = c->read(aiProvider);
        const QStringList items =
            test::collect(service->generateWithPromptAndContent(contents, prompt));
        QCOMPARE(items.size(), 1);
        QVERIFY(console.contains(line));
        QVERIFY(console.contains(u"[AiService] Simple prompt without content ready"_s));
        QCOMPARE(sentPrompt(console, u"[AiService] FULL PROMPT BEING SENT TO AI: \n"_s),
                 sent + kFormattingInstructions);
    }

    void improverPrompt_assembly_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("analysis");
        QTest::addColumn<QString>("custom"); // "<none>": the default template
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QString>("sent");

        // The default template is used only when no custom prompt is given; an empty analysis
        // still leaves an "Analysis: " line. Filling runs {question}, then {analysis}, then
        // {file_contents} over the result. So "{analysis}" inside the question gets the analysis
        // ("Q {analysis}" ends as "Q A"), while "{question}" inside the analysis stays as it is.
        const QString none = u"<none>"_s;
        QTest::addRow("default template, empty analysis")
            << u"Why?"_s << QString() << none << u"F"_s
            << u"Improve the given question to be more specific, clear, and comprehensive.\n\n"
               "Original question: Why?\nAnalysis: \n\nReturn ONLY the improved question with no "
               "additional explanations."_s;
        QTest::addRow("question holding {analysis} gets the analysis")
            << u"Q {analysis}"_s << u"A"_s << u"{question}|{analysis}"_s << QString() << u"Q A|A"_s;
        QTest::addRow("analysis holding {question} is not filled")
            << u"Q"_s << u"A {question}"_s << u"{question}|{analysis}"_s << QString()
            << u"Q|A {question}"_s;
        QTest::addRow("file contents put in, also from the question")
            << u"Q {file_contents}"_s << u"A"_s << u"{question} {file_contents}"_s << u"F"_s
            << u"Q F F"_s;
        QTest::addRow("empty contents keep the placeholder")
            << u"Q"_s << u"A"_s << u"{question} {file_contents}"_s << QString()
            << u"Q {file_contents}"_s;
        // A custom prompt with empty text is used as given, so the prompt sent is empty rather
        // than the default template.
        QTest::addRow("custom prompt with empty text")
            << u"Q"_s << u"A"_s << QString() << u"F"_s << QString();
    }
    void improverPrompt_assembly()
    {
        QFETCH(QString, question);
        QFETCH(QString, analysis);
        QFETCH(QString, custom);
        QFETCH(QString, contents);
        QFETCH(QString, sent);

        // The grok model has no key here, so every row ends with the xAI missing-key item. The
        // enhancement prompt is logged before that check, which is where the test reads it.
        ConsoleCapture console;
        auto c = makeContainer(u"grok-3-beta"_s);
        auto service = c->read(aiProvider);
        CustomPromptPtr prompt;
        if (custom != u"<none>"_s)
            prompt = CustomPrompt::create(u"mine"_s, custom, CustomPromptType::improver);
        const QStringList items =
            test::collect(service->enhanceQuestionStream(question, analysis, {}, prompt, contents));
        QCOMPARE(items, QStringList{u"Error: xAI API key not set"_s});
        QVERIFY(console.contains(u"[AiService] Question enhancement prompt ready"_s));
        QCOMPARE(sentPrompt(console, u"[AiService] FULL QUESTION PROMPT BEING SENT TO AI: \n"_s),
                 sent);
    }

    void fixedTexts_lengths()
    {
        // Exact lengths tie the test to the fixed texts. The formatting text begins with a line
        // feed, which separates it from the prompt it is appended to.
        QCOMPARE(kFormattingInstructions.size(), 557);
        QVERIFY(kFormattingInstructions.startsWith(u'\n'));
        QVERIFY(kFormattingInstructions.contains(u"blocks (```). Your"_s));
        QCOMPARE(kDefaultImproverTemplate.size(), 193);
    }
};

QTEST_GUILESS_MAIN(AiServiceTest)
#include "ai_service_test.moc"
