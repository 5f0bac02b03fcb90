#include "widgets/kit/style_kit.h"

#include "utils/file_processing.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace quillmere {

QString variantName(Variant variant)
{
    switch (variant) {
    case Variant::filled:
        return QStringLiteral("filled");
    case Variant::outlined:
        return QStringLiteral("outlined");
    case Variant::text:
        return QStringLiteral("text");
    case Variant::errorText:
        return QStringLiteral("errorText");
    case Variant::pill:
        return QStringLiteral("pill");
    case Variant::chip:
        return QStringLiteral("chip");
    case Variant::messageBarAction:
        return QStringLiteral("messageBarAction");
    case Variant::listEntry:
        return QStringLiteral("listEntry");
    case Variant::icon:
        return QStringLiteral("icon");
    case Variant::title:
        return QStringLiteral("title");
    case Variant::titleStrong:
        return QStringLiteral("titleStrong");
    case Variant::heading:
        return QStringLiteral("heading");
    case Variant::body:
        return QStringLiteral("body");
    case Variant::bodyStrong:
        return QStringLiteral("bodyStrong");
    case Variant::muted:
        return QStringLiteral("muted");
    case Variant::hint:
        return QStringLiteral("hint");
    case Variant::accent:
        return QStringLiteral("accent");
    case Variant::messageBarText:
        return QStringLiteral("messageBarText");
    case Variant::messageBarTextStrong:
        return QStringLiteral("messageBarTextStrong");
    case Variant::placeholderChip:
        return QStringLiteral("placeholderChip");
    case Variant::field:
        return QStringLiteral("field");
    case Variant::plain:
        return QStringLiteral("plain");
    case Variant::accentRule:
        return QStringLiteral("accentRule");
    case Variant::settingsCard:
        return QStringLiteral("settingsCard");
    case Variant::infoCard:
        return QStringLiteral("infoCard");
    case Variant::tintedPanel:
        return QStringLiteral("tintedPanel");
    case Variant::settingsDivider:
        return QStringLiteral("settingsDivider");
    case Variant::sectionHeader:
        return QStringLiteral("sectionHeader");
    case Variant::linkTitle:
        return QStringLiteral("linkTitle");
    case Variant::linkSubtitle:
        return QStringLiteral("linkSubtitle");
    case Variant::errorAccent:
        return QStringLiteral("errorAccent");
    case Variant::success:
        return QStringLiteral("success");
    case Variant::contrast:
        return QStringLiteral("contrast");
    case Variant::linkRow:
        return QStringLiteral("linkRow");
    case Variant::linkRowError:
        return QStringLiteral("linkRowError");
    case Variant::sidebarItem:
        return QStringLiteral("sidebarItem");
    case Variant::secret:
        return QStringLiteral("secret");
    case Variant::compactFilled:
        return QStringLiteral("compactFilled");
    case Variant::compactOutlinedError:
        return QStringLiteral("compactOutlinedError");
    case Variant::sidebarAction:
        return QStringLiteral("sidebarAction");
    case Variant::iconError:
        return QStringLiteral("iconError");
    case Variant::headingAccent:
        return QStringLiteral("headingAccent");
    case Variant::topBarTitle:
        return QStringLiteral("topBarTitle");
    case Variant::sidebarTitle:
        return QStringLiteral("sidebarTitle");
    case Variant::formLabel:
        return QStringLiteral("formLabel");
    case Variant::formNote:
        return QStringLiteral("formNote");
    case Variant::smallNote:
        return QStringLiteral("smallNote");
    case Variant::entryName:
        return QStringLiteral("entryName");
    case Variant::formField:
        return QStringLiteral("formField");
    case Variant::topBar:
        return QStringLiteral("topBar");
    case Variant::divider:
        return QStringLiteral("divider");
    case Variant::badge:
        return QStringLiteral("badge");
    }
    return {};
}

void setVariant(QWidget *widget, Variant variant)
{
    widget->setProperty("variant", variantName(variant));
    // Property selectors are matched at polish time only.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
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
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

void setLiteralText(QAbstractButton *button, const QString &text)
{
    button->setText(mnemonicEscaped(text));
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
    if (text.size() <= bound)
        return metrics.elidedText(text, Qt::ElideRight, width);
    return metrics.elidedText(text.first(bound) + QChar(0x2026), Qt::ElideRight, width);
}

namespace {
QString boundedToolTipText(const QString &text)
{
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
