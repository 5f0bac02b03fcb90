#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quillmere {

/// A page that says nothing is here yet: a glyph in a tinted rounded square, a heading, one line
/// and an optional filled action button, centred over two faint circles in the primary and
/// secondary colours.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    /// `parent` must be inside a scope.
    EmptyState(char16_t glyph, const QString &heading, const QString &line, QWidget *parent);

    /// Adds the action button below the line, with `glyph` before its label.
    QPushButton *setAction(const QString &label, char16_t glyph);

    QLabel *heading() const { return m_heading; }
    QLabel *line() const { return m_line; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /// The action's side padding and type size, smaller where the page is narrow.
    void setActionLook(int padding, int pixels);
    void fitAction();

    QLabel *m_heading;
    QLabel *m_line;
    QPushButton *m_action = nullptr;
    int m_actionPixels = 0;
    QPoint m_actionLook;
};

} // namespace quillmere
