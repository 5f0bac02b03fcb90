#pragma once

#include "widgets/markdown/code_highlighting.h"
#include "widgets/markdown/markdown_blocks.h"

#include <QHash>
#include <QWidget>

#include <array>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;
class QTextDocument;

namespace quillmere {

/// The body of a rendered answer: its blocks stacked top to bottom, laid out and painted by
/// this one widget. A block is a text document, not a widget, so a long answer costs a few
/// milliseconds to show, and a changed block is measured and painted again on its own.
///
/// Code blocks are drawn on their card under a header bar with the language and a "Copy"
/// button; the buttons are widgets, made only for the blocks near the visible part (and for the
/// one Tab goes to), so a long answer holds a few dozen. Text can be selected across blocks with
/// the mouse, Ctrl+A and Ctrl+C; each block's text is exposed to the accessibility layer.
class MarkdownView : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        QColor text;
        bool dark = true;
        QColor primary;
    };

    explicit MarkdownView(int spacing, QWidget *parent = nullptr);
    ~MarkdownView() override;

    /// Colours for the blocks added from now on (the caller adds them all again after it).
    void setLook(const Look &look);

    int count() const { return static_cast<int>(m_items.size()); }
    void append(const MarkdownBlock &block, int inset);
    /// Whether the block at `index` can take `block` in place (same kind, indent, language).
    bool canReplace(int index, const MarkdownBlock &block, int inset) const;
    void replace(int index, const MarkdownBlock &block);
    /// Deletes the blocks from `index` on.
    void truncate(int index);

    const MarkdownBlock &blockAt(int index) const { return item(index).block; }
    /// The block's text document, made and filled first when the view has not needed it yet.
    QTextDocument *documentAt(int index) const { return document(item(index)); }
    /// The "Copy" button of a code block, made now if it was not yet; null for other blocks.
    QPushButton *copyButtonAt(int index) const;
    /// The "Copy" buttons made so far, in block order.
    QList<QPushButton *> copyButtons() const;
    /// The highlighted runs of a code block; none when its language has no grammar.
    std::optional<QList<HighlightSpan>> spansAt(int index) const;
    QRect blockRect(int index) const;
    /// How many blocks have been laid out so far (for tests and measurements).
    int laidOutCount() const;
    /// The code block's language as its header shows it (empty: nothing shown).
    QString headerLanguageAt(int index) const;

    QString selectedText() const;
    void selectAll();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    static constexpr std::array<std::pair<int, int>, 2> kNoHeights{{{-1, 0}, {-1, 0}}};
    struct Item
    {
        MarkdownBlock block;
        /// Made when the block is first shown or asked for (see kEagerChars).
        mutable std::unique_ptr<QTextDocument> document;
        /// Counted in m_eagerChars.
        bool eager = false;
        /// Has come near the visible part; a big block is laid out only from then on.
        mutable bool shown = false;
        int inset = 0;
        /// A code block's highlighter, kept so that a grown block is highlighted only anew
        /// from its first changed line.
        mutable std::unique_ptr<CodeHighlighter> highlighter;
        mutable int height = -1; // -1: not measured at m_width
        /// Heights at the last two widths measured.
        mutable std::array<std::pair<int, int>, 2> heights = kNoHeights;
        /// Estimated heights at the last two widths, while it is not laid out.
        mutable std::array<std::pair<int, int>, 2> estimates = kNoHeights;
        mutable int y = 0;
        /// Its place in m_items, which never changes.
        int index = 0;
    };
    /// A place in the text: a block and a position in its document.
    struct Caret
    {
        int item = 0;
        int position = 0;
        auto operator<=>(const Caret &) const = default;
    };

    const Item &item(int index) const { return m_items[static_cast<size_t>(index)]; }
    /// Brings the block's document up to date with its block; `previous` is the code it shows.
    /// Returns the first position of the document that was written again.
    int fill(const Item &item, const QString &previous = QString()) const;
    /// The item's document, made and filled on first use.
    QTextDocument *document(const Item &item) const;
    /// A height for a block not laid out yet, from the length of its text.
    int estimatedHeight(const Item &item, int width) const;
    /// Lays out the blocks in and near `rect` that have no document yet; true when a height
    /// changed.
    bool realizeNear(const QRect &rect) const;
    void styleCopyButtons();
    /// Makes the code block's button, placed and in the tab order among the others.
    QPushButton *makeCopyButton(int index);
    /// Places the buttons of the blocks from `index` to before `end` (the blocks are placed).
    void placeCopyButtons(int index, int end = std::numeric_limits<int>::max()) const;
    /// Makes the buttons of the code blocks near `painted` and drops those far from what is
    /// shown.
    void updateCopyButtons(const QRect &painted);
    /// The next code block after `index` (before it when not `forward`); -1 when none.
    int nextCodeBlock(int index, bool forward) const;
    void measure(int width) const;
    int measureItem(const Item &item, int width) const;
    static int documentWidth(const Item &item, int width);
    /// Lays the block's text out at the view width `width` (for painting and hit tests).
    void layOutAt(const Item &item, int width) const;
    /// The blocks from `index` on changed: measure and place them again, repaint from there.
    /// `top`, when not negative: the view's y above which nothing changed.
    void changedFrom(int index, int top = -1);
    void paintCode(QPainter &p, const Item &item, const QRect &box, const QPushButton *copy) const;
    QPointF documentOrigin(const Item &item) const;
    Caret caretAt(const QPoint &point) const;
    std::pair<Caret, Caret> selection() const;
    bool hasSelection() const { return m_anchor != m_caret; }
    void copySelection(bool toSelectionClipboard) const;
    void clampSelection();

    int m_spacing;
    Look m_look;
    HighlightPalette m_palette;
    /// A deque: a long answer's blocks are never moved as more come.
    std::deque<Item> m_items;
    /// The code blocks' "Copy" buttons made so far, by block.
    std::map<int, QPushButton *> m_copies;
    /// Characters of the blocks added while the first kEagerChars were not yet used up; the
    /// blocks after them are laid out only once they are shown.
    qsizetype m_eagerChars = 0;
    mutable int m_width = -1;
    /// Blocks from here on need measuring or placing at m_width.
    mutable int m_dirtyFrom = 0;
    /// Total heights by width, until the next change.
    mutable QHash<int, int> m_heights;
    /// Where each block ends at the other width a layout asks about (with or without its scroll
    /// bar), so that asking at both in turn measures again only the blocks that changed.
    struct Extent
    {
        int width = -1;
        int dirtyFrom = 0;
        std::vector<int> bottoms;
    };
    mutable Extent m_other;
    int otherHeight(int width) const;
    /// Space between a block and the one before it.
    int gapBefore(int index) const;
    /// The first block that ends at or below y (the blocks measured).
    int firstEndingBelow(int y) const;
    void dirtyFrom(int index) const;
    Caret m_anchor, m_caret;
    bool m_selecting = false;
};

} // namespace quillmere
