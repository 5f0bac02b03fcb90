#pragma once

// The small parts that the workspace's info panel and sections share: label and pill updates and
// their message bars (their buttons come from the kit).

#include "widgets/kit/eliding_button.h"
#include "widgets/kit/icon_button.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/style_kit.h"

#include <QString>

class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace quillmere {

struct WorkspaceNotice;

void setIfChanged(QLabel *label, const QString &text);
void setPillState(QPushButton *pill, char16_t g, const QString &text);
/// The message bar a notice asks for, in the theme's colour for its tone.
void showNotice(QWidget *context, const WorkspaceNotice &notice);

} // namespace quillmere
