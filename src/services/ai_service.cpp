/*
 * Picks an AI provider from the start of the model code, keeps one optional key per provider, and
 * for Google builds a GeminiModel that is cached by model code. The two public streams build their
 * prompt and choose the provider operation through kProviderOperations only when first read, and
 * turn any failure into a final item. updateModel and onKeyChanged change the model code, provider
 * or keys and run _initializeModel again. The model code is published through the container's
 * afterFrame, both after create and after a change.
 */
#include "services/ai_service.h"

#include "models/ai_brand.h"
#include "services/ai/anthropic.h"
#include "services/ai/chat_completions.h"
#include "utils/console.h"
#include "utils/error_text.h"
#include "utils/prompt_rules.h"
#include "utils/task_errors.h"

namespace quillmere {

// Appended to every analysis prompt after the file contents, whichever way those went in.
const QString kFormattingInstructions = QStringLiteral(
    "\n"
    "If the responses needs any of the following format them like this\n"
    "- ## for main headings (use level 2 headings, not level 1)\n"
    "- ### for subheadings\n"
    "- #### for smaller headings\n"
    "- ** for bold text\n"
    "- * for italic text\n"
    "- - for bullet points\n"
    "\n"
    "DO NOT INCLUDE THE FORMATTING UNLESS IT FITS THE RESPONSE\n"
    "\n"
    "\n"
    "IMPORTANT: \n"
    "- Do not wrap your entire response in markdown code blocks (```). Your response should be "
    "directly formatted in markdown without code fences surrounding it.\n"
    "- If a file name is mentioned in the response in a heading, do not wrap it in backticks. \n");

namespace {
const QString kFileContentsPlaceholder = QStringLiteral("{file_contents}");

// Only whether a key exists reaches the console, never its text.
QString presence(const std::optional<QString> &key)
{
    return key ? QStringLiteral("[REDACTED]") : QStringLiteral("null");
}

// The service's providers are the model brands, in the same order.
static_assert(int(AiProviderType::google) == int(AIBrand::google)
              && int(AiProviderType::anthropic) == int(AIBrand::anthropic)
              && int(AiProviderType::openai) == int(AIBrand::openai)
              && int(AiProviderType::xai) == int(AIBrand::xai));

// The model codes each provider answers to, by their start.
struct ModelPrefix
{
    AiProviderType provider;
    QLatin1StringView prefix;
};
// Searched in order, and the first prefix that matches wins; for example "o3-mini" matches "o3-"
// and gives openai. onKeyChanged also uses these prefixes to find the cached models of a provider.
constexpr ModelPrefix kModelPrefixes[] = {
    {AiProviderType::google, QLatin1StringView("gemini-")},
    {AiProviderType::anthropic, QLatin1StringView("claude-")},
    {AiProviderType::openai, QLatin1StringView("gpt-")},
    {AiProviderType::openai, QLatin1StringView("o1-")},
    {AiProviderType::openai, QLatin1StringView("o3-")},
    {AiProviderType::xai, QLatin1StringView("grok-")},
};

// Casting to AIBrand is valid only because the static_assert above keeps the two enums' values
// equal.
QString providerLabel(AiProviderType type)
{
    return brandInfo(static_cast<AIBrand>(type)).label;
}

// The provider operations of each course, indexed by AiProviderType.
struct ProviderOperations
{
    QCoro::AsyncGenerator<QString> (AiService::*generate)(QString prompt);
    QCoro::AsyncGenerator<QString> (AiService::*enhance)(QString prompt,
                                                         CancellationTokenPtr token);
};
// Rows must stay in AiProviderType order (google, anthropic, openai, xai), because operationsOf
// indexes this array by the provider's value.
const ProviderOperations kProviderOperations[] = {
    {&AiService::_generateWithGemini, &AiService::_enhanceQuestionWithGemini},
    {&AiService::_generateWithAnthropic, &AiService::_enhanceQuestionWithAnthropic},
    {&AiService::_generateWithOpenAI, &AiService::_enhanceQuestionWithOpenAI},
    {&AiService::_generateWithXAI, &AiService::_enhanceQuestionWithXAI},
};

const ProviderOperations &operationsOf(const AiService &service)
{
    return kProviderOperations[static_cast<std::size_t>(service.providerType())];
}

// Puts the file contents in place of their placeholder; says whether there was one to fill.
bool fillFileContents(QString &prompt, const QString &fileContents)
{
    // With no placeholder or empty contents, the prompt stays untouched and false is returned;
    // otherwise every occurrence is replaced.
    if (!prompt.contains(kFileContentsPlaceholder) || fileContents.isEmpty())
        return false;
    prompt = replaceLiteral(prompt, kFileContentsPlaceholder, fileContents);
    consoleLine(
        QStringLiteral("[AiService] Replaced {file_contents} placeholder with file contents"));
    return true;
}

QString analysisPrompt(QString prompt, const QString &fileContents)
{
    // Three cases. Contents are filled in at the placeholder; without a placeholder they are
    // appended after a blank line; if empty, nothing is added. For example, "Summarize" with "abc"
    // gives "Summarize\n\nabc" followed by the formatting instructions.
    if (fillFileContents(prompt, fileContents)) {
        // in place
    } else if (!fileContents.isEmpty()) {
        prompt = prompt + QStringLiteral("\n\n") + fileContents;
        consoleLine(QStringLiteral("[AiService] Combined prompt with content"));
    } else {
        consoleLine(
            QStringLiteral("[AiService] Using prompt without appending content (empty content)"));
    }
    prompt += kFormattingInstructions;
    consoleLine(QStringLiteral("[AiService] Simple prompt without content ready"));
    consoleLine(QStringLiteral("[AiService] FULL PROMPT BEING SENT TO AI: \n") + prompt);
    return prompt;
}

QString enhancementPrompt(const QString &question, const QString &analysis,
                          const CustomPromptPtr &customPrompt, const QString &fileContents)
{
    // Each replacement runs over the result of the one before, so text brought in by the question
    // can be matched by the later {analysis} and {file_contents} searches.
    QString prompt = customPrompt ? customPrompt->prompt : kDefaultImproverTemplate;
    prompt = replaceLiteral(prompt, QStringLiteral("{question}"), question);
    prompt = replaceLiteral(prompt, QStringLiteral("{analysis}"), analysis);
    // Unlike the analysis prompt, contents are never appended here: without a placeholder they are
    // left out, and the result is ignored.
    fillFileContents(prompt, fileContents);
    consoleLine(QStringLiteral("[AiService] Question enhancement prompt ready"));
    consoleLine(QStringLiteral("[AiService] FULL QUESTION PROMPT BEING SENT TO AI: \n") + prompt);
    return prompt;
}

// Makes the prompt once the stream is first read, then hands on the items of the provider
// operation `start` opens with it.
QCoro::AsyncGenerator<QString>
providerItems(std::function<QString()> makePrompt,
              std::function<QCoro::AsyncGenerator<QString>(QString)> start)
{
    // A generator body runs only when first read, so the prompt's console lines and the choice of
    // provider come from the service's state at that moment, not at the call.
    auto provider = start(makePrompt());
    for (auto it = co_await provider.begin(); it != provider.end(); co_await ++it)
        co_yield *it;
}

QCoro::AsyncGenerator<QString> generateAnalysis(std::shared_ptr<AiService> service,
                                                QString fileContents, QString prompt)
{
    auto items =
        providerItems([fileContents, prompt] { return analysisPrompt(prompt, fileContents); },
                      [service](QString full) {
                          // Calls through a member pointer on the shared service, so a later
                          // updateModel can change the provider only before the first read.
                          return (service.get()->*operationsOf(*service).generate)(std::move(full));
                      });
    return endingInFailureItem(
        std::move(items), [](const QString &failure) -> std::optional<QString> {
            consoleLine(QStringLiteral("[AiService] Error generating with prompt and "
                                       "content: ")
                        + failure);
            return QStringLiteral("Error generating response: ") + failure;
        });
}

QCoro::AsyncGenerator<QString> enhanceQuestion(std::shared_ptr<AiService> service, QString question,
                                               QString analysis, CancellationTokenPtr token,
                                               CustomPromptPtr customPrompt, QString fileContents)
{
    auto items = providerItems(
        [question, analysis, customPrompt, fileContents] {
            return enhancementPrompt(question, analysis, customPrompt, fileContents);
        },
        [service, token](QString full) {
            return (service.get()->*operationsOf(*service).enhance)(std::move(full), token);
        });
    // A failure gives the question back unchanged.
    return endingInFailureItem(
        std::move(items), [question](const QString &failure) -> std::optional<QString> {
            consoleLine(QStringLiteral("[AiService] Error enhancing question: ") + failure);
            return question;
        });
}
} // namespace

QString aiProviderTypeText(AiProviderType type)
{
    switch (type) {
    case AiProviderType::google:
        return QStringLiteral("AiProviderType.google");
    case AiProviderType::anthropic:
        return QStringLiteral("AiProviderType.anthropic");
    case AiProviderType::openai:
        return QStringLiteral("AiProviderType.openai");
    case AiProviderType::xai:
        return QStringLiteral("AiProviderType.xai");
    }
    // Reached only by a value outside the enum, which gives an empty string.
    return {};
}

QString replaceLiteral(const QString &text, const QString &placeholder, const QString &value)
{
    // An empty placeholder would match at every position without advancing from, so it returns the
    // text unchanged.
    if (placeholder.isEmpty())
        return text;
    QString out;
    qsizetype from = 0;
    // Searching restarts just past each match in the original text, so inserted values are never
    // searched. For example, "a{x}b" with "{x}" → "{x}{x}" gives "a{x}{x}b".
    for (qsizetype at = text.indexOf(placeholder, from); at >= 0;
         at = text.indexOf(placeholder, from)) {
        out += QStringView(text).sliced(from, at - from);
        out += value;
        from = at + placeholder.size();
    }
    out += QStringView(text).sliced(from);
    return out;
}

AiService::AiService(state::Container &container, Keys keys, ModelCodeSink publishModelCode)
    : m_container(container)
    , m_publishModelCode(std::move(publishModelCode))
    , m_keys(std::move(keys))
{}

// The service must be owned by a shared_ptr before any shared_from_this call, and this function is
// what ensures that.
std::shared_ptr<AiService> AiService::create(state::Container &container, Keys keys,
                                             QString modelCode, ModelCodeSink publishModelCode)
{
    auto service =
        std::make_shared<AiService>(container, std::move(keys), std::move(publishModelCode));
    AiService &s = *service;
    consoleLine(QStringLiteral("[AiService] Initializing with model: ") + modelCode);
    consoleLine(QStringLiteral("[AiService] API Keys - ") + keyFlags([&s](const AIBrandInfo &info) {
                    return presence(s.apiKey(static_cast<AiProviderType>(info.brand)));
                }));
    s.m_modelCode = std::move(modelCode);
    // The provider has to be set before _initializeModel, which reads it.
    s.m_providerType = _determineProviderFromModelCode(s.m_modelCode);
    s._initializeModel();

    // The callback holds the shared_ptr, so the service lives at least until the frame ends and it
    // runs.
    s.m_container.afterFrame([service] {
        consoleLine(QStringLiteral("[AiService] Setting current model provider to: ")
                    + service->m_modelCode);
        if (service->m_publishModelCode)
            service->m_publishModelCode(service->m_modelCode);
    });
    return service;
}

// The match is case-sensitive, so "Gemini-pro" matches no prefix and falls to openai.
AiProviderType AiService::_determineProviderFromModelCode(const QString &modelCode)
{
    for (const ModelPrefix &entry : kModelPrefixes) {
        if (modelCode.startsWith(entry.prefix, Qt::CaseSensitive))
            return entry.provider;
    }
    return AiProviderType::openai; // "o3" itself, and every code nobody claims
}

std::optional<QString> &AiService::keyFor(AiProviderType provider)
{
    return m_keys[static_cast<std::size_t>(provider)];
}

void AiService::_initializeModel()
{
    consoleLine(QStringLiteral("[AiService] Initializing model: ") + m_modelCode
                + QStringLiteral(" for provider: ") + aiProviderTypeText(m_providerType));
    // Cleared first, so a missing key, a non-Google provider or a failure leaves no model from an
    // earlier code.
    m_geminiModel.reset();
    try {
        // Other providers need no object here: the key is only checked, and each stream reads it
        // when called.
        if (m_providerType != AiProviderType::google) {
            const QString label = providerLabel(m_providerType);
            if (!keyFor(m_providerType)) {
                consoleLine(QStringLiteral("[AiService] Error: No ") + label
                            + QStringLiteral(" API key available"));
                return;
            }
            consoleLine(QStringLiteral("[AiService] ") + label
                        + QStringLiteral(" model ready to use via HTTP API"));
            consoleLine(QStringLiteral("[AiService] Model initialized successfully"));
            return;
        }
        if (!apiKey(AiProviderType::google)) {
            consoleLine(QStringLiteral("[AiService] Error: No Google API key available"));
            return;
        }
        // Keyed by model code, so switching back to a code reuses the model built with the key
        // stored at that time.
        if (auto cached = m_modelCache.find(m_modelCode); cached != m_modelCache.end()) {
            consoleLine(QStringLiteral("[AiService] Using cached Google model"));
            m_geminiModel = cached->second;
        } else {
            m_geminiModel = std::make_shared<const ai::GeminiModel>(
                m_modelCode, *apiKey(AiProviderType::google));
            m_modelCache[m_modelCode] = m_geminiModel;
        }
        consoleLine(QStringLiteral("[AiService] Model initialized successfully"));
    } catch (const std::exception &e) {
        consoleLine(QStringLiteral("[AiService] Error initializing model: ") + errorText(e));
        // Cleared again so that any model assigned before the throw is not kept after the failure.
        m_geminiModel.reset();
    }
}

void AiService::onKeyChanged(AiProviderType provider, const std::optional<QString> &newKey)
{
    // A removed key is ignored, so the old key stays; an unchanged key does no work at all.
    if (!newKey)
        return;
    std::optional<QString> &stored = keyFor(provider);
    if (stored == newKey)
        return;
    switch (provider) {
    case AiProviderType::google:
        consoleLine(QStringLiteral("[AiService] Gemini API key updated, reinitializing models"));
        break;
    case AiProviderType::openai:
        consoleLine(QStringLiteral("[AiService] OpenAI API key updated"));
        break;
    case AiProviderType::anthropic:
        consoleLine(QStringLiteral("[AiService] Anthropic API key updated"));
        break;
    case AiProviderType::xai:
        consoleLine(QStringLiteral("[AiService] xAI API key updated"));
        break;
    }
    stored = newKey;
    // The clients made with the old key go.
    std::erase_if(m_modelCache, [&](const auto &entry) {
        return std::any_of(std::begin(kModelPrefixes), std::end(kModelPrefixes),
                           [&](const ModelPrefix &p) {
                               return p.provider == provider && entry.first.startsWith(p.prefix);
                           });
    });
    // The model is rebuilt only when the changed key belongs to the provider in use.
    if (m_providerType == provider)
        _initializeModel();
}

void AiService::updateModel(const QString &newModelCode)
{
    consoleLine(QStringLiteral("[AiService] Updating model from: ") + m_modelCode
                + QStringLiteral(" to: ") + newModelCode);
    // An unchanged code neither reinitializes nor publishes.
    if (newModelCode == m_modelCode) {
        consoleLine(QStringLiteral("[AiService] Model code unchanged, skipping initialization"));
        return;
    }
    m_modelCode = newModelCode;
    const AiProviderType newProvider = _determineProviderFromModelCode(newModelCode);
    if (newProvider != m_providerType) {
        consoleLine(QStringLiteral("[AiService] Provider changed from ")
                    + aiProviderTypeText(m_providerType) + QStringLiteral(" to ")
                    + aiProviderTypeText(newProvider));
        // The provider switches even without a key; _initializeModel then only logs the missing
        // key.
        if (!keyFor(newProvider)) {
            consoleLine(QStringLiteral("[AiService] Warning: No API key available for ")
                        + aiProviderTypeText(newProvider)
                        + QStringLiteral(". Model will be set but may not work until key is "
                                         "provided."));
        }
        m_providerType = newProvider;
    }
    _initializeModel();
    // Publishes after the frame, like create, holding the service until the callback runs.
    m_container.afterFrame([service = shared_from_this()] {
        if (service->m_publishModelCode)
            service->m_publishModelCode(service->m_modelCode);
    });
}

QCoro::AsyncGenerator<QString> AiService::generateWithPromptAndContent(QString fileContents,
                                                                       QString prompt)
{
    // shared_from_this lets the stream keep this service alive until it ends.
    return generateAnalysis(shared_from_this(), std::move(fileContents), std::move(prompt));
}

QCoro::AsyncGenerator<QString> AiService::enhanceQuestionStream(QString question, QString analysis,
                                                                CancellationTokenPtr token,
                                                                CustomPromptPtr customPrompt,
                                                                QString fileContents)
{
    return enhanceQuestion(shared_from_this(), std::move(question), std::move(analysis),
                           std::move(token), std::move(customPrompt), std::move(fileContents));
}

QCoro::AsyncGenerator<QString> AiService::_generateWithOpenAI(QString prompt)
{
    return ai::chatCompletionsGenerate(ai::ChatProvider::openAI, m_modelCode,
                                       apiKey(AiProviderType::openai), std::move(prompt));
}

QCoro::AsyncGenerator<QString> AiService::_generateWithXAI(QString prompt)
{
    return ai::chatCompletionsGenerate(ai::ChatProvider::xAI, m_modelCode,
                                       apiKey(AiProviderType::xai), std::move(prompt));
}

QCoro::AsyncGenerator<QString> AiService::_generateWithAnthropic(QString prompt)
{
    return ai::anthropicGenerate(m_modelCode, apiKey(AiProviderType::anthropic), std::move(prompt));
}

QCoro::AsyncGenerator<QString> AiService::_generateWithGemini(QString prompt)
{
    // Passes the current model, which _initializeModel may have left empty.
    return ai::geminiGenerate(m_geminiModel, m_modelCode, std::move(prompt));
}

QCoro::AsyncGenerator<QString> AiService::_enhanceQuestionWithOpenAI(QString prompt,
                                                                     CancellationTokenPtr token)
{
    return ai::chatCompletionsEnhance(ai::ChatProvider::openAI, m_modelCode,
                                      apiKey(AiProviderType::openai), std::move(prompt),
                                      std::move(token));
}

QCoro::AsyncGenerator<QString> AiService::_enhanceQuestionWithXAI(QString prompt,
                                                                  CancellationTokenPtr token)
{
    return ai::chatCompletionsEnhance(ai::ChatProvider::xAI, m_modelCode,
                                      apiKey(AiProviderType::xai), std::move(prompt),
                                      std::move(token));
}

QCoro::AsyncGenerator<QString> AiService::_enhanceQuestionWithAnthropic(QString prompt,
                                                                        CancellationTokenPtr token)
{
    return ai::anthropicEnhance(m_modelCode, apiKey(AiProviderType::anthropic), std::move(prompt),
                                std::move(token));
}

QCoro::AsyncGenerator<QString> AiService::_enhanceQuestionWithGemini(QString prompt,
                                                                     CancellationTokenPtr token)
{
    // Unlike the other enhancements, no model code is passed; only the stored model is given.
    return ai::geminiEnhance(m_geminiModel, std::move(prompt), std::move(token));
}

} // namespace quillmere
