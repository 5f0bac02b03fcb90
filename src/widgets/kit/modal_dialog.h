#pragma once

#include "widgets/kit/style_kit.h"

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QCoroTask>

#include <QList>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace quillmere {

/// A dialog over the whole window (the root of the state scope, which fills it), above a dimmed
/// barrier. A click on the barrier (beside the dialog) or Escape closes it without an answer
/// when the dialog is dismissible. While it is open it holds the keyboard: Tab and Shift+Tab
/// cycle through its controls, Enter presses a focused button, and what lies behind it is
/// disabled, so it takes no keys, clicks or accessibility actions.
class ModalDialog : public QWidget
{
    Q_OBJECT
public:
    /// Takes `content` (the dialog's card) and shows it over the root of `context`'s scope.
    ModalDialog(QWidget *context, QWidget *content, bool barrierDismissible = true);
    ~ModalDialog() override;

    QWidget *content() const { return m_content; }
    /// Closes the dialog with `result` (nothing: no answer).
    void done(std::optional<QVariant> result);
    bool isDone() const { return m_done; }

    /// The topmost open dialog over the root of `context`'s scope, if any.
    static ModalDialog *top(const QWidget *context);

signals:
    void finished(std::optional<QVariant> result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    /// The dialog's controls that Tab reaches, in their order.
    QList<QWidget *> tabChain() const;
    void place();
    void holdPage();
    void releasePage();

    QList<QPointer<QWidget>> m_heldBack;
    QPointer<QWidget> m_focusBefore;

    QWidget *m_content;
    bool m_dismissible;
    bool m_done = false;
};

/// Keeps the dialog holding `content` at most `width` pixels wide (narrower windows still win).
/// With `fill`, the dialog takes that whole width, as one whose fields or text stretch to it.
void setDialogMaxWidth(QWidget *content, int width, bool fill = false);

/// Shows `content` as a modal dialog and waits for its answer; nothing when closed without one.
QCoro::Task<std::optional<QVariant>> showModalDialog(QWidget *context, QWidget *content,
                                                     bool barrierDismissible = true);

/// A standard dialog card: a title, a body and a row of buttons, right-aligned. It takes the
/// state container of `context` and follows its theme while open.
class DialogCard : public QWidget
{
    Q_OBJECT
public:
    explicit DialogCard(QWidget *context, const QString &title, QColor titleColor = {},
                        bool boldTitle = false);
    QVBoxLayout *body() const { return m_body; }
    /// A button that closes the dialog with `result`; a null result closes without one.
    QPushButton *addButton(const QString &label, std::optional<QVariant> result,
                           Variant variant = Variant::text);
    /// A text button in a colour of the caller's.
    QPushButton *addButton(const QString &label, std::optional<QVariant> result, QColor color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_body;
    QWidget *m_buttons;
};

} // namespace quillmere
