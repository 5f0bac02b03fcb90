#pragma once

#include "widgets/kit/plain_text_box.h"

#include <QLineEdit>

namespace quillmere {

/// How a field draws its hint, the text shown while it is empty: in the field's font family at
/// its own size, line height (a multiple of the size; 0 keeps the font's own) and opacity of
/// the on-surface colour. Qt's placeholder text takes the field's font and a fixed colour.
struct HintLook
{
    int pixelSize = 12;
    double lineHeight = 0;
    double opacity = 0.4;
};

/// A line edit with a hint in its own look. The field must be inside a state scope.
class HintedLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit HintedLineEdit(QWidget *parent);

    void setHint(const QString &hint, HintLook look);
    QString hint() const { return m_hint; }
    HintLook hintLook() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_hint;
    HintLook m_look;
};

/// A plain-text box with a hint in its own look, drawn with its line breaks and wrapped to the
/// field. The field must be inside a state scope.
class HintedTextEdit : public PlainTextBox
{
    Q_OBJECT
public:
    using PlainTextBox::PlainTextBox;

    void setHint(const QString &hint, HintLook look);
    QString hint() const { return m_hint; }
    HintLook hintLook() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_hint;
    HintLook m_look;
};

} // namespace quillmere
