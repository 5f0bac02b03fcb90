#include "screens/code_context_screen_content.h"

#include "screens/workspace.h"

namespace quillmere {

ContentScreenPtr CodeContextScreenContent::create()
{
    static const ContentScreenPtr instance = std::make_shared<const CodeContextScreenContent>();
    return instance;
}

QWidget *CodeContextScreenContent::build(QWidget *parent) const
{
    auto *w = new ContentPreview(parent);
    w->setObjectName(QStringLiteral("CodeContextScreenContent"));
    // Back from another screen, the keyboard is where the question is written.
    setFirstFocus(w, w->findChild<QWidget *>(QStringLiteral("questionBox")));
    return w;
}

} // namespace quillmere
