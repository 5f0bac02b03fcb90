#pragma once

// The small parts that the workspace's info panel and sections share: their icons, buttons and
// message bars.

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

namespace glyph {
constexpr char16_t copy = 0xe14d;
constexpr char16_t fullscreen = 0xe5d0;
constexpr char16_t fullscreenExit = 0xe5d1;
constexpr char16_t refresh = 0xe5d5;
constexpr char16_t stop = 0xe047;
constexpr char16_t stars = icons::autoAwesome;
constexpr char16_t clear = 0xe14c;
constexpr char16_t books = 0xe02f;
constexpr char16_t starBurst = 0xe3e4;
constexpr char16_t dropDown = 0xe5c5;
constexpr char16_t lines = 0xe242;
constexpr char16_t chars = 0xe262;
constexpr char16_t tokens = icons::dataObject;
constexpr char16_t size = 0xe1db;
constexpr char16_t model = 0xe30d;
} // namespace glyph

/// A 28 by 28 icon button named by its tooltip.
QToolButton *iconButton(char16_t g, const QString &tooltip, QWidget *parent);
void setGlyph(QAbstractButton *b, char16_t g);
/// A button with an icon and a text that it cuts with an ellipsis, down to the icon alone, and
/// then shows whole in its tooltip, when the row gives it less than its width (ElidingButton).
QPushButton *textButton(char16_t g, const QString &text, Variant variant, QWidget *parent);
void setIfChanged(QLabel *label, const QString &text);
void setPillState(QPushButton *pill, char16_t g, const QString &text);
/// The message bar a notice asks for, in the theme's colour for its tone.
void showNotice(QWidget *context, const WorkspaceNotice &notice);

} // namespace quillmere
