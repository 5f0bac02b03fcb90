#pragma once

#include <QLabel>
#include <QString>

class QAbstractButton;
class QFontMetrics;
class QAction;
class QMenu;
class QPushButton;
class QWidget;

namespace quillmere {

namespace styles {
Q_NAMESPACE

/// The looks of controls that the application style sheet defines once (AppTheme::styleSheet).
/// A screen picks one instead of writing a style sheet of its own; the look follows the theme.
/// Each name is the property value the style sheet matches.
enum class Variant {
    // Push buttons.
    filled, // primary background (a plain push button looks the same)
    outlined, // primary text and border
    text, // primary text only, as in dialog button rows
    errorText, // error-coloured text (push buttons and labels)
    pill, // rounded, tinted primary (push buttons and labels)
    chip, // small, bordered (push buttons and labels)
    messageBarAction, // the action of a message bar
    listEntry, // a left-aligned row of a list: on-surface text, tinted on hover and focus
    compactFilled, // filled, text 13 medium, for a 36 px header button
    compactOutlinedError, // error text 13 medium and an error border at 50 %, same use
    sidebarAction, // outlined, text 12 medium, primary border at 50 % on primary at 5 %, radius 4
    // Tool buttons.
    icon, // an icon-only button on a tinted square
    iconError, // the same in the error colour
    // Labels.
    title, // dialog title
    titleStrong, // bold dialog title
    heading, // medium title
    headingAccent, // medium title in the primary colour
    topBarTitle, // the theme's top-bar title
    badge, // a small chip: primary text, semi-bold, on a tinted rounded box
    sidebarTitle, // a sidebar's title: primary, 14, medium
    formLabel, // a form field's label: 13, medium, on-surface at 80 %
    formNote, // a note under a form label: italic, 12, on-surface at 60 %
    smallNote, // small body text in the on-surface colour at 60 %
    entryName, // a list entry's name: 12, on-surface at 90 %; selected="true": semi-bold, primary
    body, // medium body text in the on-surface colour
    bodyStrong, // the same, bold
    muted, // on-surface at the muted opacity
    hint, // the medium body colour at the muted opacity
    accent, // primary-coloured text or glyph
    messageBarText, // the text of a message bar
    messageBarTextStrong, // the same, bold
    placeholderChip, // a prompt placeholder token: bold monospace in the secondary colour (labels
                     // and push buttons)
    // Frames, line edits, lists.
    field, // a bordered box holding a plain field
    formField, // form edit or combo: surface fill, text 13, primary border 20 % (60 % focused)
    topBar, // a frame: the theme's top-bar background
    divider, // a frame: a plain line in the divider colour
    plain, // a line edit, list or scroll area without frame or background
    accentRule, // a thin line in the tinted primary colour
    // Settings screen.
    settingsCard, // a frame: rounded, surface at 70 %, primary border at 50 %
    infoCard, // a frame: primary at the faint opacity, primary border
    tintedPanel, // a frame: primary at the faint opacity, no border
    settingsDivider, // a 1 px frame in the divider colour, indented 16 px at both ends
    sectionHeader, // a label: medium title, bold, primary
    linkTitle, // a label: on-surface, medium weight
    linkSubtitle, // a label: small, muted
    errorAccent, // a label or glyph in the error colour
    success, // a label in the success colour
    contrast, // a label in white on dark, black on light, semi-bold
    linkRow, // a push button holding a row of labels; tinted on hover
    linkRowError, // the same, tinted in the error colour
    sidebarItem, // a sidebar entry; the property selected="true" marks the chosen one
    secret, // a plain line edit whose hidden characters show as bullets
};
Q_ENUM_NS(Variant)
} // namespace styles

using styles::Variant;

/// The property value the style sheet matches, e.g. "errorText".
QString variantName(Variant variant);

/// Gives `widget` the look of `variant`; re-polishes it when it is already styled.
void setVariant(QWidget *widget, Variant variant);

// Texts are shown literally unless a widget says otherwise: labels are plain text (Qt guesses
// HTML, and an <img> in a name would be read from disk), `&` is never a mnemonic, tooltips are
// escaped. Rich text is the explicit exception (the answer renderer).

/// A label whose text is always plain: what it shows is what it was given.
class PlainLabel : public QLabel
{
public:
    explicit PlainLabel(QWidget *parent = nullptr);
    explicit PlainLabel(const QString &text, QWidget *parent = nullptr);
};

/// A plain-text label showing `text` in the look of `variant`.
QLabel *styledLabel(const QString &text, Variant variant, QWidget *parent);

/// A plain-text label without a look of its own (glyphs, pictures, labels styled elsewhere).
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);

/// `text` with each `&` doubled, so that a button or menu shows it and makes no mnemonic of it.
QString mnemonicEscaped(const QString &text);

/// Shows `text` literally on `button` (no mnemonic) and names the button with it.
void setLiteralText(QAbstractButton *button, const QString &text);

/// A push button showing `text` literally, in the look of `variant`.
QPushButton *styledButton(const QString &text, Variant variant, QWidget *parent);

/// A name as a one-line row or chip shows it: control characters escaped as the file contents'
/// headers write them ("\n" for a line feed).
QString oneLineName(const QString &name);

/// `text` cut with an ellipsis to fit `width` pixels on one line; only the characters that can
/// show are measured, so a name of a megabyte costs what a short one does.
QString elidedLine(const QFontMetrics &metrics, const QString &text, int width);

/// A menu entry showing `text` literally.
QAction *addLiteralAction(QMenu *menu, const QString &text);

/// Longest text a tooltip shows; the rest is cut with an ellipsis.
inline constexpr qsizetype kToolTipMaxLength = 2000;

/// The tooltip markup that shows `text` literally, line breaks kept (QToolTip guesses HTML).
QString literalToolTip(const QString &text);

/// Gives `widget` a tooltip showing `text` literally; the accessibility layer gets the text.
void setLiteralToolTip(QWidget *widget, const QString &text);

} // namespace quillmere
