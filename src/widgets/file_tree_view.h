/*
 * Declares a widget that holds a reference to a state container, which must outlive it.
 */
#pragma once

#include "state/container.h"

#include <QWidget>

namespace quillmere {

class FileTreeView : public QWidget
{
    Q_OBJECT
public:
    explicit FileTreeView(state::Container &container, QWidget *parent = nullptr);

private:
    state::Container &m_container;
};

} // namespace quillmere
