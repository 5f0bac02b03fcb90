#pragma once

#include <QString>

class QWidget;

namespace quillmere {

/// The looks of controls that the application style sheet defines once (AppTheme::styleSheet).
/// A screen picks one instead of writing a style sheet of its own; the look follows the theme.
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
    // Tool buttons.
    icon, // an icon-only button on a tinted square
    // Labels.
    title, // dialog title
    titleStrong, // bold dialog title
    heading, // medium title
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
    plain, // a line edit, list or scroll area without frame or background
    accentRule, // a thin line in the tinted primary colour
};

/// The property value the style sheet matches, e.g. "errorText".
QString variantName(Variant variant);

/// Gives `widget` the look of `variant`; re-polishes it when it is already styled.
void setVariant(QWidget *widget, Variant variant);

} // namespace quillmere
