/*
 * Small helpers the workspace widgets share: label and pill updates that skip unchanged text, and
 * message bars for the controller's notices.
 */
#include "screens/workspace_kit.h"

#include "screens/workspace_controller.h"
#include "widgets/kit/message_bar.h"
#include "widgets/scope/current_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace quillmere {

void setIfChanged(QLabel *label, const QString &text)
{
    // Skipping equal text avoids a needless relayout; the accessible description mirrors the text.
    if (label->text() != text) {
        label->setText(text);
        label->setAccessibleDescription(text);
    }
}

void setPillState(QPushButton *pill, char16_t g, const QString &text)
{
    // The text is replaced only when it differs from the pill's accessible name; the glyph is
    // applied on every call.
    if (pill->accessibleName() != text) {
        setLiteralText(pill, text);
        pill->updateGeometry();
    }
    setGlyph(pill, g);
}

void showNotice(QWidget *context, const WorkspaceNotice &notice)
{
    const auto theme = currentTheme(context);
    MessageBarOptions o;
    o.text = notice.text;
    // Primary and secondary take their scheme colours; any other tone gets the error colour.
    o.backgroundColor = notice.tone == WorkspaceNotice::Tone::primary ? theme->colorScheme.primary
                        : notice.tone == WorkspaceNotice::Tone::secondary
                            ? theme->colorScheme.secondary
                            : theme->colorScheme.error;
    o.durationMs = notice.durationMs;
    o.centred = true;
    showMessageBar(context, o);
}

} // namespace quillmere
