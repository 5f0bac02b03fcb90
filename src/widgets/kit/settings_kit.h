#pragma once

#include "widgets/kit/glyph_label.h"
#include "widgets/kit/style_kit.h"

#include <QFrame>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

class QLabel;
class QScrollArea;

namespace quillmere {

/// A glyph of the icon font as a label in the look of `variant` (accent, errorAccent, muted).
GlyphLabel *glyphLabel(char16_t glyph, int pixelSize, Variant variant, QWidget *parent = nullptr);

/// The scroll view of a settings tab: 25 px of space at the top, then `column`, at most 800 px
/// wide with 24 px on either side and centred in the pane, then 16 px.
QScrollArea *settingsScrollFrame(QWidget *column, QWidget *parent = nullptr);

/// A tab's title: medium title style, bold, in the primary colour.
QLabel *settingsSectionHeader(const QString &title, QWidget *parent = nullptr);

/// A tab's column: its section header, 16 px of space, then what the tab adds to its layout.
QWidget *settingsColumn(const QString &title, QWidget *parent);

/// A rounded card holding rows one under the other (its layout is a QVBoxLayout).
QFrame *settingsCard(QWidget *parent = nullptr);
inline QVBoxLayout *cardLayout(QFrame *card)
{
    return qobject_cast<QVBoxLayout *>(card->layout());
}

/// The 1 px line between the rows of a card, indented 16 px at both ends.
QFrame *settingsDivider(QWidget *parent = nullptr);

/// One row of a settings card: a leading icon, a title, an optional subtitle and a trailing
/// mark; a click anywhere on it (or Space) runs its action. Named by its title.
class LinkRow : public QPushButton
{
    Q_OBJECT
public:
    enum class Tint { normal, error };
    LinkRow(char16_t icon, const QString &title, const QString &subtitle, char16_t trailing,
            Tint tint = Tint::normal, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Only a wrapping subtitle makes the height depend on the width.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    QString m_title;
    QString m_subtitle;
};

} // namespace quillmere
