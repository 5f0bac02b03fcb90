/*
 * Highlights the placeholder tokens of prompt templates in a text field. The fixed token list is
 * turned once into a single alternation pattern, and placeholderRuns uses it to split a text into
 * plain and token runs. The highlighter applies its character format to the token runs of each
 * block. The bindTheme callback rebuilds that format from the theme's secondary colour and then
 * re-highlights the whole document.
 */
#include "widgets/kit/styled_text_field_controller.h"

#include "widgets/scope/current_theme.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>

namespace quillmere {

const QStringList &highlightedPlaceholders()
{
    static const QStringList tokens{QStringLiteral("{question}"), QStringLiteral("{analysis}"),
                                    QStringLiteral("{content}"), QStringLiteral("{file_contents}")};
    return tokens;
}

namespace {
const QRegularExpression &placeholderPattern()
{
    static const QRegularExpression pattern = [] {
        QStringList escaped;
        // Each token is escaped because its braces are regular-expression syntax.
        for (const QString &token : highlightedPlaceholders())
            escaped << QRegularExpression::escape(token);
        return QRegularExpression(QStringLiteral("(") + escaped.join(QLatin1Char('|'))
                                  + QStringLiteral(")"));
    }();
    return pattern;
}
} // namespace

QList<PlaceholderRun> placeholderRuns(const QString &text)
{
    QList<PlaceholderRun> runs;
    qsizetype end = 0;
    auto matches = placeholderPattern().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        // Example: "a{content}b" gives "a", "{content}" (highlighted) and "b". Two tokens side by
        // side give two highlighted runs with no empty run between them, because a plain run is
        // added only when text lies before the match.
        if (match.capturedStart() > end)
            runs.append({text.mid(end, match.capturedStart() - end), false});
        runs.append({match.captured(), true});
        end = match.capturedEnd();
    }
    if (end < text.size())
        runs.append({text.mid(end), false});
    return runs;
}

StyledTextEditingController::StyledTextEditingController(QPlainTextEdit *field,
                                                         const QString &initialText)
    : QSyntaxHighlighter(field->document())
{
    attach(field);
    // The default argument is a null string, so the field keeps its own text; an empty but
    // non-null string clears it.
    if (!initialText.isNull())
        field->setPlainText(initialText);
}

StyledTextEditingController::StyledTextEditingController(QTextEdit *field,
                                                         const QString &initialText)
    : QSyntaxHighlighter(field->document())
{
    attach(field);
    if (!initialText.isNull())
        field->setPlainText(initialText);
}

void StyledTextEditingController::attach(QWidget *field)
{
    // The highlighter starts as a child of the document; reparenting it to the field makes the
    // field its owner.
    setParent(field);
    bindTheme(field, [this](const AppTheme &theme) {
        const QColor secondary = theme.colorScheme.secondary;
        m_format = QTextCharFormat();
        m_format.setForeground(secondary);
        m_format.setBackground(withOpacity(secondary, theme.opacity.selected));
        m_format.setFontWeight(QFont::DemiBold);
        m_format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        m_format.setFontLetterSpacing(0.5);
        rehighlight();
    });
}

void StyledTextEditingController::highlightBlock(const QString &text)
{
    // Tokens hold no line break, so a block's runs are the same as the whole text's.
    qsizetype at = 0;
    for (const PlaceholderRun &run : placeholderRuns(text)) {
        if (run.highlighted)
            setFormat(int(at), int(run.text.size()), m_format);
        at += run.text.size();
    }
}

} // namespace quillmere
