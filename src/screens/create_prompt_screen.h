#pragma once

#include "models/custom_prompt.h"
#include "widgets/kit/hinted_fields.h"

#include <QCoroTask>
#include <QWidget>

#include <utility>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillmere {

/// The prompt editor on the library's right side: a new prompt (no prompt given) or an existing
/// one. Its fields live as long as the widget; the library decides when it is replaced.
class CreatePromptScreen : public QWidget
{
    Q_OBJECT
public:
    CreatePromptScreen(CustomPromptPtr prompt, QWidget *parent);

    const CustomPromptPtr &prompt() const { return m_prompt; }
    /// A kept editor of an existing prompt acts on the newest record of it (its fields stay).
    void setPrompt(CustomPromptPtr prompt) { m_prompt = std::move(prompt); }
    bool isLoading() const { return m_isLoading; }
    CustomPromptType selectedType() const { return m_selectedType; }

    QLineEdit *nameField() const { return m_nameField; }
    QLabel *nameError() const { return m_nameError; }
    QComboBox *typeMenu() const { return m_typeMenu; }
    HintedTextEdit *templateField() const { return m_promptField; }
    /// The field (name, type or template) the user was in last; the name field at first.
    QWidget *lastField() const { return m_lastField; }
    /// Focuses this editor's field whose object name is `name` (see lastField()).
    void focusFieldLike(const QString &name);

    /// The hint of the empty template field for `type`.
    static QString _getPromptHint(CustomPromptType type);
    /// The names of the placeholder chips for `type`, in order.
    static QStringList _getPlaceholderHints(CustomPromptType type);

    /// Puts "{name}" into the template (see insertPlaceholderInEditor) and focuses the field.
    void _insertPlaceholder(const QString &name);
    /// Checks the name, stores the prompt and points the library at it. Never fails.
    QCoro::Task<void> _savePrompt();
    /// Asks, then deletes the prompt and returns the library to Idle. Never fails.
    QCoro::Task<void> _deletePrompt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setLoading(bool loading);
    void setType(CustomPromptType type);
    void growTemplate();

    CustomPromptPtr m_prompt;
    CustomPromptType m_selectedType = CustomPromptType::analysis;
    bool m_isLoading = false;
    // Until the caret is placed in the template, a chip appends its token.
    bool m_caretPlaced = false;

    QLineEdit *m_nameField = nullptr;
    QLabel *m_nameError = nullptr;
    QComboBox *m_typeMenu = nullptr;
    QLabel *m_templateNote = nullptr;
    HintedTextEdit *m_promptField = nullptr;
    QWidget *m_chips = nullptr;
    QWidget *m_buttons = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_title = nullptr;
    QBoxLayout *m_headerRow = nullptr;
    QWidget *m_lastField = nullptr;
};

} // namespace quillmere
