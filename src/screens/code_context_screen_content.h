#pragma once

#include "state/container.h"
#include "widgets/content_screen.h"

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

/// Raised by the navigation on every call (it notifies on every assignment); the workspace
/// lowers it.
extern const state::StateProvider<bool> shouldCancelOperationsProvider;

} // namespace quillmere
