#pragma once

// The workspace: the question, the analysis and the file contents with their statistics, the
// info panel's actions, and the Analyze and Enhance runs.

#include "screens/workspace_controller.h"
#include "utils/catch_up_pacer.h"
#include "widgets/kit/plain_text_box.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QTimer;

namespace quillmere {

namespace state {
class Container;
}
class ContentSections;
class LargeTextView;
class WorkspaceInfoPanel;

/// The workspace screen's content. Build it inside a provider scope. It shows what its
/// controller holds: the info panel on top, the content sections below; where the window is
/// too small for both at their sizes, they scroll.
class ContentPreview : public QWidget
{
    Q_OBJECT
public:
    explicit ContentPreview(QWidget *parent);
    ~ContentPreview() override;

    // The three text boxes.
    PlainTextBox *questionController() const;
    PlainTextBox *aiAnalysisController() const;
    LargeTextView *fileContentController() const;
    /// The rendered analysis, shown once the workspace holds a non-empty analysis.
    QWidget *analysisView() const;

    /// What the workspace holds and does; the screen shows it.
    WorkspaceController *controller() const { return m_ctl; }
    const std::optional<QString> &generatedContent() const { return m_ctl->generatedContent(); }
    /// The analysis as the screen shows it (a copy while it streams in).
    std::optional<QString> aiAnalysis() const
    {
        const auto shown = m_ctl->shownAnalysis();
        return shown.text ? std::optional<QString>(shown.text->toString()) : std::nullopt;
    }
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

protected:
    /// Before a frame is painted: what streamed in since the last one is shown.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    /// False once the pane has swapped the workspace out (hidden, deleted later) or it is gone.
    bool isShown() const
    {
        return !m_disposed && !(isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide));
    }
    /// Asks for a build once the current event is handled (several asks make one build).
    void rebuild();
    void build();
    /// The streamed analysis is shown from the next painted frame on.
    void noteAnalysisStreamed();
    /// The info panel brought up to date; while an answer streams, a few times a second.
    void refreshInfoPanel();
    /// Builds for the frame about to be painted and times it.
    void catchUp();

    state::Container &m_container;
    bool m_disposed = false;
    WorkspaceController *m_ctl = nullptr;
    QScrollArea *m_scroll = nullptr;
    WorkspaceInfoPanel *m_infoPanel = nullptr;
    ContentSections *m_sections = nullptr;
    bool m_buildPending = false;
    bool m_analysisDirty = false;
    QElapsedTimer m_panelRefreshed;
    QTimer *m_panelLater = nullptr;
    bool m_questionDirty = false;
    /// A streamed analysis catches up again only once as much time has passed since its last
    /// catch-up (painting included) as that took.
    CatchUpPacer m_pacer;
    QTimer *m_catchUpTimer = nullptr;
    QPointer<QWidget> m_filteredWindow;
};

} // namespace quillmere
