#pragma once

#include <QWidget>

namespace quillmere {

/// A plain background with a faint glow of the accent colour, behind one child.
class GradientBackground : public QWidget
{
    Q_OBJECT
public:
    explicit GradientBackground(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
};

} // namespace quillmere
