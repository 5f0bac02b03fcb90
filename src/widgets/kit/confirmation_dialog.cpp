/*
 * Builds a titled card with the message and two buttons, shows it modally and turns the chosen
 * button's value into yes or no.
 */
#include "widgets/kit/confirmation_dialog.h"

#include "widgets/kit/modal_dialog.h"
#include "widgets/kit/style_kit.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace quillmere {

QCoro::Task<bool> confirmAction(QWidget *context, QString title, QString message,
                                QString actionLabel, QColor actionColor)
{
    auto *card = new DialogCard(context, title);
    auto *text = styledLabel(message, Variant::body, card);
    text->setWordWrap(true);
    card->body()->addWidget(text);
    card->addButton(QStringLiteral("Cancel"), QVariant(false));
    if (actionColor.isValid())
        card->addButton(actionLabel, QVariant(true), actionColor);
    else
        card->addButton(actionLabel, QVariant(true), Variant::errorText);
    const auto answer = co_await showModalDialog(context, card);
    // A missing answer, from closing without a button, counts as no, as does Cancel's false.
    co_return answer && answer->toBool();
}

} // namespace quillmere
