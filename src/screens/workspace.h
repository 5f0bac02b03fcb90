#pragma once

// The workspace: the question, the analysis and the file contents with their statistics, the
// info panel's actions, and the Analyze and Enhance runs.

#include "screens/workspace_controller.h"
#include "widgets/plain_text_box.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;
class QMenu;

namespace quillmere {

namespace state {
class Container;
}
class LargeTextView;
class ProgressRing;

/// The workspace screen's content. Build it inside a provider scope.
class ContentPreview : public QWidget
{
    Q_OBJECT
public:
    explicit ContentPreview(QWidget *parent);
    ~ContentPreview() override;

    // The three text boxes (their documents are the workspace's text controllers).
    PlainTextBox *questionController() const { return m_question; }
    PlainTextBox *aiAnalysisController() const { return m_analysisEdit; }
    LargeTextView *fileContentController() const { return m_contents; }
    /// The rendered analysis, shown once the workspace holds a non-empty analysis.
    QWidget *analysisView() const { return m_analysisView; }

    /// What the workspace holds and does; the screen shows it.
    WorkspaceController *controller() const { return m_ctl; }
    const std::optional<QString> &generatedContent() const { return m_ctl->generatedContent(); }
    const std::optional<QString> &aiAnalysis() const { return m_ctl->aiAnalysis(); }
    bool isEnhancing() const { return m_ctl->isEnhancing(); }
    bool isQuestionExpanded() const { return m_ctl->isQuestionExpanded(); }
    bool isAiAnalysisExpanded() const { return m_ctl->isAiAnalysisExpanded(); }
    bool isFileContentExpanded() const { return m_ctl->isFileContentExpanded(); }
    WorkspaceLayout layout() const { return m_ctl->layout(); }
    /// The statistics row's four value texts: lines, chars, tokens, size.
    QStringList statisticsValues() const;

    void _toggleQuestionExpansion() { m_ctl->toggleQuestionExpansion(); }
    void _toggleAiAnalysisExpansion() { m_ctl->toggleAiAnalysisExpansion(); }
    void _toggleFileContentExpansion() { m_ctl->toggleFileContentExpansion(); }

    /// The runs; they never fail to their caller.
    QCoro::Task<> _generateAiSummaries() { return m_ctl->generateAiSummaries(); }
    QCoro::Task<> _enhanceQuestion() { return m_ctl->enhanceQuestion(); }
    void _cancelOngoingOperations() { m_ctl->cancelOngoingOperations(); }

    /// Clear: empties the workspace, the selection and the shared cells.
    void _clearContent() { m_ctl->clearContent(); }
    /// Copy: question, analysis and file contents onto the clipboard.
    void copyAll() { m_ctl->copyAll(); }
    /// Open LLM for the service `value` of chatServices().
    QCoro::Task<> openLlm(QString value) { return m_ctl->openLlm(std::move(value)); }

    /// What the Analyze and Enhance pills do when idle: by default the checks, then the prompt
    /// dialogs, whose Analyze and Enhance start the runs.
    std::function<void(ContentPreview *)> onAnalyzeTapped;
    std::function<void(ContentPreview *)> onEnhanceTapped;
    /// Start the runs at once (detached), as the dialogs do on their Analyze and Enhance.
    void startAnalyze();
    void startEnhance();

private:
    QWidget *buildInfoPanel();
    QWidget *buildStatsCard(const QString &label, char16_t glyph, QLabel **value);
    QWidget *buildContentSections();
    QWidget *makeAnalysisView(QWidget *parent);
    void setAnalysisViewText(const QString &text);
    QWidget *sectionHeader(const QString &title, const QString &copyTooltip,
                           void (WorkspaceController::*copy)(), QHBoxLayout **row = nullptr);

    /// False once the pane has swapped the workspace out (hidden, deleted later) or it is gone.
    bool isShown() const
    {
        return !m_disposed && !(isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide));
    }
    /// Asks for a build once the current event is handled (several asks make one build).
    void rebuild();
    void build();
    void refreshStats();
    void syncSelectedModel();
    void showNotice(const WorkspaceNotice &notice);
    /// The boxes take the controller's texts.
    void showQuestion();
    void showAnalysisText();
    void showContents();
    /// The streamed analysis is shown from the next painted frame on.
    void noteAnalysisStreamed();
    /// Before a frame is painted: what streamed in since the last one is shown.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

    state::Container &m_container;
    bool m_disposed = false;
    WorkspaceController *m_ctl = nullptr;

    PlainTextBox *m_question = nullptr;
    PlainTextBox *m_analysisEdit = nullptr;
    LargeTextView *m_contents = nullptr;
    QWidget *m_analysisView = nullptr;
    /// The box is being set from the controller: its change is not an edit.
    bool m_settingBox = false;
    bool m_analysisDirty = false;
    QPointer<QWidget> m_filteredWindow;

    // Info panel.
    QPushButton *m_modelChip = nullptr;
    QPushButton *m_promptsLibrary = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_openLlm = nullptr;
    QMenu *m_llmMenu = nullptr;
    QLabel *m_linesValue = nullptr;
    QLabel *m_charsValue = nullptr;
    QLabel *m_tokensValue = nullptr;
    QLabel *m_sizeValue = nullptr;

    // Sections.
    QWidget *m_questionSection = nullptr;
    QWidget *m_questionFrame = nullptr;
    QToolButton *m_questionFullscreen = nullptr;
    QPushButton *m_enhance = nullptr;
    QLabel *m_questionThinking = nullptr;
    QWidget *m_analysisHeader = nullptr;
    QWidget *m_analysisSection = nullptr;
    QWidget *m_analysisFrame = nullptr;
    QToolButton *m_analysisFullscreen = nullptr;
    QPushButton *m_analyze = nullptr;
    QLabel *m_analysisThinking = nullptr;
    QWidget *m_contentsSection = nullptr;
    QWidget *m_contentsFrame = nullptr;
    QWidget *m_chipScroll = nullptr;
    QWidget *m_chipRow = nullptr;
    QToolButton *m_contentsFullscreen = nullptr;
    QToolButton *m_reload = nullptr;
    ProgressRing *m_reloadSpinner = nullptr;
    QVBoxLayout *m_sectionsLayout = nullptr;
    std::shared_ptr<const void> m_chipsFor;
    QString m_renderedAnalysis;
    bool m_buildPending = false;
};

} // namespace quillmere
