#pragma once

#include "models/ai_model.h"
#include "widgets/kit/accessible_choice.h"
#include "widgets/shell/content_screen.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace quillmere {

/// The model selection screen: the catalogue by brand, the selected model, and the edit and
/// delete dialogs of custom models.
class AIModelSelectionScreen final : public ContentScreen
{
public:
    /// The one constant instance.
    static ContentScreenPtr create();

    QWidget *build(QWidget *parent) const override;
    QString typeName() const override { return QStringLiteral("AIModelSelectionScreen"); }
};

/// The row tap's message for a brand whose watched key is `key`: none when a key is present (an
/// empty one included).
std::optional<QString> missingKeyMessage(AIBrand brand, const std::optional<QString> &key);

/// One model row; tapped by click, Space or Enter.
class AIModelRow : public QFrame, public AccessibleChoice
{
    Q_OBJECT
public:
    AIModelRow(AIModelPtr model, bool selected, QWidget *parent);

    const AIModelPtr &model() const { return m_model; }
    bool isSelected() const { return m_selected; }
    /// Marks the row as the selected model's (or not) without making it again.
    void setSelected(bool selected);

    bool isChosen() const override { return m_selected; }
    void choose() override { emit tapped(); }

signals:
    void tapped();
    void editRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitCode();

    AIModelPtr m_model;
    bool m_selected;
    QLabel *m_name = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_code = nullptr;
    QList<QWidget *> m_buttons;
};

/// Opens the edit dialog of a custom model over `context`'s window; it closes by itself.
void showEditCustomModelDialog(QWidget *context, AIModelPtr model);
/// Opens the delete dialog of a custom model over `context`'s window.
void showDeleteCustomModelDialog(QWidget *context, AIModelPtr model);

} // namespace quillmere
