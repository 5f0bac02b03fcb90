#pragma once

#include "providers/file_system_provider.h"

#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillmere {

class FileChipStrip;
class LargeTextView;
class PlainTextBox;
class ProgressRing;
class WorkspaceController;

/// The workspace below its info panel: the question, the analysis and the file contents, each
/// in a framed box with its header, in the default layout or one of them fullscreen. It shows
/// the controller's texts and forwards the user's edits and taps.
class ContentSections : public QWidget
{
    Q_OBJECT
public:
    ContentSections(WorkspaceController *controller, QWidget *parent);

    /// What the idle Analyze and Enhance pills do.
    std::function<void()> onAnalyze;
    std::function<void()> onEnhance;

    PlainTextBox *questionBox() const { return m_question; }
    PlainTextBox *analysisBox() const { return m_analysisEdit; }
    LargeTextView *contentsBox() const { return m_contents; }
    /// The rendered analysis, built on first use.
    QWidget *analysisView();

    /// Shows the controller's state: layout, pills, the analysis as it stands, the chips.
    void refresh(bool generating, bool processing, const PathSetPtr &processed);

private:
    QWidget *sectionHeader(const QString &title, const QString &copyTooltip,
                           void (WorkspaceController::*copy)(), QHBoxLayout **row = nullptr);
    QWidget *makeAnalysisView(QWidget *parent);
    /// Shows `text` of the given source (see WorkspaceController::shownAnalysis()).
    void setAnalysisViewText(QStringView text, quint64 source);
    /// The boxes take the controller's texts.
    void showQuestion();
    void showAnalysisText();
    void showContents();

    WorkspaceController *m_ctl;
    PlainTextBox *m_question = nullptr;
    PlainTextBox *m_analysisEdit = nullptr;
    LargeTextView *m_contents = nullptr;
    QWidget *m_analysisView = nullptr;
    /// The rendered analysis is scrolled to its end (and so follows it).
    bool m_analysisAtEnd = true;
    /// The box is being set from the controller: its change is not an edit.
    bool m_settingBox = false;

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
    /// What the rendered view shows: the source of its text and its length.
    quint64 m_renderedSource = ~quint64(0);
    qsizetype m_renderedSize = 0;
};

} // namespace quillmere
