#include "widgets/markdown/markdown_view.h"

#include "app_theme.h"
#include "widgets/kit/accessible_leaf.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/message_bar.h"
#include "widgets/markdown/code_document_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {
constexpr int kMargin = 8;
constexpr int kHeaderHeight = 32;
/// How far a table's closing line lies above the next part's opening line when parts touch.
constexpr int kTableSeam = 4;
constexpr int kPadLeft = 16, kPadTop = 40, kPadRight = 16, kPadBottom = 16;
constexpr int kBodyTextSize = 14;
constexpr int kCodeTextSize = 16;
/// An answer's first characters (of rich text and code) are laid out when they arrive; blocks
/// after them only once they come near the visible part, so an answer built to be expensive
/// costs what is shown. A table's rich text is several times its Markdown and costly to lay out:
/// 128 K keeps a long table's first part to a few hundred milliseconds.
constexpr qsizetype kEagerChars = 128 * 1024;
/// A block this big is measured by estimate until it is shown, so that it is laid out once, at
/// the width it is shown at, and not first at the width a scroll bar then takes away.
constexpr qsizetype kBigBlockChars = 64 * 1024;
/// Near a painted rect: a screen above and below it, and a little more.
constexpr int kNearMargin = 200;
/// A code block's "Copy" button is dropped again this many screens away from what is shown.
constexpr int kCopyButtonScreens = 3;

QRect nearRect(const QRect &rect)
{
    return rect.adjusted(0, -rect.height() - kNearMargin, 0, rect.height() + kNearMargin);
}

qsizetype sizeOf(const MarkdownBlock &block)
{
    return block.code.size() + block.html.size();
}

QFont monospaceFont(int pixelSize)
{
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(pixelSize);
    return f;
}

QFont languageFont()
{
    QFont f = monospaceFont(12);
    f.setWeight(QFont::Medium);
    return f;
}

QColor labelGrey(bool dark)
{
    return QColor::fromRgba(dark ? 0xFFE0E0E0 : 0xFF616161);
}

bool isCode(const MarkdownBlock &block)
{
    return block.kind == MarkdownBlock::Kind::code;
}

QString plainTextOf(const QTextDocument &document)
{
    return document.toPlainText();
}
} // namespace

// ---- accessibility -------------------------------------------------------------------------

/// One block as the accessibility layer reads it: its text, and where it stands.
class MarkdownBlockAccessible final : public AccessibleLeaf<MarkdownView>,
                                      public QAccessibleTextInterface
{
public:
    MarkdownBlockAccessible(MarkdownView *view, int index)
        : AccessibleLeaf(view)
        , m_index(index)
    {}

    bool isValid() const override { return m_view && m_index < m_view->count(); }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        switch (t) {
        case QAccessible::Name:
            return isCode(m_view->blockAt(m_index))
                       ? QStringLiteral("Code block")
                             + (m_view->headerLanguageAt(m_index).isEmpty()
                                    ? QString()
                                    : QStringLiteral(", ") + m_view->headerLanguageAt(m_index))
                       : content();
        case QAccessible::Value:
            return content();
        default:
            return QString();
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        return onScreen(m_view, m_view->blockRect(m_index));
    }
    QAccessible::Role role() const override
    {
        return isValid() && isCode(m_view->blockAt(m_index)) ? QAccessible::EditableText
                                                             : QAccessible::StaticText;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        s.selectableText = true;
        s.multiLine = true;
        if (!isValid() || !m_view->isVisible())
            s.invisible = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return nullptr;
    }

    // Text: the block's own text; selection and caret belong to the view.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return content().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(content().size()); }
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint &) const override { return 0; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = *end = 0;
        return QString();
    }

private:
    QString content() const
    {
        if (!isValid())
            return QString();
        const MarkdownBlock &block = m_view->blockAt(m_index);
        return isCode(block) ? block.code : plainTextOf(*m_view->documentAt(m_index));
    }

    int m_index;
};

/// The view: its blocks in order, then the "Copy" buttons made so far, in block order (they come
/// and go as the view scrolls, so they are looked up anew on each call and none is kept).
class MarkdownViewAccessible final : public QAccessibleWidget
{
public:
    explicit MarkdownViewAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Document)
    {}
    ~MarkdownViewAccessible() override
    {
        for (QAccessible::Id id : m_blocks)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        return view()->count() + static_cast<int>(view()->copyButtons().size());
    }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index < view()->count())
            return block(index);
        const QList<QPushButton *> buttons = view()->copyButtons();
        index -= view()->count();
        return index < buttons.size() ? QAccessible::queryAccessibleInterface(buttons[index])
                                      : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        for (int i = 0; i < static_cast<int>(m_blocks.size()) && i < view()->count(); ++i) {
            if (QAccessible::accessibleInterface(m_blocks[static_cast<size_t>(i)]) == child)
                return i;
        }
        const qsizetype button =
            view()->copyButtons().indexOf(qobject_cast<QPushButton *>(child->object()));
        return button < 0 ? -1 : view()->count() + static_cast<int>(button);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->selectedText();
        return QAccessibleWidget::text(t);
    }

private:
    MarkdownView *view() const { return static_cast<MarkdownView *>(widget()); }
    QAccessibleInterface *block(int index) const
    {
        while (static_cast<int>(m_blocks.size()) <= index) {
            auto *made = new MarkdownBlockAccessible(view(), static_cast<int>(m_blocks.size()));
            m_blocks.push_back(QAccessible::registerAccessibleInterface(made));
        }
        return QAccessible::accessibleInterface(m_blocks[static_cast<size_t>(index)]);
    }

    mutable std::vector<QAccessible::Id> m_blocks;
};

namespace {
QAccessibleInterface *markdownViewAccessible(const QString &key, QObject *object)
{
    if (key == QLatin1String("quillmere::MarkdownView") && object && object->isWidgetType())
        return new MarkdownViewAccessible(static_cast<QWidget *>(object));
    return nullptr;
}
} // namespace

// ---- the view ------------------------------------------------------------------------------

MarkdownView::MarkdownView(int spacing, QWidget *parent)
    : QWidget(parent)
    , m_spacing(spacing)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(markdownViewAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("markdownView"));
    // Not Fixed: a fixed policy caps the height at the size hint, which is not measured.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    // A taller view needs only its new part painted; a width change repaints all by itself.
    setAttribute(Qt::WA_StaticContents);
    QFont body = font();
    body.setPixelSize(kBodyTextSize);
    setFont(body);
}

MarkdownView::~MarkdownView() = default;

void MarkdownView::setLook(const Look &look)
{
    m_look = look;
    m_palette = highlightPalette(look.dark, look.primary);
    styleCopyButtons();
    update();
}

void MarkdownView::styleCopyButtons()
{
    const QColor grey = labelGrey(m_look.dark);
    setStyleSheet(QStringLiteral("QPushButton#copyCode { background: transparent; border: none; "
                                 "color: %1; font-size: 12px; padding: 2px 4px; }")
                      .arg(cssColor(grey)));
}

int MarkdownView::fill(const Item &item, const QString &previous) const
{
    item.heights = kNoHeights;
    auto &document = *item.document;
    if (!isCode(item.block)) {
        document.setHtml(item.block.html);
        return 0;
    }
    const QString &code = item.block.code;
    if (!item.highlighter) {
        item.highlighter = std::make_unique<CodeHighlighter>(
            item.block.language.isEmpty() ? QStringLiteral("dart") : item.block.language);
    }
    // Only what changed is written again: the text before the first changed character or run
    // keeps its formats and its layout.
    int from = item.highlighter->update(code);
    if (!item.highlighter->hasGrammar()) {
        const qsizetype common = std::min(previous.size(), code.size());
        from = static_cast<int>(
            std::mismatch(previous.cbegin(), previous.cbegin() + common, code.cbegin()).first
            - previous.cbegin());
    }
    from = std::min(from, static_cast<int>(previous.size()));
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(from);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const QTextCharFormat plain;
    // Line feeds become blocks of their own, always with the plain format, so a block's
    // format does not depend on how the text was cut into updates.
    const auto insert = [&](int start, int end, const QTextCharFormat &format) {
        while (start < end) {
            const qsizetype feed = QStringView(code).mid(start, end - start).indexOf(u'\n');
            const int stop = feed < 0 ? end : start + static_cast<int>(feed);
            if (stop > start)
                cursor.insertText(code.mid(start, stop - start), format);
            if (stop == end)
                return;
            cursor.insertBlock(QTextBlockFormat(), plain);
            start = stop + 1;
        }
    };
    int at = from;
    for (const HighlightSpan &span : item.highlighter->spans()) {
        const int end = span.start + span.length;
        if (end <= at)
            continue;
        const int start = std::max(at, span.start);
        insert(at, start, plain);
        insert(start, end, m_palette.format(span.classKey));
        at = end;
    }
    insert(at, static_cast<int>(code.size()), plain);
    cursor.endEditBlock();
    return from;
}

void MarkdownView::append(const MarkdownBlock &block, int inset)
{
    Item item;
    item.block = block;
    item.inset = inset;
    item.eager = m_eagerChars < kEagerChars;
    if (item.eager)
        m_eagerChars += sizeOf(block);
    item.index = count();
    m_items.push_back(std::move(item));
    if (m_items.back().eager)
        document(m_items.back());
    changedFrom(count() - 1);
}

QPushButton *MarkdownView::copyButtonAt(int index) const
{
    if (!isCode(item(index).block))
        return nullptr;
    if (const auto found = m_copies.find(index); found != m_copies.end())
        return found->second;
    return const_cast<MarkdownView *>(this)->makeCopyButton(index);
}

QList<QPushButton *> MarkdownView::copyButtons() const
{
    QList<QPushButton *> out;
    out.reserve(static_cast<qsizetype>(m_copies.size()));
    for (const auto &[index, button] : m_copies)
        out.append(button);
    return out;
}

QPushButton *MarkdownView::makeCopyButton(int index)
{
    auto *button = new QPushButton(
        glyphIcon(icons::contentCopy, QColor::fromRgba(m_look.dark ? 0xFFBDBDBD : 0xFF616161), 14),
        QStringLiteral("Copy"), this);
    button->setObjectName(QStringLiteral("copyCode"));
    button->setAccessibleName(QStringLiteral("Copy"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(14, 14));
    // A block keeps its index as long as its button lives: dropping the block drops both.
    connect(button, &QPushButton::clicked, this, [this, index] {
        QGuiApplication::clipboard()->setText(item(index).block.code);
        MessageBarOptions options;
        options.text = QStringLiteral("Code copied to clipboard");
        options.durationMs = 2000;
        options.width = 240;
        showMessageBar(this, options);
    });
    const auto made = m_copies.emplace(index, button).first;
    // Tab takes the view, then the buttons in block order, whichever of them exist.
    QWidget *before =
        made == m_copies.begin() ? static_cast<QWidget *>(this) : std::prev(made)->second;
    QWidget::setTabOrder(before, button);
    if (m_width > 0 && index < m_dirtyFrom)
        placeCopyButtons(index, index + 1);
    else if (m_width > 0)
        measure(m_width); // places it with the blocks not yet placed
    button->show();
    return button;
}

void MarkdownView::placeCopyButtons(int index, int end) const
{
    // The buttons are alike: one size for all, and a button already in place is left.
    QSize size;
    for (auto at = m_copies.lower_bound(index); at != m_copies.end() && at->first < end; ++at) {
        const auto &[i, button] = *at;
        if (!size.isValid())
            size = button->sizeHint();
        const Item &it = item(i);
        const QRect header(it.inset, it.y + kMargin, m_width - it.inset, kHeaderHeight);
        const QRect place(header.right() - 12 - size.width() + 1,
                          header.top() + (kHeaderHeight - size.height()) / 2, size.width(),
                          size.height());
        if (button->geometry() != place)
            button->setGeometry(place);
    }
}

void MarkdownView::updateCopyButtons(const QRect &painted)
{
    // Dropped a few screens away from what is shown, so that scrolling back and forth does not
    // make them again and again; the one the keyboard is on stays.
    const QRect shown = visibleRegion().boundingRect() | painted;
    const int reach = kCopyButtonScreens * shown.height() + kNearMargin;
    QWidget *focused = window()->focusWidget();
    for (auto at = m_copies.begin(); at != m_copies.end();) {
        const Item &it = item(at->first);
        if (at->second == focused
            || (it.y + it.height >= shown.top() - reach && it.y <= shown.bottom() + reach)) {
            ++at;
            continue;
        }
        // Hidden now and deleted after this paint.
        at->second->hide();
        at->second->deleteLater();
        at = m_copies.erase(at);
    }
    const QRect near = nearRect(painted);
    for (int i = firstEndingBelow(near.top()); i < count() && item(i).y <= near.bottom(); ++i) {
        if (isCode(item(i).block) && !m_copies.contains(i))
            makeCopyButton(i);
    }
}

int MarkdownView::nextCodeBlock(int index, bool forward) const
{
    for (int i = forward ? index + 1 : index - 1; i >= 0 && i < count(); i += forward ? 1 : -1) {
        if (isCode(item(i).block))
            return i;
    }
    return -1;
}

int MarkdownView::laidOutCount() const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                          [](const Item &it) { return it.document != nullptr; }));
}

QTextDocument *MarkdownView::document(const Item &it) const
{
    if (!it.document) {
        it.document = std::make_unique<QTextDocument>();
        it.document->setUndoRedoEnabled(false);
        it.document->setDocumentMargin(0);
        // A long code block is laid out only where it is shown.
        if (isCode(it.block))
            it.document->setDocumentLayout(new CodeDocumentLayout(it.document.get()));
        it.document->setDefaultFont(isCode(it.block) ? monospaceFont(kCodeTextSize) : font());
        fill(it);
        // Its height at the other width was an estimate too.
        const int index = it.index;
        m_other.dirtyFrom = qMin(m_other.dirtyFrom, index);
        m_heights.clear();
        if (it.height >= 0) {
            // It was placed at its estimated height: measure and place it again.
            it.height = -1;
            dirtyFrom(index);
            const_cast<MarkdownView *>(this)->updateGeometry();
        }
    }
    return it.document.get();
}

int MarkdownView::estimatedHeight(const Item &it, int width) const
{
    const int textWidth = documentWidth(it, width);
    if (isCode(it.block)) {
        const QFontMetrics metrics(monospaceFont(kCodeTextSize));
        const int perLine = qMax(1, textWidth / qMax(1, metrics.averageCharWidth()));
        qsizetype lines = 0;
        for (const QStringView line : QStringView(it.block.code).split(u'\n'))
            lines += 1 + line.size() / perLine;
        return kMargin + kPadTop + int(qMin<qsizetype>(lines * metrics.lineSpacing(), 1 << 24))
               + kPadBottom + kMargin;
    }
    // The text between the tags, wrapped at the average character width; a table row is a line.
    qsizetype chars = 0;
    bool inTag = false;
    for (QChar c : it.block.html) {
        if (c == QLatin1Char('<'))
            inTag = true;
        else if (c == QLatin1Char('>'))
            inTag = false;
        else if (!inTag)
            ++chars;
    }
    const QFontMetrics metrics(font());
    const int perLine = qMax(1, textWidth / qMax(1, metrics.averageCharWidth()));
    const qsizetype rows = it.block.html.count(QLatin1String("<tr>"));
    const qsizetype lines = rows > 0 ? rows : 1 + chars / perLine;
    return int(
        qMin<qsizetype>(lines * (metrics.lineSpacing() + (rows > 0 ? 14 : 0)) + 12, 1 << 24));
}

int MarkdownView::firstEndingBelow(int y) const
{
    // The blocks are placed top to bottom: a long answer has too many to look at each.
    const auto it = std::partition_point(
        m_items.begin(), m_items.end(), [y](const Item &item) { return item.y + item.height < y; });
    return static_cast<int>(it - m_items.begin());
}

bool MarkdownView::realizeNear(const QRect &rect) const
{
    // What is shown, and a screen above and below it.
    const QRect near = nearRect(rect);
    bool changed = false;
    for (int i = firstEndingBelow(near.top()); i < count(); ++i) {
        const Item &it = item(i);
        if (it.y > near.bottom())
            break;
        if (it.document && it.shown)
            continue;
        const bool estimated = !it.document || sizeOf(it.block) > kBigBlockChars;
        it.shown = true;
        document(it);
        if (estimated) {
            it.height = -1;
            dirtyFrom(i);
            changed = true;
        }
    }
    return changed;
}

bool MarkdownView::canReplace(int index, const MarkdownBlock &block, int inset) const
{
    const Item &it = item(index);
    return it.block.kind == block.kind && it.inset == inset && it.block.language == block.language;
}

void MarkdownView::replace(int index, const MarkdownBlock &block)
{
    Item &it = m_items[static_cast<size_t>(index)];
    const QString previous = it.block.code;
    if (it.eager)
        m_eagerChars += sizeOf(block) - sizeOf(it.block);
    it.block = block;
    // A grown code block is painted again from its first changed line only; the lines above
    // it keep their place.
    int top = -1;
    const bool placed = it.height >= 0 && index < m_dirtyFrom && m_width > 0;
    if (it.document) {
        const int from = fill(it, previous);
        if (placed && isCode(it.block) && from > 0) {
            layOutAt(it, m_width);
            const QTextBlock changed = it.document->findBlock(from);
            top =
                it.y + kMargin + kPadTop
                + int(std::floor(it.document->documentLayout()->blockBoundingRect(changed).top()));
        }
    }
    it.estimates = kNoHeights;
    it.height = -1;
    clampSelection();
    changedFrom(index, top);
}

void MarkdownView::truncate(int index)
{
    if (index >= count())
        return;
    changedFrom(index);
    while (count() > index) {
        if (m_items.back().eager)
            m_eagerChars -= sizeOf(m_items.back().block);
        m_items.pop_back();
    }
    for (auto at = m_copies.lower_bound(index); at != m_copies.end(); at = m_copies.erase(at))
        delete at->second;
    dirtyFrom(count());
    if (m_anchor.item >= index || m_caret.item >= index)
        m_anchor = m_caret = Caret{};
}

QRect MarkdownView::blockRect(int index) const
{
    measure(m_width > 0 ? m_width : width());
    const Item &it = item(index);
    return QRect(it.inset, it.y, qMax(1, m_width - it.inset), it.height);
}

std::optional<QList<HighlightSpan>> MarkdownView::spansAt(int index) const
{
    const Item &it = item(index);
    document(it);
    if (!it.highlighter || !it.highlighter->hasGrammar())
        return std::nullopt;
    return it.highlighter->spans();
}

QString MarkdownView::headerLanguageAt(int index) const
{
    return item(index).block.language;
}

int MarkdownView::documentWidth(const Item &item, int width)
{
    const int inner = qMax(1, width - item.inset);
    return isCode(item.block) ? qMax(1, inner - kPadLeft - kPadRight) : inner;
}

void MarkdownView::layOutAt(const Item &item, int width) const
{
    const int textWidth = documentWidth(item, width);
    if (item.document->textWidth() != textWidth)
        item.document->setTextWidth(textWidth);
}

int MarkdownView::measureItem(const Item &item, int width) const
{
    // A layout that shows or hides its scroll bar asks for two widths in turn; each block keeps
    // its height at both, so going back to one of them lays nothing out again.
    if (!item.document || (!item.shown && sizeOf(item.block) > kBigBlockChars)) {
        // An estimate reads the whole block: the blocks not shown are many in a long answer.
        for (const auto &[w, h] : item.estimates) {
            if (w == width)
                return h;
        }
        const int height = estimatedHeight(item, width);
        item.estimates[1] = item.estimates[0];
        item.estimates[0] = {width, height};
        return height;
    }
    for (const auto &[w, h] : item.heights) {
        if (w == width)
            return h;
    }
    layOutAt(item, width);
    const int text = qCeil(item.document->size().height());
    const int height = isCode(item.block) ? kMargin + kPadTop + text + kPadBottom + kMargin : text;
    item.heights[1] = item.heights[0];
    item.heights[0] = {width, height};
    return height;
}

void MarkdownView::measure(int width) const
{
    if (width <= 0)
        return;
    if (width != m_width) {
        m_width = width;
        for (const Item &it : m_items)
            it.height = -1;
        m_dirtyFrom = 0;
    }
    int y = m_dirtyFrom > 0 ? item(m_dirtyFrom - 1).y + item(m_dirtyFrom - 1).height : 0;
    for (int i = m_dirtyFrom; i < count(); ++i) {
        const Item &it = item(i);
        if (it.height < 0)
            it.height = measureItem(it, width);
        y += gapBefore(i);
        it.y = y;
        y += it.height;
    }
    placeCopyButtons(m_dirtyFrom);
    m_dirtyFrom = count();
}

void MarkdownView::dirtyFrom(int index) const
{
    m_dirtyFrom = qMin(m_dirtyFrom, index);
    m_other.dirtyFrom = qMin(m_other.dirtyFrom, index);
}

int MarkdownView::gapBefore(int index) const
{
    if (index == 0)
        return 0;
    const MarkdownBlock &block = item(index).block;
    if (!block.joint)
        return m_spacing;
    // A block that goes on from a cut one follows it with no gap; a table's part starts on the
    // line that closes the part before, so the two lines are drawn as one.
    return block.html.startsWith(QLatin1String("<table")) ? -kTableSeam : 0;
}

int MarkdownView::otherHeight(int width) const
{
    if (m_other.width != width) {
        m_other.width = width;
        m_other.dirtyFrom = 0;
    }
    m_other.bottoms.resize(m_items.size());
    int y = m_other.dirtyFrom > 0 ? m_other.bottoms[m_other.dirtyFrom - 1] : 0;
    for (int i = m_other.dirtyFrom; i < count(); ++i) {
        const Item &it = item(i);
        y += gapBefore(i);
        y += measureItem(it, width);
        m_other.bottoms[i] = y;
    }
    m_other.dirtyFrom = count();
    return y;
}

void MarkdownView::changedFrom(int index, int top)
{
    // Repaint from where the change starts: what is above it stays as painted. The blocks before
    // the first one not placed since an earlier change keep their place, so a block added after
    // a changed one starts below them (not at the top).
    if (top < 0) {
        const int first = std::min(index, m_dirtyFrom);
        top = 0;
        if (first < count() && first < m_dirtyFrom && item(first).height >= 0)
            top = item(first).y;
        else if (first > 0 && first - 1 < count())
            top = item(first - 1).y + item(first - 1).height;
    }
    dirtyFrom(index);
    m_heights.clear();
    updateGeometry();
    update(QRect(0, top, width(), qMax(0, height() - top)));
}

int MarkdownView::heightForWidth(int width) const
{
    if (m_items.empty() || width <= 0)
        return 0;
    if (const auto it = m_heights.constFind(width); it != m_heights.cend())
        return *it;
    int total = 0;
    if (m_width > 0 && width != m_width) {
        total = otherHeight(width);
    } else {
        measure(width);
        total = m_items.back().y + m_items.back().height;
    }
    m_heights.insert(width, total);
    return total;
}

QSize MarkdownView::sizeHint() const
{
    // Layouts ask for the height at the width they give (heightForWidth); measuring every block
    // at a guessed width here would lay the whole answer out once more for nothing.
    if (m_width <= 0 || m_items.empty())
        return QSize(400, 0);
    return QSize(m_width, heightForWidth(m_width));
}

QSize MarkdownView::minimumSizeHint() const
{
    return QSize(0, 0);
}

void MarkdownView::resizeEvent(QResizeEvent *)
{
    if (width() != m_width) {
        measure(width());
        update();
    }
}

QPointF MarkdownView::documentOrigin(const Item &it) const
{
    if (isCode(it.block))
        return QPointF(it.inset + kPadLeft, it.y + kMargin + kPadTop);
    return QPointF(it.inset, it.y);
}

void MarkdownView::paintCode(QPainter &p, const Item &it, const QRect &itemRect,
                             const QPushButton *copy) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(itemRect).adjusted(0, kMargin, 0, -kMargin);
    const bool dark = m_look.dark;

    // A soft shadow, 2 down, blurred over about 8 pixels.
    const double shadowOpacity = dark ? 0.30 : 0.05;
    p.setPen(Qt::NoPen);
    for (int i = 4; i >= 1; --i) {
        QColor c(0, 0, 0);
        c.setAlphaF(shadowOpacity / 4.0);
        p.setBrush(c);
        p.drawRoundedRect(box.translated(0, 2).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i),
                          12 + i / 2.0, 12 + i / 2.0);
    }
    p.setBrush(m_palette.rootBackground);
    p.drawRoundedRect(box, 12, 12);

    // Header bar: top corners rounded, bottom square, a thin line below.
    const QColor headerColor = QColor::fromRgba(dark ? 0xFF171829 : 0xFFF1F5F9);
    const QRectF header(box.left(), box.top(), box.width(), kHeaderHeight);
    QPainterPath path;
    path.moveTo(header.left(), header.bottom());
    path.lineTo(header.left(), header.top() + 11);
    path.arcTo(QRectF(header.left(), header.top(), 22, 22), 180, -90);
    path.lineTo(header.right() - 11, header.top());
    path.arcTo(QRectF(header.right() - 22, header.top(), 22, 22), 90, -90);
    path.lineTo(header.right(), header.bottom());
    path.closeSubpath();
    p.fillPath(path, headerColor);
    const QColor border =
        dark ? lerpColor(headerColor, Qt::white, 0.1) : lerpColor(headerColor, Qt::black, 0.05);
    p.setPen(QPen(border, 0.6));
    p.drawLine(QPointF(header.left(), header.bottom() - 0.3),
               QPointF(header.right(), header.bottom() - 0.3));

    if (!it.block.language.isEmpty()) {
        const int right = copy ? copy->x() - 12 : int(header.right()) - 12;
        const QRect label(int(header.left()) + 12, int(header.top()),
                          qMax(0, right - int(header.left()) - 12), kHeaderHeight);
        p.setFont(languageFont());
        p.setPen(labelGrey(dark));
        p.drawText(
            label, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(p.font()).elidedText(it.block.language, Qt::ElideRight, label.width()));
    }
    p.restore();
}

void MarkdownView::paintEvent(QPaintEvent *event)
{
    measure(width());
    // The blocks laid out now may differ from their estimates and move others into view.
    for (int round = 0; round < 8 && realizeNear(event->rect()); ++round)
        measure(width());
    updateCopyButtons(event->rect());
    QPainter p(this);
    const QRect exposed = event->rect();
    const auto [from, to] = selection();
    for (int i = firstEndingBelow(exposed.top() + 1); i < count(); ++i) {
        const Item &it = item(i);
        const QRect rect(it.inset, it.y, width() - it.inset, it.height);
        if (rect.top() > exposed.bottom())
            break;
        if (isCode(it.block)) {
            const auto copy = m_copies.find(i);
            paintCode(p, it, rect, copy == m_copies.end() ? nullptr : copy->second);
        }

        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        context.palette.setColor(QPalette::Text,
                                 isCode(it.block) ? m_palette.rootText : m_look.text);
        if (hasSelection() && from.item <= i && i <= to.item) {
            QTextCursor cursor(document(it));
            cursor.setPosition(from.item == i ? from.position : 0);
            cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor);
            const int end = to.item == i ? to.position : cursor.position();
            cursor.setPosition(from.item == i ? from.position : 0);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            QAbstractTextDocumentLayout::Selection selected;
            selected.cursor = cursor;
            selected.format.setBackground(palette().brush(QPalette::Highlight));
            selected.format.setForeground(palette().brush(QPalette::HighlightedText));
            context.selections.append(selected);
        }
        document(it);
        layOutAt(it, width());
        const QPointF origin = documentOrigin(it);
        context.clip = QRectF(exposed).translated(-origin);
        p.save();
        p.translate(origin);
        document(it)->documentLayout()->draw(&p, context);
        p.restore();
    }
}

// ---- selection -----------------------------------------------------------------------------

MarkdownView::Caret MarkdownView::caretAt(const QPoint &point) const
{
    if (m_items.empty())
        return Caret{};
    int index = count() - 1;
    for (int i = 0; i < count(); ++i) {
        if (point.y() < item(i).y + item(i).height) {
            index = i;
            break;
        }
    }
    const Item &it = item(index);
    document(it);
    layOutAt(it, width());
    const QPointF local = QPointF(point) - documentOrigin(it);
    const QSizeF size = it.document->size();
    if (local.y() < 0)
        return Caret{index, 0};
    if (local.y() >= size.height())
        return Caret{index, it.document->characterCount() - 1};
    const int position = it.document->documentLayout()->hitTest(
        QPointF(qBound(0.0, local.x(), size.width()), local.y()), Qt::FuzzyHit);
    return Caret{index, qMax(0, position)};
}

std::pair<MarkdownView::Caret, MarkdownView::Caret> MarkdownView::selection() const
{
    return m_anchor < m_caret ? std::pair{m_anchor, m_caret} : std::pair{m_caret, m_anchor};
}

void MarkdownView::clampSelection()
{
    for (Caret *c : {&m_anchor, &m_caret}) {
        if (c->item < count())
            c->position = qMin(c->position, documentAt(c->item)->characterCount() - 1);
    }
}

QString MarkdownView::selectedText() const
{
    if (!hasSelection())
        return QString();
    const auto [from, to] = selection();
    QString text;
    for (int i = from.item; i <= to.item && i < count(); ++i) {
        QTextCursor cursor(documentAt(i));
        cursor.movePosition(QTextCursor::End);
        const int end = i == to.item ? to.position : cursor.position();
        cursor.setPosition(i == from.item ? from.position : 0);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        QString part = cursor.selection().toPlainText();
        if (i > from.item) {
            const std::optional<QString> &joint = blockAt(i).joint;
            // The rows of a cut table go on with one line break between them, as in one table.
            if (joint && text.endsWith(QLatin1Char('\n')) && part.startsWith(QLatin1Char('\n')))
                part.remove(0, 1);
            text += joint.value_or(QStringLiteral("\n\n"));
        }
        text += part;
    }
    return text;
}

void MarkdownView::selectAll()
{
    if (m_items.empty())
        return;
    m_anchor = Caret{0, 0};
    m_caret = Caret{count() - 1, documentAt(count() - 1)->characterCount() - 1};
    update();
}

void MarkdownView::copySelection(bool toSelectionClipboard) const
{
    const QString text = selectedText();
    if (text.isEmpty())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!toSelectionClipboard)
        clipboard->setText(text);
    else if (clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

void MarkdownView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_caret = caretAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_caret;
    m_selecting = true;
    update();
}

void MarkdownView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    const Caret caret = caretAt(event->position().toPoint());
    if (caret != m_caret) {
        m_caret = caret;
        update();
    }
}

void MarkdownView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        copySelection(true);
    }
}

void MarkdownView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_items.empty())
        return;
    const Caret at = caretAt(event->position().toPoint());
    QTextCursor cursor(documentAt(at.item));
    cursor.setPosition(at.position);
    cursor.select(QTextCursor::WordUnderCursor);
    m_anchor = Caret{at.item, cursor.selectionStart()};
    m_caret = Caret{at.item, cursor.selectionEnd()};
    copySelection(true);
    update();
}

void MarkdownView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copySelection(false);
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MarkdownView::focusNextPrevChild(bool next)
{
    // Tab goes from the view to the first code block's button and on through every one in
    // block order; a button not made yet is made now, next to the one the focus leaves, and
    // the scroll area above brings it into view.
    QWidget *focused = window()->focusWidget();
    int from = -2;
    if (focused == this && next)
        from = -1;
    for (const auto &[index, button] : m_copies) {
        if (button == focused)
            from = index;
    }
    const int target = from == -2 ? -1 : nextCodeBlock(from, next);
    if (target >= 0 && !m_copies.contains(target) && width() > 0) {
        // What will be painted around it is laid out first (a screen either side of the one it
        // is scrolled into), so that it stays where it is scrolled to.
        measure(width());
        const int screen = qMax(1, visibleRegion().boundingRect().height());
        for (int round = 0; round < 8; ++round) {
            const Item &it = item(target);
            if (!realizeNear(QRect(0, it.y + it.height / 2 - screen, width(), 2 * screen)))
                break;
            measure(width());
        }
        makeCopyButton(target);
    }
    return QWidget::focusNextPrevChild(next);
}

void MarkdownView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("Copy"), this, [this] { copySelection(false); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelection());
    QAction *all = menu.addAction(QStringLiteral("Select All"), this, [this] { selectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!m_items.empty());
    menu.exec(event->globalPos());
}

} // namespace quillmere
