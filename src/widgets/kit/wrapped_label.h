#pragma once

#include "widgets/kit/style_kit.h"

#include <QFont>
#include <QStringList>

namespace quillmere {

/// A plain-text label that always shows all of its text: where the line is too short it takes
/// smaller type (when given a smallest size), then wraps at word boundaries, and inside a word
/// only when the word alone is wider than the line. It never cuts a text a window can hold (a
/// text of thousands of characters ends in an ellipsis).
class WrappedLabel : public PlainLabel
{
public:
    explicit WrappedLabel(const QString &text, QWidget *parent = nullptr);

    /// Lines may also break after each of `characters`, as an address breaks after "/" and ".".
    void setBreaksAfter(const QString &characters);
    /// Before it wraps, the text shrinks down to `pixelSize` to stay on one line.
    void setSmallestPixelSize(int pixelSize);

    /// The font and the lines as painted at the current width.
    QFont shownFont() const;
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Fit
    {
        QFont font;
        QStringList lines;
        int height = 0;
    };
    /// The text laid out in `width` pixels (without the margins).
    const Fit &fit(int width) const;
    QFont fontOfPixelSize(int pixelSize) const;
    int basePixelSize() const;
    QString shownSource() const;
    QString breakable() const;

    QString m_breaksAfter;
    int m_smallest = 0;
    mutable Fit m_fit;
    mutable int m_fitWidth = -1;
    mutable QString m_fitText;
    mutable QFont m_fitBase;
};

} // namespace quillmere
