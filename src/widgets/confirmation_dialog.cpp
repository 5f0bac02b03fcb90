/*
 * Asks the user to confirm an action in a modal card holding the message, a Cancel button and an
 * action button, and resolves to the choice. Cancel carries false and the action button carries
 * true, so the await yields true only for the action button.
 */
#include "widgets/confirmation_dialog.h"

#include "widgets/current_theme.h"
#include "widgets/modal_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace quillmere {

QCoro::Task<bool> confirmAction(QWidget *context, QString title, QString message,
                                QString actionLabel, QColor actionColor)
{
    const auto theme = currentTheme(context);
    auto *card = new DialogCard(context, title);
    auto *text = new QLabel(message, card);
    text->setWordWrap(true);
    TextStyle body = theme->textTheme.bodyMedium;
    body.color = theme->colorScheme.onSurface;
    text->setStyleSheet(body.css());
    card->body()->addWidget(text);
    card->addButton(QStringLiteral("Cancel"), QVariant(false));
    // With no valid colour given, the action button takes the theme's error colour.
    card->addButton(actionLabel, QVariant(true),
                    actionColor.isValid() ? actionColor : theme->colorScheme.error);
    const auto answer = co_await showModalDialog(context, card);
    // A dismissal that returns no answer also counts as false.
    co_return answer && answer->toBool();
}

} // namespace quillmere
