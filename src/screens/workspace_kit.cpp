#include "screens/workspace_kit.h"

#include "screens/workspace_controller.h"
#include "widgets/kit/eliding_button.h"
#include "widgets/kit/message_bar.h"
#include "widgets/scope/current_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace quillmere {

QToolButton *iconButton(char16_t g, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    setVariant(b, Variant::icon);
    setLiteralToolTip(b, tooltip);
    b->setAccessibleName(tooltip);
    b->setFixedSize(28, 28);
    b->setProperty("glyph", QVariant::fromValue(int(g)));
    bindTheme(b, [b](const AppTheme &t) {
        b->setIcon(glyphIcon(char16_t(b->property("glyph").toInt()), t.colorScheme.primary, 18));
    });
    return b;
}

void setGlyph(QAbstractButton *b, char16_t g)
{
    if (b->property("glyph").toInt() == int(g))
        return;
    b->setProperty("glyph", QVariant::fromValue(int(g)));
    b->setIcon(glyphIcon(g, currentTheme(b)->colorScheme.primary, 18));
}

QPushButton *textButton(char16_t g, const QString &text, Variant variant, QWidget *parent)
{
    auto *b = new ElidingButton(parent);
    setLiteralText(b, text);
    setVariant(b, variant);
    b->setProperty("glyph", QVariant::fromValue(int(g)));
    bindTheme(b, [b](const AppTheme &t) {
        b->setIcon(glyphIcon(char16_t(b->property("glyph").toInt()), t.colorScheme.primary, 16));
    });
    return b;
}

void setIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text) {
        label->setText(text);
        label->setAccessibleDescription(text);
    }
}

void setPillState(QPushButton *pill, char16_t g, const QString &text)
{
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
    o.backgroundColor = notice.tone == WorkspaceNotice::Tone::primary ? theme->colorScheme.primary
                        : notice.tone == WorkspaceNotice::Tone::secondary
                            ? theme->colorScheme.secondary
                            : theme->colorScheme.error;
    o.durationMs = notice.durationMs;
    o.centred = true;
    showMessageBar(context, o);
}

} // namespace quillmere
