#pragma once

#include "models/custom_prompt.h"
#include "widgets/kit/accessible_choice.h"
#include "widgets/shell/content_screen.h"

#include <QFrame>

class QLabel;

namespace quillmere {

/// The prompt library: the custom prompts on the left, and on the right the editor or a note,
/// as the view state (providers/prompt_view_state.h) says.
class PromptLibraryScreen final : public ContentScreen
{
public:
    /// The one constant instance.
    static ContentScreenPtr create();

    QWidget *build(QWidget *parent) const override;
    QString typeName() const override { return QStringLiteral("PromptLibraryScreen"); }
};

/// One entry of the library's list; tapped by click, Space or Enter.
class PromptListEntry : public QFrame, public AccessibleChoice
{
    Q_OBJECT
public:
    PromptListEntry(CustomPromptPtr prompt, bool selected, QWidget *parent);

    const CustomPromptPtr &prompt() const { return m_prompt; }
    bool isSelected() const { return m_selected; }
    /// Marks the entry as the open prompt's (or not) in place.
    void setSelected(bool selected);

    bool isChosen() const override { return m_selected; }
    void choose() override { emit tapped(); }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void elide();

    CustomPromptPtr m_prompt;
    bool m_selected;
    QLabel *m_name = nullptr;
    QWidget *m_glyph = nullptr;
};

} // namespace quillmere
