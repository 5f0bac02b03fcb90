#pragma once

#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;

namespace quillmere {

class WorkspaceController;

/// The workspace's top strip: the model chip, "Prompts Library", Clear, Copy and Open LLM, and
/// the statistics row below them.
class WorkspaceInfoPanel : public QWidget
{
    Q_OBJECT
public:
    WorkspaceInfoPanel(WorkspaceController *controller, QWidget *parent);

    /// Shows the current model, whether Clear applies, and the statistics.
    void refresh();
    /// Brings the selected model in line with the current code (once the frame is done).
    void syncSelectedModel();
    /// The statistics row's four value texts: lines, chars, tokens, size.
    QStringList statisticsValues() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildStatsCard(const QString &label, char16_t glyph, QLabel **value);
    /// Where the actions row is short, the model chip gives way first, then "Prompts Library";
    /// the actions keep their words as long as they can.
    void fitActions();

    WorkspaceController *m_ctl;
    QPushButton *m_modelChip = nullptr;
    QPushButton *m_promptsLibrary = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_openLlm = nullptr;
    QMenu *m_llmMenu = nullptr;
    QHBoxLayout *m_actions = nullptr;
    QLabel *m_linesValue = nullptr;
    QLabel *m_charsValue = nullptr;
    QLabel *m_tokensValue = nullptr;
    QLabel *m_sizeValue = nullptr;
};

} // namespace quillmere
