#pragma once

#include <QTreeView>

namespace quillmere {

/// A tree whose rows carry check boxes (Qt::CheckStateRole on user-checkable items). Space on
/// the current row, and a row's "Toggle" action through the accessibility layer, tick and untick
/// it exactly like a click on its check box. Rows expose their check state to that layer.
class CheckableTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit CheckableTreeView(QWidget *parent = nullptr);

    /// Flips the tick of `index` through the model, as a click on its check box does.
    void toggleCheck(const QModelIndex &index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace quillmere
