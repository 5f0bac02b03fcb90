#pragma once

#include "models/ai_model.h"
#include "models/custom_prompt.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

namespace quillmere {

class ModalDialog;

/// The card of one opening of a prompt dialog: "Analysis Prompt" (analysis kind) or "Question
/// Enhancement" (improver kind). It starts in the editor view with the kind's chosen prompt (or
/// the built-in opening text) and can switch to the prompt library view. What is typed survives
/// only through the dialog's action; a choice in the library takes effect at once.
class PromptDialog : public QWidget
{
    Q_OBJECT
public:
    /// `context` must be inside a scope; `onAccepted` runs after a successful action has set the
    /// chosen prompt and closed the dialog.
    PromptDialog(QWidget *context, CustomPromptType kind, std::function<void()> onAccepted);

    CustomPromptType kind() const { return m_kind; }
    /// The prompt field (its text is the dialog's prompt text).
    QPlainTextEdit *field() const { return m_field; }
    /// The prompt that was chosen when the dialog opened, or null.
    const CustomPromptPtr &chosenAtOpening() const { return m_chosenAtOpening; }
    bool isLibraryShown() const;

    /// "Prompt Library": builds the library from the current prompt list and shows it; rebuilt
    /// once more 100 ms later so that a list still loading shows up.
    void showLibrary();
    /// Back to the editor; the text stays as it is.
    void showEditor();
    /// The action button ("Analyze" / "Enhance"): sets the chosen prompt, closes, calls back.
    void runAction();
    /// Inserts the "{name}" token at the field's selection (or tells that it is already there)
    /// and focuses the field.
    void insertPlaceholder(const QString &name);
    /// Closes the dialog without an answer.
    void disposeFocusNodeAndPop();

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildEditorView();
    QWidget *buildPlaceholderBox();
    QWidget *buildPlaceholderItem(const QString &name, const QString &description);
    void rebuildLibrary();
    void fitFieldHeight();
    void closeDialog();

    CustomPromptType m_kind;
    std::function<void()> m_onAccepted;
    CustomPromptPtr m_chosenAtOpening;
    QPlainTextEdit *m_field = nullptr;
    bool m_caretPlaced = false;
    bool m_fitting = false;
    QStackedLayout *m_views = nullptr;
    QWidget *m_editor = nullptr;
    QWidget *m_library = nullptr;
};

/// The prompt library view of either dialog: a back arrow ("Back to editor") and title, the
/// default entry, then the saved prompts of `kind` from `prompts` in their order (or "No saved
/// prompts found"). Entries set the field's text and the kind's chosen prompt, call `onPicked`,
/// then `backToEditor`; the back arrow only calls `backToEditor`.
QWidget *buildPromptLibraryView(QWidget *parent, const CustomPromptList &prompts,
                                QPlainTextEdit *field, CustomPromptType kind,
                                std::function<void()> backToEditor,
                                std::function<void()> onPicked = {});

/// Opens the analysis prompt dialog over the window of `context`. Its "Analyze" sets
/// selectedAnalysisPromptProvider and then calls `onGenerateAiSummaries`. Returns the dialog.
ModalDialog *showPromptDialog(QWidget *context, std::function<void()> onGenerateAiSummaries);

/// Opens the question enhancement dialog; its "Enhance" sets selectedImproverPromptProvider and
/// then calls `onEnhanceQuestion`. Returns the dialog.
ModalDialog *showImproverPromptDialog(QWidget *context, std::function<void()> onEnhanceQuestion);

/// The Analyze button's handler: checks the API key of `selectedBrand` (the selected model's
/// brand, none: Gemini), the project folder and `selectedFileCount`; shows the first missing one
/// in a message bar, else opens the analysis prompt dialog. Returns the dialog or null.
ModalDialog *showAnalyzeFlow(QWidget *context, std::optional<AIBrand> selectedBrand,
                             qsizetype selectedFileCount,
                             std::function<void()> onGenerateAiSummaries);

/// The Enhance button's handler: checks `question` (not blank) and the API key of
/// `selectedBrand`; shows the first failure in a message bar, else opens the question
/// enhancement dialog. Returns the dialog or null.
ModalDialog *showEnhanceFlow(QWidget *context, std::optional<AIBrand> selectedBrand,
                             const QString &question, std::function<void()> onEnhanceQuestion);

} // namespace quillmere
