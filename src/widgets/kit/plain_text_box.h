#pragma once

#include <QTextBlockFormat>
#include <QTextEdit>

namespace quillmere {

/// An editable multi-line field for plain text whose lines keep one line height, 1.5 times their
/// natural height unless given another. Rich text is never accepted: pastes insert plain text,
/// copies export plain text. Tab and Shift+Tab move the focus on; Shift+Enter types a line feed.
///
/// text() is the text as typed, pasted or set, with only CR LF and CR turned into LF: unlike
/// the document's own plain text it keeps no-break spaces, line and paragraph separators.
class PlainTextBox : public QTextEdit
{
    Q_OBJECT
public:
    /// The line height, in percent of a line's natural height (ascent, descent and leading).
    static constexpr int kLineHeightPercent = 150;

    /// `lineHeight` is read as QTextBlockFormat reads it for `lineHeightType`: a percentage of
    /// the natural height, or a fixed height in pixels.
    explicit PlainTextBox(
        QWidget *parent = nullptr, qreal lineHeight = kLineHeightPercent,
        QTextBlockFormat::LineHeightTypes lineHeightType = QTextBlockFormat::ProportionalHeight);

    /// The field's text exactly as given (see above).
    const QString &text() const { return m_text; }
    /// Replaces the whole text; text() then returns `text` with its line endings made LF.
    void setText(const QString &text);
    /// Adds `text` at the end, the cursor after it; only the added text is laid out anew.
    void appendText(const QString &text);
    /// CR LF and CR as LF.
    static QString normalizeLineEndings(const QString &text);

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
    void mirrorChange(int from, int removed, int added);
    /// Replaces the whole text, or adds at the end, leaving the cursor at the end.
    void put(const QString &text, bool atEnd);
    void insertExactly(QTextCursor &cursor, const QString &text);
    void applyLineHeight();
    bool hasLineHeight(const QTextBlock &block) const;

    qreal m_lineHeight;
    QTextBlockFormat::LineHeightTypes m_lineHeightType;
    int m_dirtyFrom = -1;
    int m_dirtyTo = -1;
    QString m_text;
    /// Text being inserted by this box: mirrored as given, not as the document keeps it.
    QString m_inserting;
};

/// Makes Shift+Enter in `edit` (a QTextEdit or QPlainTextEdit) start a new line as Enter does:
/// Qt's text controls insert a line separator there, which what the field hands on would keep.
void typeLineFeedOnShiftEnter(QWidget *edit);

/// The whole text of `doc` with its block ends as LF: unlike QTextDocument::toPlainText() it
/// keeps no-break spaces and line separators, so what a field hands on is what was typed.
QString documentText(QTextDocument *doc);

} // namespace quillmere
