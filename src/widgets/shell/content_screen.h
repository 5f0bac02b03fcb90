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

} // namespace quillmere
