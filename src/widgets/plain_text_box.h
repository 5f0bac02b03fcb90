#pragma once

#include <QTextEdit>

namespace quillmere {

/// An editable multi-line field for plain text whose lines stand 1.5 times their natural height
/// apart. Rich text is never accepted: pastes insert plain text, copies export plain text.
class PlainTextBox : public QTextEdit
{
    Q_OBJECT
public:
    /// The line height, in percent of a line's natural height (ascent, descent and leading).
    static constexpr int kLineHeightPercent = 150;

    explicit PlainTextBox(QWidget *parent = nullptr);

    /// Room kept free at the right edge (for a button over the field).
    void setRightMargin(int px);

    /// The distance from one line's top to the next one's.
    qreal linePitch() const;
    /// The height the field needs to show `lines` lines without scrolling.
    int heightForLines(int lines) const;
    /// The height the field needs to show its whole text without scrolling.
    int contentHeight() const;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    void noteChange(int from, int removed, int added);
    void applyLineHeight();

    int m_dirtyFrom = -1;
    int m_dirtyTo = -1;
};

} // namespace quillmere
