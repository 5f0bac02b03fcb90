#include "services/ai_service.h"

#include "models/ai_brand.h"
#include "services/ai/anthropic.h"
#include "services/ai/chat_completions.h"
#include "services/ai/event_lines.h"
#include "services/ai/question_cleaning.h"
#include "utils/console.h"
#include "utils/error_text.h"
#include "utils/prompt_rules.h"

namespace quillmere {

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

QString presence(const std::optional<QString> &key)
{
    return key ? QStringLiteral("[REDACTED]") : QStringLiteral("null");
}

// The service's providers are the model brands, in the same order.
static_assert(int(AiProviderType::google) == int(AIBrand::google)
              && int(AiProviderType::anthropic) == int(AIBrand::anthropic)
              && int(AiProviderType::openai) == int(AIBrand::openai)
              && int(AiProviderType::xai) == int(AIBrand::xai));

QString providerLabel(AiProviderType type)
{
    return brandInfo(static_cast<AIBrand>(type)).label;
}

QCoro::AsyncGenerator<QString> generateAnalysis(std::shared_ptr<AiService> service,
                                                QString fileContents, QString prompt)
{
    std::optional<QString> failure;
    QCoro::AsyncGenerator<QString> provider;
    try {
        if (prompt.contains(kFileContentsPlaceholder) && !fileContents.isEmpty()) {
            prompt = replaceLiteral(prompt, kFileContentsPlaceholder, fileContents);
            consoleLine(QStringLiteral(
                "[AiService] Replaced {file_contents} placeholder with file contents"));
        } else if (!fileContents.isEmpty()) {
            prompt = prompt + QStringLiteral("\n\n") + fileContents;
            consoleLine(QStringLiteral("[AiService] Combined prompt with content"));
        } else {
            consoleLine(QStringLiteral(
                "[AiService] Using prompt without appending content (empty content)"));
        }
        prompt += kFormattingInstructions;
        consoleLine(QStringLiteral("[AiService] Simple prompt without content ready"));
        consoleLine(QStringLiteral("[AiService] FULL PROMPT BEING SENT TO AI: \n") + prompt);
        switch (service->providerType()) {
        case AiProviderType::google:
            provider = service->_generateWithGemini(prompt);
            break;
        case AiProviderType::anthropic:
            provider = service->_generateWithAnthropic(prompt);
            break;
        case AiProviderType::openai:
            provider = service->_generateWithOpenAI(prompt);
            break;
        case AiProviderType::xai:
            provider = service->_generateWithXAI(prompt);
            break;
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure) {
        consoleLine(QStringLiteral("[AiService] Error generating with prompt and content: ")
                    + *failure);
        co_yield QStringLiteral("Error generating response: ") + *failure;
        co_return;
    }
    for (auto it = co_await provider.begin(); it != provider.end(); co_await ++it)
        co_yield *it;
}

QCoro::AsyncGenerator<QString> enhanceQuestion(std::shared_ptr<AiService> service, QString question,
                                               QString analysis, CancellationTokenPtr token,
                                               CustomPromptPtr customPrompt, QString fileContents)
{
    std::optional<QString> failure;
    QCoro::AsyncGenerator<QString> provider;
    try {
        QString prompt = customPrompt ? customPrompt->prompt : kDefaultImproverTemplate;
        prompt = replaceLiteral(prompt, QStringLiteral("{question}"), question);
        prompt = replaceLiteral(prompt, QStringLiteral("{analysis}"), analysis);
        if (prompt.contains(kFileContentsPlaceholder) && !fileContents.isEmpty()) {
            prompt = replaceLiteral(prompt, kFileContentsPlaceholder, fileContents);
            consoleLine(QStringLiteral(
                "[AiService] Replaced {file_contents} placeholder with file contents"));
        }
        consoleLine(QStringLiteral("[AiService] Question enhancement prompt ready"));
        consoleLine(QStringLiteral("[AiService] FULL QUESTION PROMPT BEING SENT TO AI: \n")
                    + prompt);
        switch (service->providerType()) {
        case AiProviderType::google:
            provider = service->_enhanceQuestionWithGemini(prompt, token);
            break;
        case AiProviderType::anthropic:
            provider = service->_enhanceQuestionWithAnthropic(prompt, token);
            break;
        case AiProviderType::openai:
            provider = service->_enhanceQuestionWithOpenAI(prompt, token);
            break;
        case AiProviderType::xai:
            provider = service->_enhanceQuestionWithXAI(prompt, token);
            break;
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure) {
        consoleLine(QStringLiteral("[AiService] Error enhancing question: ") + *failure);
        co_yield question;
        co_return;
    }
    for (auto it = co_await provider.begin(); it != provider.end(); co_await ++it)
        co_yield *it;
}

QCoro::AsyncGenerator<QString> geminiGenerate(std::shared_ptr<const ai::GeminiModel> model,
                                              QString modelCode, QString prompt)
{
    if (!model) {
        consoleLine(QStringLiteral("[AiService] Error: Gemini model not initialized"));
        co_yield QStringLiteral("Error: Gemini model not initialized. Please check your API key.");
        co_return;
    }
    consoleLine(QStringLiteral("[AiService] Generating content using Gemini model: ") + modelCode);
    consoleLine(QStringLiteral("[AiService] Prompt length: %1 chars").arg(prompt.size()));
    consoleLine(QStringLiteral("[AiService] Prompt starts with: ") + prompt.left(200));

    std::optional<QString> failure;
    try {
        auto chunks = model->streamGenerateContent(prompt);
        consoleLine(QStringLiteral("[AiService] Starting to receive response chunks from Gemini:"));
        ai::AnswerLimit limit;
        for (auto it = co_await chunks.begin(); it != chunks.end(); co_await ++it) {
            std::optional<QString> text = (*it).text();
            consoleLine(QStringLiteral("[AiService] Raw Gemini Response Chunk length: %1 chars")
                            .arg(text ? text->size() : 0));
            if (!text)
                continue;
            limit.add(*text);
            co_yield *text;
        }
        consoleLine(QStringLiteral("[AiService] Finished receiving response from Gemini"));
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure) {
        consoleLine(QStringLiteral("[AiService] Error in Gemini generation: ") + *failure);
        co_yield QStringLiteral("Error using Gemini API: ") + *failure;
    }
}

QCoro::AsyncGenerator<QString> geminiEnhance(std::shared_ptr<const ai::GeminiModel> model,
                                             QString prompt, CancellationTokenPtr token)
{
    if (!model) {
        consoleLine(QStringLiteral("[AiService] Error: Gemini model not initialized"));
        co_yield QStringLiteral("Error: Gemini model not initialized");
        co_return;
    }
    std::optional<QString> failure;
    try {
        consoleLine(QStringLiteral("[AiService] Sending prompt to Gemini"));
        auto chunks = model->streamGenerateContent(prompt);
        ai::QuestionCleaner cleaner;
        ai::AnswerLimit limit(ai::AnswerLimit::Kind::improvedQuestion);
        for (auto it = co_await chunks.begin(); it != chunks.end(); co_await ++it) {
            if (token && token->isCancelled())
                co_return; // destroying `chunks` aborts the request
            std::optional<QString> text = (*it).text();
            if (!text)
                continue;
            limit.add(*text);
            co_yield cleaner.add(*text);
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure) {
        consoleLine(QStringLiteral("[AiService] Error in Gemini question enhancement: ")
                    + *failure);
        co_yield QStringLiteral("Error enhancing question with Gemini: ") + *failure;
    }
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
    return {};
}

QString replaceLiteral(const QString &text, const QString &placeholder, const QString &value)
{
    if (placeholder.isEmpty())
        return text;
    QString out;
    qsizetype from = 0;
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
    s.m_providerType = _determineProviderFromModelCode(s.m_modelCode);
    s._initializeModel();

    s.m_container.afterFrame([service] {
        consoleLine(QStringLiteral("[AiService] Setting current model provider to: ")
                    + service->m_modelCode);
        if (service->m_publishModelCode)
            service->m_publishModelCode(service->m_modelCode);
    });
    return service;
}

AiProviderType AiService::_determineProviderFromModelCode(const QString &modelCode)
{
    const auto starts = [&](const char *prefix) {
        return modelCode.startsWith(QLatin1String(prefix), Qt::CaseSensitive);
    };
    if (starts("gemini-"))
        return AiProviderType::google;
    if (starts("claude-"))
        return AiProviderType::anthropic;
    if (starts("gpt-") || starts("o1-") || starts("o3-") || modelCode == QLatin1String("o3"))
        return AiProviderType::openai;
    if (starts("grok-"))
        return AiProviderType::xai;
    return AiProviderType::openai;
}

std::optional<QString> &AiService::keyFor(AiProviderType provider)
{
    return m_keys[static_cast<std::size_t>(provider)];
}

void AiService::_initializeModel()
{
    consoleLine(QStringLiteral("[AiService] Initializing model: ") + m_modelCode
                + QStringLiteral(" for provider: ") + aiProviderTypeText(m_providerType));
    m_geminiModel.reset();
    try {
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
        m_geminiModel.reset();
    }
}

void AiService::onKeyChanged(AiProviderType provider, const std::optional<QString> &newKey)
{
    if (!newKey)
        return;
    std::optional<QString> &stored = keyFor(provider);
    if (stored == newKey)
        return;
    QStringList prefixes;
    switch (provider) {
    case AiProviderType::google:
        consoleLine(QStringLiteral("[AiService] Gemini API key updated, reinitializing models"));
        prefixes = {QStringLiteral("gemini-")};
        break;
    case AiProviderType::openai:
        consoleLine(QStringLiteral("[AiService] OpenAI API key updated"));
        prefixes = {QStringLiteral("gpt-"), QStringLiteral("o1-"), QStringLiteral("o3-")};
        break;
    case AiProviderType::anthropic:
        consoleLine(QStringLiteral("[AiService] Anthropic API key updated"));
        prefixes = {QStringLiteral("claude-")};
        break;
    case AiProviderType::xai:
        consoleLine(QStringLiteral("[AiService] xAI API key updated"));
        prefixes = {QStringLiteral("grok-")};
        break;
    }
    stored = newKey;
    std::erase_if(m_modelCache, [&](const auto &entry) {
        return std::any_of(prefixes.begin(), prefixes.end(),
                           [&](const QString &p) { return entry.first.startsWith(p); });
    });
    if (m_providerType == provider)
        _initializeModel();
}

void AiService::updateModel(const QString &newModelCode)
{
    consoleLine(QStringLiteral("[AiService] Updating model from: ") + m_modelCode
                + QStringLiteral(" to: ") + newModelCode);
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
        if (!keyFor(newProvider)) {
            consoleLine(QStringLiteral("[AiService] Warning: No API key available for ")
                        + aiProviderTypeText(newProvider)
                        + QStringLiteral(". Model will be set but may not work until key is "
                                         "provided."));
        }
        m_providerType = newProvider;
    }
    _initializeModel();
    m_container.afterFrame([service = shared_from_this()] {
        if (service->m_publishModelCode)
            service->m_publishModelCode(service->m_modelCode);
    });
}

QCoro::AsyncGenerator<QString> AiService::generateWithPromptAndContent(QString fileContents,
                                                                       QString prompt)
{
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
    return geminiGenerate(m_geminiModel, m_modelCode, std::move(prompt));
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
    return geminiEnhance(m_geminiModel, std::move(prompt), std::move(token));
}

} // namespace quillmere
