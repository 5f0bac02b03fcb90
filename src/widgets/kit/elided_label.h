#pragma once

#include "widgets/kit/style_kit.h"

namespace quillmere {

/// A one-line plain-text label that cuts its text with an ellipsis when it does not fit; text()
/// keeps the whole text.
class ElidedLabel : public PlainLabel
{
public:
    using PlainLabel::PlainLabel;

    /// The text as painted at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillmere
