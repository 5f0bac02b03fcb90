#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <QCoroTask>

namespace quillmere {

/// Asks a yes/no question: "Cancel" answers no, the action button (in the error colour unless
/// another is given) answers yes, and closing the dialog any other way counts as no.
QCoro::Task<bool> confirmAction(QWidget *context, QString title, QString message,
                                QString actionLabel, QColor actionColor = {});

} // namespace quillmere
