#pragma once

#include "models/ai_model.h"
#include "models/custom_prompt.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmere {

struct AIBrandInfo;

/// The analysis prompt used when none is chosen; also the analysis dialog's opening text.
extern const QString kDefaultAnalysisPrompt;
/// The text of the library entry "Default Analysis Prompt" (not the opening text).
extern const QString kLibraryDefaultAnalysisPrompt;
/// The text of the library entry "Default Enhancement Prompt".
extern const QString kLibraryDefaultImproverPrompt;
/// The improver template the AI service uses when no custom prompt is given.
extern const QString kDefaultImproverTemplate;

/// The dialog's text when no prompt of `kind` is chosen (the improver's is the AI service's
/// default template).
QString openingPromptText(CustomPromptType kind);
/// The text the library's default entry puts into the editor.
QString libraryDefaultPromptText(CustomPromptType kind);
/// "Default Analysis Prompt" or "Default Enhancement Prompt".
QString libraryDefaultTitle(CustomPromptType kind);

/// The prompt the Analyze run hands to the AI service: the chosen prompt's text (else the
/// default), with "\n\n{file_contents}" appended when it lacks the placeholder and there is
/// content.
QString analysisRunPrompt(const std::optional<QString> &chosenPrompt, const QString &content);

// --- The checks before a dialog opens ---------------------------------------------------------

inline const QString kMissingKeyMessage = QStringLiteral("Please add your API key in the Settings");
inline const QString kMissingFolderMessage =
    QStringLiteral("Please select a project directory first");
inline const QString kMissingFilesMessage = QStringLiteral("Please select files to analyze");
inline const QString kMissingQuestionMessage = QStringLiteral("Please enter a question first");
inline const QString kQuestionPlaceholderRequiredMessage =
    QStringLiteral("The {question} placeholder is required in your prompt");

/// The provider whose key a run needs: the selected model's brand, Gemini when none is selected.
const AIBrandInfo &keyBrandFor(const std::optional<AIBrand> &selectedBrand);

/// What the checks look at.
struct PromptCheckInput
{
    std::optional<QString> apiKey; // the key of keyBrandFor(selected brand)
    bool hasProjectFolder = false;
    qsizetype selectedFileCount = 0;
    QString question;
};

/// The message that stops the Analyze check (key, then folder, then files), or none: open.
std::optional<QString> analyzeCheckMessage(const PromptCheckInput &input);
/// The message that stops the Enhance check (question, then key), or none: open.
std::optional<QString> enhanceCheckMessage(const PromptCheckInput &input);

// --- The dialogs' actions ---------------------------------------------------------------------

struct PromptActionResult
{
    enum class Outcome { ignored, refused, accepted };
    Outcome outcome = Outcome::ignored;
    QString message; // refused: what the message bar says
    CustomPromptPtr chosen; // accepted: the new chosen prompt
};

/// The "Analyze" button: an empty text is ignored; otherwise the prompt chosen at opening with
/// the text (a new "Custom Prompt" of kind analysis when none was chosen).
PromptActionResult analyzeAction(const CustomPromptPtr &chosenAtOpening, const QString &text);
/// The "Enhance" button: as analyzeAction for the improver kind, but a text without
/// "{question}" is refused.
PromptActionResult enhanceAction(const CustomPromptPtr &chosenAtOpening, const QString &text);

// --- The prompt library view ------------------------------------------------------------------

/// The saved prompts of `kind`, in list order.
CustomPromptList promptsOfKind(const CustomPromptList &prompts, CustomPromptType kind);

/// What a library entry does: the editor's new text and the kind's new chosen prompt (null:
/// none chosen).
struct LibraryPick
{
    QString text;
    CustomPromptPtr chosen;
};

/// The default entry: the kind's default text, nothing chosen.
LibraryPick pickLibraryDefault(CustomPromptType kind);
/// A saved prompt. For the analysis kind a text holding "File: {fileName}" is cut before it and
/// trimmed, and the choice is a copy with that text and a new update time.
LibraryPick pickSavedPrompt(const CustomPromptPtr &saved, CustomPromptType kind);

// --- Placeholders of the enhancement dialog ---------------------------------------------------

struct OfferedPlaceholder
{
    QString name; // "question"
    QString description;
    QString token() const { return QLatin1Char('{') + name + QLatin1Char('}'); }
};

/// "{question}", "{analysis}", "{file_contents}" with their descriptions, in this order.
const QList<OfferedPlaceholder> &offeredPlaceholders();

/// What a tap on a placeholder does to the text.
struct PlaceholderInsertion
{
    std::optional<QString> message; // the "already added" notice; the text is then unchanged
    QString text;
    std::optional<qsizetype> caret; // where the caret goes; none: left where it was
};

/// Inserts "{name}" into `text` at the selection `base`..`extent` (UTF-16 offsets, either
/// order; a negative offset means no caret yet, and the token is appended).
PlaceholderInsertion insertPlaceholderText(const QString &text, qsizetype base, qsizetype extent,
                                           const QString &name);

} // namespace quillmere
