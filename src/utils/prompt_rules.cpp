#include "utils/prompt_rules.h"

#include "models/ai_brand.h"

#include <QDateTime>

#include <algorithm>

namespace quillmere {

const QString kDefaultAnalysisPrompt = QStringLiteral(
    "Analyze this code and provide a comprehensive breakdown including:\n"
    "1) The main purpose and functionality of the code\n"
    "2) Key components, classes, or functions and their roles\n"
    "3) How different parts interact and data flows through the system\n"
    "\n"
    "Focus on high-value insights a developer would need to understand this codebase quickly. "
    "Include technical specifics where relevant.\n");

const QString kLibraryDefaultAnalysisPrompt =
    QStringLiteral("Analyze the provided code files and provide a concise summary of their "
                   "structure, purpose, and key components. Highlight any patterns, potential "
                   "issues, or areas for improvement.");

const QString kLibraryDefaultImproverPrompt =
    QStringLiteral("Improve the given question to be more specific, clear, and comprehensive.\n"
                   "\n"
                   "Original question: {question}\n"
                   "Context: {context}\n"
                   "\n"
                   "Return ONLY the improved question with no additional explanations.");

const QString kDefaultImproverTemplate =
    QStringLiteral("Improve the given question to be more specific, clear, and comprehensive.\n"
                   "\n"
                   "Original question: {question}\n"
                   "Analysis: {analysis}\n"
                   "\n"
                   "Return ONLY the improved question with no additional explanations.");

namespace {
const QString kCustomPromptName = QStringLiteral("Custom Prompt");
const QString kFileContentsToken = QStringLiteral("{file_contents}");
const QString kQuestionToken = QStringLiteral("{question}");
const QString kFileNameMarker = QStringLiteral("File: {fileName}");

bool isMissing(const std::optional<QString> &key)
{
    return !key || key->isEmpty();
}

PromptActionResult accept(const CustomPromptPtr &chosenAtOpening, const QString &text,
                          CustomPromptType kind)
{
    PromptActionResult result;
    result.outcome = PromptActionResult::Outcome::accepted;
    result.chosen = chosenAtOpening ? chosenAtOpening->copyWith(std::nullopt, text)
                                    : CustomPrompt::create(kCustomPromptName, text, kind);
    return result;
}
} // namespace

QString openingPromptText(CustomPromptType kind)
{
    return kind == CustomPromptType::analysis ? kDefaultAnalysisPrompt : kDefaultImproverTemplate;
}

QString libraryDefaultPromptText(CustomPromptType kind)
{
    return kind == CustomPromptType::analysis ? kLibraryDefaultAnalysisPrompt
                                              : kLibraryDefaultImproverPrompt;
}

QString libraryDefaultTitle(CustomPromptType kind)
{
    return kind == CustomPromptType::analysis ? QStringLiteral("Default Analysis Prompt")
                                              : QStringLiteral("Default Enhancement Prompt");
}

QString analysisRunPrompt(const std::optional<QString> &chosenPrompt, const QString &content)
{
    QString prompt = chosenPrompt.value_or(kDefaultAnalysisPrompt);
    if (!prompt.contains(kFileContentsToken) && !content.isEmpty())
        prompt += QStringLiteral("\n\n") + kFileContentsToken;
    return prompt;
}

const AIBrandInfo &keyBrandFor(const std::optional<AIBrand> &selectedBrand)
{
    return brandInfo(selectedBrand.value_or(AIBrand::google));
}

std::optional<QString> analyzeCheckMessage(const PromptCheckInput &input)
{
    if (isMissing(input.apiKey))
        return kMissingKeyMessage;
    if (!input.hasProjectFolder)
        return kMissingFolderMessage;
    if (input.selectedFileCount <= 0)
        return kMissingFilesMessage;
    return std::nullopt;
}

std::optional<QString> enhanceCheckMessage(const PromptCheckInput &input)
{
    if (input.question.trimmed().isEmpty())
        return kMissingQuestionMessage;
    if (isMissing(input.apiKey))
        return kMissingKeyMessage;
    return std::nullopt;
}

PromptActionResult analyzeAction(const CustomPromptPtr &chosenAtOpening, const QString &text)
{
    if (text.isEmpty())
        return {};
    return accept(chosenAtOpening, text, CustomPromptType::analysis);
}

PromptActionResult enhanceAction(const CustomPromptPtr &chosenAtOpening, const QString &text)
{
    if (text.isEmpty())
        return {};
    if (!text.contains(kQuestionToken)) {
        PromptActionResult result;
        result.outcome = PromptActionResult::Outcome::refused;
        result.message = kQuestionPlaceholderRequiredMessage;
        return result;
    }
    return accept(chosenAtOpening, text, CustomPromptType::improver);
}

CustomPromptList promptsOfKind(const CustomPromptList &prompts, CustomPromptType kind)
{
    CustomPromptList out;
    for (const auto &prompt : prompts) {
        if (prompt && prompt->type == kind)
            out.append(prompt);
    }
    return out;
}

LibraryPick pickLibraryDefault(CustomPromptType kind)
{
    return {libraryDefaultPromptText(kind), nullptr};
}

LibraryPick pickSavedPrompt(const CustomPromptPtr &saved, CustomPromptType kind)
{
    if (kind == CustomPromptType::analysis) {
        const qsizetype at = saved->prompt.indexOf(kFileNameMarker);
        if (at >= 0) {
            const QString text = saved->prompt.left(at).trimmed();
            return {text, CustomPrompt::create(saved->name, text, saved->type, saved->id,
                                               saved->createdAt, QDateTime::currentDateTime())};
        }
    }
    return {saved->prompt, saved};
}

const QList<OfferedPlaceholder> &offeredPlaceholders()
{
    static const QList<OfferedPlaceholder> placeholders{
        {QStringLiteral("question"), QStringLiteral("The original user question (Required)")},
        {QStringLiteral("analysis"), QStringLiteral("The AI analysis of the code (Optional)")},
        {QStringLiteral("file_contents"),
         QStringLiteral("The contents of the selected files (Optional)")},
    };
    return placeholders;
}

PlaceholderInsertion insertPlaceholderText(const QString &text, qsizetype base, qsizetype extent,
                                           const QString &name)
{
    const QString token = QLatin1Char('{') + name + QLatin1Char('}');
    if (text.contains(token))
        return {token + QStringLiteral(" already added."), text, std::nullopt};
    if (base < 0 || extent < 0)
        return {std::nullopt, text + token, text.size() + token.size()};
    const qsizetype start = std::min({base, extent, text.size()});
    const qsizetype end = std::min(std::max(base, extent), text.size());
    QString out = text;
    out.replace(start, end - start, token);
    return {std::nullopt, out, start + token.size()};
}

} // namespace quillmere
