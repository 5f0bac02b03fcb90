#pragma once

// What the workspace holds and does, apart from any widget: its three texts, the fullscreen
// flags, the statistics, the Analyze and Enhance runs, Clear, Copy and Open LLM. The screen
// shows these and forwards the user's edits and taps.

#include "services/ai/cancellation_token.h"
#include "utils/workspace_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace quillmere {

namespace state {
class Container;
}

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

/// A message bar the workspace asks for: its text, its colour role and how long it stays.
struct WorkspaceNotice
{
    enum class Tone { primary, secondary, error };
    QString text;
    Tone tone = Tone::primary;
    int durationMs = 500;
};

class WorkspaceController : public QObject
{
    Q_OBJECT
public:
    /// `isShown` tells whether the workspace is still on screen; steps that run late check it.
    WorkspaceController(state::Container &container, std::function<bool()> isShown,
                        QObject *parent);
    ~WorkspaceController() override;

    state::Container &container() const { return m_container; }

    // The texts, exactly as they are copied, sent and counted.
    const QString &question() const { return m_question; }
    /// The analysis box's text: the streamed analysis, or what was typed into the empty box.
    const QString &analysisText() const { return m_analysisText; }
    const QString &contents() const { return m_contents; }
    const std::optional<QString> &generatedContent() const { return m_generatedContent; }
    const std::optional<QString> &aiAnalysis() const { return m_aiAnalysis; }
    /// The analysis as the screen shows it: while a run streams, what had arrived at the last
    /// catchUpAnalysis(), read in place (valid until the next chunk); otherwise aiAnalysis().
    /// `source` changes whenever the text changes other than by growing at its end.
    struct ShownAnalysis
    {
        std::optional<QStringView> text;
        quint64 source = 0;
    };
    ShownAnalysis shownAnalysis() const;

    bool isEnhancing() const { return m_isEnhancing; }
    bool isQuestionExpanded() const { return m_isQuestionExpanded; }
    bool isAiAnalysisExpanded() const { return m_isAiAnalysisExpanded; }
    bool isFileContentExpanded() const { return m_isFileContentExpanded; }
    WorkspaceLayout layout() const
    {
        return chooseLayout(m_isQuestionExpanded, m_isAiAnalysisExpanded, m_isFileContentExpanded);
    }
    bool clearShown() const
    {
        return (m_streamPending && m_caughtUp > 0)
               || clearVisible(m_generatedContent, m_aiAnalysis, m_contents, m_analysisText);
    }
    /// The totals of the three boxes; each box is measured again only when its text changed.
    StatsTotals statistics();

    /// The user typed or pasted into the question box.
    void questionEdited(const QString &text);
    /// The user typed into the analysis box (shown while there is no analysis).
    void analysisEdited(const QString &text);

    void toggleQuestionExpansion();
    void toggleAiAnalysisExpansion();
    void toggleFileContentExpansion();

    /// Restore from the shared cells once the first frame is done.
    void loadContentFromProviders();
    /// The restore rule of every build: shared values the workspace lacks are taken.
    void applyRestoreRule();

    QCoro::Task<> generateAiSummaries();
    QCoro::Task<> enhanceQuestion();
    void cancelAnalysis();
    void cancelEnhance();
    void cancelOngoingOperations();
    /// What streamed in goes to the analysis, its statistics and the shared cell. Each call
    /// copies the whole answer, so a run calls it only where the whole text is needed (its end,
    /// Stop, Copy, Enhance, the workspace going away); frames show shownAnalysis().
    void publishAnalysis() { publishAnalysis(false); }
    /// The frame about to be painted shows all that has streamed in (without copying it).
    void catchUpAnalysis();
    /// The latest improved question goes to the question box and its shared cell; called once
    /// per painted frame while an enhancement streams.
    void publishQuestion();

    void clearContent();
    void copyAll();
    void copyQuestion();
    void copyAnalysis();
    void copyContents();
    /// Open LLM for the service `value` of chatServices().
    QCoro::Task<> openLlm(QString value);

signals:
    /// The question was replaced other than by the user's edit (Enhance, restore, Clear).
    void questionReplaced();
    /// The analysis box's text was replaced (run start, restore, Clear).
    void analysisTextReplaced();
    /// The file contents changed.
    void contentsReplaced();
    /// The streamed analysis grew; what shows it catches up once per painted frame.
    void analysisStreamed();
    /// An enhancement brought a new question; the box catches up once per painted frame.
    void questionStreamed();
    /// Anything else the screen shows changed.
    void changed();
    void notice(const quillmere::WorkspaceNotice &notice);

private:
    bool shown() const { return m_isShown(); }
    void setContents(const std::optional<QString> &generated);
    void onGeneratedContentChanged(const std::optional<QString> &next);
    void onStatsTimer();
    void syncQuestionToProvider();
    void setAnalysis(const QString &text);
    void appendAnalysis(QStringView chunk);
    /// `last`: the run has ended, so its buffer becomes the analysis without a copy.
    void publishAnalysis(bool last);
    void copy(const QString &text, const QString &message);

    state::Container &m_container;
    std::function<bool()> m_isShown;

    QString m_question;
    QString m_analysisText;
    QString m_contents;
    std::optional<QString> m_generatedContent;
    std::optional<QString> m_aiAnalysis;
    quint64 m_analysisSource = 0;
    bool m_isEnhancing = false;
    bool m_isQuestionExpanded = false;
    bool m_isAiAnalysisExpanded = false;
    bool m_isFileContentExpanded = false;
    TextStats m_contentStats, m_questionStats, m_analysisStats;
    /// The analysis as it streams in: never shared while it grows, so a chunk costs its own
    /// length; its measure grows with it.
    QString m_streamBuffer;
    TextStats m_streamStats;
    bool m_streamPending = false;
    /// How much of the buffer the screen shows, and its measure.
    qsizetype m_caughtUp = 0;
    TextStats m_caughtUpStats;
    QTimer *m_statsDebounce = nullptr;
    bool m_isClearing = false;
    /// The latest improved question, not yet in the box.
    QString m_streamedQuestion;
    bool m_questionPending = false;
    CancellationTokenPtr m_enhanceCancelToken;
    CancellationTokenPtr m_analysisCancelToken;
};

} // namespace quillmere
