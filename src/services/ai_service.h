#pragma once

#include "models/custom_prompt.h"
#include "services/ai/cancellation_token.h"
#include "services/ai/gemini_client.h"
#include "state/container.h"

#include <QCoroAsyncGenerator>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quillmere {

/// The providers the service talks to, in this order.
enum class AiProviderType { google = 0, anthropic = 1, openai = 2, xai = 3 };

/// "AiProviderType." followed by the value's name; for console lines.
QString aiProviderTypeText(AiProviderType type);

/// The appended formatting instructions of every analysis prompt.
extern const QString kFormattingInstructions;

/// Replaces every occurrence of `placeholder` in `text` by `value`, left to right, literally;
/// inserted text is not searched again.
QString replaceLiteral(const QString &text, const QString &placeholder, const QString &value);

/// The one object through which the workspace talks to the AI providers. Created only by
/// aiServiceProvider; a stream keeps the service it started with alive until it ends.
class AiService : public std::enable_shared_from_this<AiService>
{
public:
    /// The four keys, indexed by AiProviderType.
    using Keys = std::array<std::optional<QString>, 4>;

    /// Takes the service's model code after each frame that set it (construction, updateModel).
    using ModelCodeSink = std::function<void(const QString &)>;

    /// Builds the service; `publishModelCode` receives its model code after the current frame.
    static std::shared_ptr<AiService> create(state::Container &container, Keys keys,
                                             QString modelCode, ModelCodeSink publishModelCode);

    /// The analysis: the prompt with the file contents put in, then the formatting
    /// instructions; streams the provider's text. Never fails: failures are items.
    QCoro::AsyncGenerator<QString> generateWithPromptAndContent(QString fileContents,
                                                                QString prompt);
    /// The question improvement: every item is the whole improved question so far.
    QCoro::AsyncGenerator<QString> enhanceQuestionStream(QString question, QString analysis,
                                                         CancellationTokenPtr token,
                                                         CustomPromptPtr customPrompt,
                                                         QString fileContents);
    /// Switches to another model code and publishes it after the current frame.
    void updateModel(const QString &newModelCode);

    static AiProviderType _determineProviderFromModelCode(const QString &modelCode);

    const QString &modelCode() const { return m_modelCode; }
    AiProviderType providerType() const { return m_providerType; }
    const std::optional<QString> &apiKey(AiProviderType provider) const
    {
        return m_keys[static_cast<std::size_t>(provider)];
    }
    const std::optional<QString> &geminiApiKey() const { return apiKey(AiProviderType::google); }
    const std::optional<QString> &openAIApiKey() const { return apiKey(AiProviderType::openai); }
    const std::optional<QString> &anthropicApiKey() const
    {
        return apiKey(AiProviderType::anthropic);
    }
    const std::optional<QString> &xaiApiKey() const { return apiKey(AiProviderType::xai); }
    std::shared_ptr<const ai::GeminiModel> geminiModel() const { return m_geminiModel; }
    const std::map<QString, std::shared_ptr<const ai::GeminiModel>> &modelCache() const
    {
        return m_modelCache;
    }

    // The provider operations; each reads the model code and the key when called.
    QCoro::AsyncGenerator<QString> _generateWithOpenAI(QString prompt);
    QCoro::AsyncGenerator<QString> _generateWithXAI(QString prompt);
    QCoro::AsyncGenerator<QString> _generateWithAnthropic(QString prompt);
    QCoro::AsyncGenerator<QString> _generateWithGemini(QString prompt);
    QCoro::AsyncGenerator<QString> _enhanceQuestionWithOpenAI(QString prompt,
                                                              CancellationTokenPtr token);
    QCoro::AsyncGenerator<QString> _enhanceQuestionWithXAI(QString prompt,
                                                           CancellationTokenPtr token);
    QCoro::AsyncGenerator<QString> _enhanceQuestionWithAnthropic(QString prompt,
                                                                 CancellationTokenPtr token);
    QCoro::AsyncGenerator<QString> _enhanceQuestionWithGemini(QString prompt,
                                                              CancellationTokenPtr token);

    /// A provider's key changed: keeps it, drops the cached clients it made and, when the
    /// provider is in use, initialises the model again. A removed key is ignored.
    void onKeyChanged(AiProviderType provider, const std::optional<QString> &newKey);

    AiService(state::Container &container, Keys keys, ModelCodeSink publishModelCode);

private:
    void _initializeModel();
    std::optional<QString> &keyFor(AiProviderType provider);

    state::Container &m_container;
    ModelCodeSink m_publishModelCode;
    QString m_modelCode;
    AiProviderType m_providerType = AiProviderType::google;
    Keys m_keys;
    std::shared_ptr<const ai::GeminiModel> m_geminiModel;
    std::map<QString, std::shared_ptr<const ai::GeminiModel>> m_modelCache;
};

using AiServicePtr = std::shared_ptr<AiService>;

} // namespace quillmere
