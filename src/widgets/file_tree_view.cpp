#include "widgets/file_tree_view.h"

namespace quillmere {

FileTreeView::FileTreeView(state::Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("FileTreeView"));
}

} // namespace quillmere
