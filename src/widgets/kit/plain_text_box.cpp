#include "widgets/kit/plain_text_box.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

namespace quillmere {

PlainTextBox::PlainTextBox(QWidget *parent, qreal lineHeight,
                           QTextBlockFormat::LineHeightTypes lineHeightType)
    : QTextEdit(parent)
    , m_lineHeight(lineHeight)
    , m_lineHeightType(lineHeightType)
{
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // A tab character is rarely meant in a question or a prompt; leaving the field is.
    setTabChangesFocus(true);
    typeLineFeedOnShiftEnter(this);
    // New blocks take the format of the block they split from, so typing keeps the line height
    // by itself. A document that is cleared or set anew starts over with plain blocks: every
    // change is noted and, once the document has finished it, blocks without the line height
    // get it. (Changing formats while the document still reports a change is not safe.)
    QTextDocument *doc = document();
    connect(doc, &QTextDocument::contentsChange, this, &PlainTextBox::mirrorChange);
    connect(doc, &QTextDocument::contentsChange, this, &PlainTextBox::noteChange);
    connect(doc, &QTextDocument::contentsChanged, this, &PlainTextBox::applyLineHeight);
    noteChange(0, 0, doc->characterCount());
    applyLineHeight();
}

QString PlainTextBox::normalizeLineEndings(const QString &text)
{
    if (!text.contains(u'\r'))
        return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

void PlainTextBox::setText(const QString &text)
{
    put(text, false);
}

void PlainTextBox::appendText(const QString &text)
{
    put(text, true);
}

void PlainTextBox::put(const QString &text, bool atEnd)
{
    QTextCursor cursor(document());
    if (atEnd)
        cursor.movePosition(QTextCursor::End);
    else
        cursor.select(QTextCursor::Document);
    insertExactly(cursor, text);
    moveCursor(QTextCursor::End);
    document()->clearUndoRedoStacks();
}

void PlainTextBox::insertExactly(QTextCursor &cursor, const QString &text)
{
    const QString normalized = normalizeLineEndings(text);
    m_inserting = normalized;
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    cursor.insertText(normalized);
    cursor.endEditBlock();
    m_inserting.clear();
}

namespace {
/// Turns Shift+Enter into Enter for the text control it watches.
class ShiftEnterFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || mods != Qt::ShiftModifier)
            return false;
        QKeyEvent plain(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ShiftModifier,
                        key->text(), key->isAutoRepeat(), ushort(key->count()));
        QCoreApplication::sendEvent(watched, &plain);
        key->setAccepted(plain.isAccepted());
        return true;
    }
};
} // namespace

void typeLineFeedOnShiftEnter(QWidget *edit)
{
    edit->installEventFilter(new ShiftEnterFilter(edit));
}

namespace {
/// The document's text of [from, from + length) with its block ends as LF.
QString documentSlice(QTextDocument *doc, int from, int length)
{
    QTextCursor c(doc);
    c.setPosition(from);
    c.setPosition(from + length, QTextCursor::KeepAnchor);
    QString s = c.selectedText();
    s.replace(QChar::ParagraphSeparator, u'\n');
    return s;
}

/// Whether the document's `slice` (block ends as LF) shows `held`: a paragraph separator that
/// was typed or pasted became a block end there.
bool shows(QStringView held, QStringView slice)
{
    if (held.size() != slice.size())
        return false;
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (held[i] != slice[i] && !(held[i] == QChar::ParagraphSeparator && slice[i] == u'\n'))
            return false;
    }
    return true;
}
} // namespace

QString documentText(QTextDocument *doc)
{
    return documentSlice(doc, 0, doc->characterCount() - 1);
}

void PlainTextBox::mirrorChange(int from, int removed, int /*added*/)
{
    QTextDocument *doc = document();
    const qsizetype held = m_text.size();
    const qsizetype now = doc->characterCount() - 1;
    // The counts may include the document's closing block end.
    const qsizetype cut = std::min<qsizetype>(removed, held - from);
    const qsizetype put = now - held + cut;
    if (from < 0 || from > held || cut < 0 || put < 0 || from + put > now) {
        m_text = documentSlice(doc, 0, int(now));
        return;
    }
    if (!m_inserting.isEmpty() && put == m_inserting.size()) {
        m_text.replace(from, cut, m_inserting);
        m_inserting.clear(); // the line heights that follow change formats only
        return;
    }
    const QString slice = documentSlice(doc, from, int(put));
    // A change of formats only reports its range as removed and added again.
    if (cut == put && shows(QStringView(m_text).mid(from, cut), slice))
        return;
    m_text.replace(from, cut, slice);
}

void PlainTextBox::setRightMargin(int px)
{
    setViewportMargins(0, 0, px, 0);
}

bool PlainTextBox::hasLineHeight(const QTextBlock &block) const
{
    const QTextBlockFormat f = block.blockFormat();
    return f.lineHeightType() == m_lineHeightType && qFuzzyCompare(f.lineHeight(), m_lineHeight);
}

qreal PlainTextBox::linePitch() const
{
    if (m_lineHeightType == QTextBlockFormat::FixedHeight)
        return m_lineHeight;
    // The document layout rounds a line's natural height up before it scales it.
    return std::ceil(QFontMetricsF(document()->defaultFont()).lineSpacing()) * m_lineHeight / 100.0;
}

int PlainTextBox::heightForLines(int lines) const
{
    const QMargins m = viewportMargins();
    return int(std::ceil(lines * linePitch() + 2 * document()->documentMargin())) + 2 * frameWidth()
           + m.top() + m.bottom();
}

int PlainTextBox::contentHeight() const
{
    const QMargins m = viewportMargins();
    return int(std::ceil(document()->size().height())) + 2 * frameWidth() + m.top() + m.bottom();
}

void PlainTextBox::noteChange(int from, int, int added)
{
    const int to = from + added;
    m_dirtyFrom = m_dirtyFrom < 0 ? from : std::min(m_dirtyFrom, from);
    m_dirtyTo = std::max(m_dirtyTo, to);
}

void PlainTextBox::applyLineHeight()
{
    if (m_dirtyFrom < 0)
        return;
    QTextDocument *doc = document();
    QTextBlock block = doc->findBlock(m_dirtyFrom);
    const QTextBlock last = doc->findBlock(std::min(m_dirtyTo, doc->characterCount() - 1));
    m_dirtyFrom = m_dirtyTo = -1;
    if (!block.isValid())
        block = doc->firstBlock();
    // The first and the last block that lack the line height, if any.
    QTextBlock first, end;
    for (; block.isValid(); block = block.next()) {
        if (!hasLineHeight(block)) {
            if (!first.isValid())
                first = block;
            end = block;
        }
        if (block == last)
            break;
    }
    if (!first.isValid())
        return;
    QTextBlockFormat format;
    format.setLineHeight(m_lineHeight, m_lineHeightType);
    QTextCursor cursor(doc);
    // Part of the edit that made the blocks: one undo step undoes both.
    cursor.joinPreviousEditBlock();
    cursor.setPosition(first.position());
    cursor.setPosition(end.position(), QTextCursor::KeepAnchor);
    cursor.mergeBlockFormat(format);
    cursor.endEditBlock();
}

bool PlainTextBox::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void PlainTextBox::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText())
        return;
    // Inserted as text, the pasted lines take the format of the line they land in.
    QTextCursor cursor = textCursor();
    insertExactly(cursor, source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData *PlainTextBox::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    const QTextCursor cursor = textCursor();
    data->setText(
        m_text.mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()));
    return data;
}

} // namespace quillmere
