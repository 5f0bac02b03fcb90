#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QPlainTextEdit;
class QTextEdit;
class QWidget;

namespace quillmere {

/// The placeholder tokens drawn highlighted in prompt templates, matched literally and
/// case-sensitively: "{question}", "{analysis}", "{content}", "{file_contents}".
const QStringList &highlightedPlaceholders();

/// One piece of a prompt text: a placeholder token (highlighted) or the plain text around it.
struct PlaceholderRun
{
    QString text;
    bool highlighted = false;
    bool operator==(const PlaceholderRun &) const = default;
};

/// The text split into plain and highlighted runs, in order, left to right with no overlap.
/// Concatenated they give the text back; an empty text gives no run.
QList<PlaceholderRun> placeholderRuns(const QString &text);

/// Makes a prompt field draw its placeholder tokens in the theme's secondary colour, semi-bold,
/// on a faint secondary background with a little letter spacing. Only the drawing changes: the
/// text, selection and caret are the field's own, and an input method's composing text is not
/// marked. The field must be inside a state scope; the colours follow the theme.
class StyledTextEditingController : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    /// Attaches to `field` (and is owned by it); a non-null `initialText` replaces its text.
    explicit StyledTextEditingController(QPlainTextEdit *field, const QString &initialText = {});
    explicit StyledTextEditingController(QTextEdit *field, const QString &initialText = {});

    /// The format of a highlighted token; family, size and line height stay the field's.
    QTextCharFormat highlightFormat() const { return m_format; }

protected:
    void highlightBlock(const QString &text) override;

private:
    void attach(QWidget *field);

    QTextCharFormat m_format;
};

} // namespace quillmere
