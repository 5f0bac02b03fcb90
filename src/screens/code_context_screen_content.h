#pragma once

#include "state/container.h"
#include "widgets/shell/content_screen.h"

namespace quillmere {

/// The workspace screen: the right pane's first content, to which every other screen returns.
class CodeContextScreenContent final : public ContentScreen
{
public:
    /// The one constant instance.
    static ContentScreenPtr create();

    QWidget *build(QWidget *parent) const override;
    QString typeName() const override { return QStringLiteral("CodeContextScreenContent"); }
};

} // namespace quillmere
