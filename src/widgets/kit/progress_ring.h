#pragma once

#include <QTimer>
#include <QWidget>

namespace quillmere {

/// A thin ring spinning in the theme's primary colour while shown.
class ProgressRing : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressRing(QWidget *parent = nullptr, int size = 32);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace quillmere
