#pragma once

#include <QWidget>

#include <memory>

namespace quillmere {

/// A screen that the shell's right pane can show. Immutable; the pane builds a fresh widget
/// from it each time it is shown, and two screens are the same only if they are one object.
class ContentScreen
{
public:
    virtual ~ContentScreen() = default;
    virtual QWidget *build(QWidget *parent) const = 0;
    /// The screen's type, for diagnostics and tests.
    virtual QString typeName() const = 0;
};

using ContentScreenPtr = std::shared_ptr<const ContentScreen>;

/// Names the control of a built screen that takes the keyboard when a navigation shows the
/// screen (the selected row, the current tab); a screen that names none leaves the focus alone.
void setFirstFocus(QWidget *screen, QWidget *control);
/// The control that `screen` named, if it still exists.
QWidget *firstFocus(const QWidget *screen);

} // namespace quillmere
