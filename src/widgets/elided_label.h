#pragma once

#include <QLabel>

namespace quillmere {

/// A one-line label that cuts its text with an ellipsis when it does not fit; text() keeps the
/// whole text.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

    /// The text as painted at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillmere
