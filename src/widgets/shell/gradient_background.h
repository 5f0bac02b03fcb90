#pragma once

#include <QWidget>

namespace quillmere {

/// A plain background with a faint glow of the accent colour, behind one child.
class GradientBackground : public QWidget
{
    Q_OBJECT
public:
    explicit GradientBackground(QWidget *child, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillmere
