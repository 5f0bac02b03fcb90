/*
 * Builds widgets that show text literally and take a named look from the application style sheet.
 * setVariant stores a Variant's name in the "variant" property that style sheet selectors match,
 * and styledLabel and styledButton pair it with plain-text labels and mnemonic-escaped text. The
 * tooltip helpers cut long text and escape what Qt would read as HTML.
 */
#include "widgets/kit/style_kit.h"

#include "utils/file_processing.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMetaEnum>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace quillmere {

QString variantName(Variant variant)
{
    // The key comes from the Q_ENUM_NS metadata, so it is the enumerator's own name:
    // Variant::errorText gives "errorText".
    return QString::fromLatin1(QMetaEnum::fromType<Variant>().valueToKey(int(variant)));
}

void setVariant(QWidget *widget, Variant variant)
{
    widget->setProperty("variant", variantName(variant));
    // Property selectors are matched at polish time only.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
    // Lines, dividers and the top bar get WA_StyledBackground so that the style sheet's background
    // for them is painted.
    if (variant == Variant::accentRule || variant == Variant::settingsDivider
        || variant == Variant::topBar || variant == Variant::divider)
        widget->setAttribute(Qt::WA_StyledBackground);
}

QLabel *styledLabel(const QString &text, Variant variant, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    setVariant(label, variant);
    return label;
}

PlainLabel::PlainLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent)
    : PlainLabel(parent)
{
    setText(text);
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    return new PlainLabel(text, parent);
}

QString mnemonicEscaped(const QString &text)
{
    QString out = text;
    // Example: "Tom & Jerry" becomes "Tom && Jerry", which is shown as "Tom & Jerry" with no
    // underlined key.
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

void setLiteralText(QAbstractButton *button, const QString &text)
{
    button->setText(mnemonicEscaped(text));
    // The accessible name keeps the single ampersand, so screen readers do not get it doubled.
    button->setAccessibleName(text);
}

QPushButton *styledButton(const QString &text, Variant variant, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    setLiteralText(button, text);
    setVariant(button, variant);
    return button;
}

QAction *addLiteralAction(QMenu *menu, const QString &text)
{
    return menu->addAction(mnemonicEscaped(text));
}

QString oneLineName(const QString &name)
{
    return escapedControlCharacters(name);
}

QString elidedLine(const QFontMetrics &metrics, const QString &text, int width)
{
    // A line never shows more characters than it has pixels; a few more cover zero widths.
    const qsizetype bound = qsizetype(std::max(width, 0)) + 64;
    // Example: at width 200 the bound is 264 characters, so a one-megabyte name is cut to 264
    // characters plus an ellipsis before Qt measures it.
    if (text.size() <= bound)
        return metrics.elidedText(text, Qt::ElideRight, width);
    return metrics.elidedText(text.first(bound) + QChar(0x2026), Qt::ElideRight, width);
}

namespace {
QString boundedToolTipText(const QString &text)
{
    // A text of 2001 characters becomes its first 2000 plus an ellipsis; one of 2000 or fewer
    // comes back as it is.
    return text.size() > kToolTipMaxLength ? text.first(kToolTipMaxLength) + QChar(0x2026) : text;
}
} // namespace

QString literalToolTip(const QString &text)
{
    const QString shown = boundedToolTipText(text);
    // What Qt would show as plain text stays as it is; anything it would take for HTML is
    // escaped.
    if (!Qt::mightBeRichText(shown))
        return shown;
    // The escaped text sits in a paragraph with pre-wrap white space, so its line breaks and runs
    // of spaces show as written instead of collapsing.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + shown.toHtmlEscaped()
           + QStringLiteral("</p>");
}

void setLiteralToolTip(QWidget *widget, const QString &text)
{
    const QString tip = literalToolTip(text);
    widget->setToolTip(tip);
    // Screen readers read the tooltip as the description: give them the text, not its markup.
    widget->setAccessibleDescription(tip == text ? QString() : boundedToolTipText(text));
}

} // namespace quillmere
