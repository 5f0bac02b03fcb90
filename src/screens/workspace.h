#pragma once

// The workspace: the question, the analysis and the file contents with their statistics, the
// info panel's actions, and the Analyze and Enhance runs.

#include "services/ai/cancellation_token.h"
#include "utils/workspace_rules.h"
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
class FileChipStrip;
class LargeTextView;
class ProgressRing;

/// One service of the Open LLM menu.
struct ChatService
{
    QString value; // "chatgpt", ...
    QString label; // "ChatGPT", ...
    QString iconAsset; // "images/icons/openai.svg", ...
    QString url; // the service's public chat page
};

/// The six services in menu order.
const QList<ChatService> &chatServices();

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

    const std::optional<QString> &generatedContent() const { return m_generatedContent; }
    const std::optional<QString> &aiAnalysis() const { return m_aiAnalysis; }
    bool isEnhancing() const { return m_isEnhancing; }
    bool isQuestionExpanded() const { return m_isQuestionExpanded; }
    bool isAiAnalysisExpanded() const { return m_isAiAnalysisExpanded; }
    bool isFileContentExpanded() const { return m_isFileContentExpanded; }
    WorkspaceLayout layout() const
    {
        return chooseLayout(m_isQuestionExpanded, m_isAiAnalysisExpanded, m_isFileContentExpanded);
    }
    /// The statistics row's four value texts: lines, chars, tokens, size.
    QStringList statisticsValues() const;

    void _toggleQuestionExpansion();
    void _toggleAiAnalysisExpansion();
    void _toggleFileContentExpansion();

    /// The runs; they never fail to their caller.
    QCoro::Task<> _generateAiSummaries();
    QCoro::Task<> _enhanceQuestion();
    void _cancelOngoingOperations();

    /// Clear: empties the workspace, the selection and the shared cells.
    void _clearContent();
    /// Copy: question, analysis and file contents onto the clipboard.
    void copyAll();
    /// Open LLM for the service `value` of chatServices().
    QCoro::Task<> openLlm(QString value);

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
    QWidget *sectionHeader(const QString &title, const QString &copyTooltip, QWidget *source,
                           const QString &message, QHBoxLayout **row = nullptr);

    /// False once the pane has swapped the workspace out (hidden, deleted later) or it is gone.
    bool isShown() const
    {
        return !m_disposed && !(isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide));
    }
    /// Asks for a build once the current event is handled (several asks make one build).
    void rebuild();
    void build();
    QString analysisText();
    void refreshStats();
    void _loadContentFromProviders();
    void applyRestoreRule();
    void onGeneratedContentChanged(const std::optional<QString> &next);
    void _updateStats();
    void onStatsTimer();
    void _syncQuestionToProvider();
    void setContentsText(const QString &text);
    /// The contents box's text, without copying it when it has not changed.
    QString contentsText();
    void setAnalysisBox(const QString &text);
    void setQuestionBox(const QString &text);
    void syncSelectedModel();

    state::Container &m_container;
    bool m_disposed = false;

    PlainTextBox *m_question = nullptr;
    PlainTextBox *m_analysisEdit = nullptr;
    LargeTextView *m_contents = nullptr;
    QWidget *m_analysisView = nullptr;

    std::optional<QString> m_generatedContent;
    std::optional<QString> m_aiAnalysis;
    bool m_isEnhancing = false;
    bool m_isQuestionExpanded = false;
    bool m_isAiAnalysisExpanded = false;
    bool m_isFileContentExpanded = false;
    TextStats m_contentStats, m_questionStats, m_analysisStats;
    QTimer *m_statsDebounce = nullptr;
    bool m_isClearing = false;
    CancellationTokenPtr m_enhanceCancelToken;
    CancellationTokenPtr m_analysisCancelToken;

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
    FileChipStrip *m_chipStrip = nullptr;
    QToolButton *m_contentsFullscreen = nullptr;
    QToolButton *m_reload = nullptr;
    ProgressRing *m_reloadSpinner = nullptr;
    QVBoxLayout *m_sectionsLayout = nullptr;
    std::shared_ptr<const void> m_chipsFor;
    QString m_renderedAnalysis;
    QString m_analysisText;
    int m_analysisRevision = -1;
    bool m_buildPending = false;
};

} // namespace quillmere
