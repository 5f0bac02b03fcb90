/*
 * Shows a row of path chips that scrolls sideways and is painted straight onto the viewport, with
 * no child widgets. Chip widths are kept in blocks of 256: each block starts as an estimate from
 * character counts and is measured exactly the first time painting, hit-testing or keyboard moves
 * reach it. Block start positions are running sums, rebuilt lazily whenever m_startsStale is set,
 * and the scroll range follows the content width. Keys, clicks and accessibility all share
 * m_current as the chosen chip. An accessibility factory, installed once, gives a list interface
 * whose per-index chip interfaces are cached by id and dropped whenever the paths change or the
 * strip is destroyed.
 */
#include "widgets/files/file_chip_strip.h"

#include "utils/workspace_rules.h"
#include "widgets/kit/accessible_leaf.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/style_kit.h"
#include "widgets/scope/current_theme.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <cmath>

namespace quillmere {

namespace {
// Chips are measured a block at a time, when a block first comes into view.
constexpr qsizetype kBlock = 256;
// With these values kChrome comes to 2 × (1 + 8) + 14 + 4 = 36 px per chip beyond its name.
// kSpacing follows every chip inside a block's total.
constexpr int kSpacing = 6;
constexpr int kBorder = 1;
constexpr int kPaddingX = 8;
constexpr int kIconSize = 14;
constexpr int kIconGap = 4;
constexpr qreal kRadius = 8;
// Border and padding on both sides, and the icon with its gap before the name.
constexpr int kChrome = 2 * (kBorder + kPaddingX) + kIconSize + kIconGap;

qsizetype blockCount(qsizetype chips)
{
    // Ceiling division: 0 chips give 0 blocks, 256 give 1, and 257 give 2.
    return (chips + kBlock - 1) / kBlock;
}
} // namespace

/// One chip for the accessibility layer: its text, where it stands, and focus to reach it.
class FileChipStrip::ChipAccessible final : public AccessibleItem<FileChipStrip>
{
public:
    // Holds an index, not a path, so it stands for whichever chip is at that index now.
    ChipAccessible(FileChipStrip *strip, qsizetype index)
        : AccessibleItem(strip)
        , m_index(index)
    {}

    qsizetype index() const { return m_index; }
    // Becomes invalid once there is no strip or the list has shrunk to the index or below.
    bool isValid() const override { return m_view && m_index < m_view->count(); }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_view->chipText(m_index);
        // The name is the chip's short label, and the description is the full path.
        if (t == QAccessible::Description)
            return m_view->paths().at(m_index);
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QStringList actionNames() const override { return {setFocusAction()}; }
    void doAction(const QString &name) override
    {
        if (name != setFocusAction() || !isValid())
            return;
        // Focus comes before selection because setCurrentChip raises the accessibility focus event
        // only while the strip has focus.
        m_view->setFocus(Qt::OtherFocusReason);
        m_view->setCurrentChip(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QRect itemRect() const override { return m_view->chipRect(m_index); }
    bool isCurrent() const override { return m_view->currentChip() == m_index; }
    void addState(QAccessible::State &s) const override
    {
        s.readOnly = true;
        // Keeps any invisibility already set and adds it when the strip is hidden.
        s.invisible = s.invisible || !m_view->isVisible();
    }

    qsizetype m_index;
};

/// The strip for the accessibility layer: a list whose items are the chips.
class FileChipStrip::StripAccessible final : public QAccessibleWidget
{
public:
    explicit StripAccessible(FileChipStrip *strip)
        : QAccessibleWidget(strip, QAccessible::List)
    {}

    FileChipStrip *strip() const { return static_cast<FileChipStrip *>(widget()); }
    // Accessibility counts children as int, so a longer list reports INT_MAX.
    int childCount() const override { return int(std::min<qsizetype>(strip()->count(), INT_MAX)); }
    QAccessibleInterface *child(int index) const override { return strip()->chipInterface(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *chip = dynamic_cast<const ChipAccessible *>(child);
        // Returns -1 for anything that is not a valid chip interface whose parent is this list.
        return chip && chip->isValid() && chip->parent() == this ? int(chip->index()) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Screen coordinates are mapped into the viewport. A point off every chip gives -1, for
        // which chipInterface returns null.
        return strip()->chipInterface(
            strip()->chipAt(strip()->viewport()->mapFromGlobal(QPoint(x, y))));
    }
    QAccessibleInterface *focusChild() const override
    {
        // There is no focused child unless the strip itself has focus. With no current chip (-1)
        // the result is also null.
        return strip()->hasFocus() ? strip()->chipInterface(strip()->currentChip()) : nullptr;
    }
};

QAccessibleInterface *FileChipStrip::accessibleFactory(const QString &className, QObject *object)
{
    // Matches the qualified class name and builds nothing for any other object, so other factories
    // can answer.
    if (className == QLatin1String("quillmere::FileChipStrip") && object->isWidgetType())
        return new StripAccessible(static_cast<FileChipStrip *>(object));
    return nullptr;
}

FileChipStrip::FileChipStrip(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // The function-local static runs the installer once per process, at the first construction.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("fileChipRow"));
    setAccessibleName(QStringLiteral("Files in the file contents"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(kRowHeight);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Nothing fills the background. Only chip outlines, icons and text are painted, so the parent
    // shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

FileChipStrip::~FileChipStrip()
{
    dropChipInterfaces();
}

void FileChipStrip::setPaths(const QStringList &paths)
{
    // A list sharing the same data and size counts as unchanged without comparing strings. Any
    // other list resets everything, even if its contents are equal.
    if (paths.constData() == m_paths.constData() && paths.size() == m_paths.size())
        return;
    m_paths = paths;
    m_current = -1;
    // Cached chip interfaces are keyed by index, which now names different paths, so they are
    // deleted before the reorder event.
    dropChipInterfaces();
    resetWidths();
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

QString FileChipStrip::chipText(qsizetype index) const
{
    if (index < 0 || index >= count())
        return {};
    return oneLineName(chipLabel(m_paths.at(index)));
}

void FileChipStrip::resetWidths()
{
    const qsizetype n = count();
    // Exact widths stay 0 until their block is measured, so no one reads them before that.
    m_widths.assign(size_t(n), 0.f);
    const qsizetype blocks = blockCount(n);
    m_blockWidths.assign(size_t(blocks), 0);
    m_blockMeasured.assign(size_t(blocks), false);
    // Until a block is measured, its names count at an average character's width.
    const double average = QFontMetricsF(font()).averageCharWidth();
    for (qsizetype i = 0; i < n; ++i) {
        const QString &path = m_paths.at(i);
        // This is the length after the last slash. With no slash lastIndexOf gives -1, so the
        // whole length counts. "src/a.dart" gives 10 − 3 − 1 = 6.
        const qsizetype name = path.size() - path.lastIndexOf(u'/') - 1;
        // For that path, with an average width of 7 px, the block gains 6 × 7 + 36 + 6 = 84.
        m_blockWidths[size_t(i / kBlock)] += double(name) * average + kChrome + kSpacing;
    }
    m_startsStale = true;
}

void FileChipStrip::measureBlock(qsizetype block) const
{
    if (m_blockMeasured[size_t(block)])
        return;
    const QFontMetricsF fm(font());
    const double before = contentWidth();
    double total = 0;
    for (qsizetype i = block * kBlock, end = std::min(count(), i + kBlock); i < end; ++i) {
        // Text widths are rounded up, so every chip width is a whole number. A 41.3 px label
        // becomes 42 + 36 = 78.
        const float width = float(std::ceil(fm.horizontalAdvance(chipText(i)))) + kChrome;
        m_widths[size_t(i)] = width;
        // The total counts spacing after every chip, including the last one. contentWidth takes
        // off that final gap.
        total += width + kSpacing;
    }
    m_blockWidths[size_t(block)] = total;
    m_blockMeasured[size_t(block)] = true;
    m_startsStale = true;
    // The range follows once the event at hand is done (this may run inside a paint).
    if (std::abs(contentWidth() - before) >= 1)
        QMetaObject::invokeMethod(const_cast<FileChipStrip *>(this),
                                  &FileChipStrip::updateScrollBars, Qt::QueuedConnection);
}

double FileChipStrip::blockStart(qsizetype block) const
{
    // Start positions are running sums of block widths: widths [100, 50, 80] give starts [0, 100,
    // 150].
    if (m_startsStale) {
        m_blockStarts.resize(m_blockWidths.size());
        double x = 0;
        for (size_t b = 0; b < m_blockWidths.size(); ++b) {
            m_blockStarts[b] = x;
            x += m_blockWidths[b];
        }
        m_startsStale = false;
    }
    return m_blockStarts[size_t(block)];
}

double FileChipStrip::contentWidth() const
{
    if (m_blockWidths.empty())
        return 0;
    const qsizetype last = qsizetype(m_blockWidths.size()) - 1;
    // With those blocks the content is 150 + 80 − 6 = 224 px wide.
    return blockStart(last) + m_blockWidths.back() - kSpacing;
}

qsizetype FileChipStrip::blockAtX(double x) const
{
    // Called only to rebuild stale starts before searching them. Callers make sure at least one
    // block exists.
    blockStart(0);
    // Finds the first start past x and steps back one block. With starts [0, 100, 150], x = 100
    // lands in block 1, and any x below 0 clamps to block 0.
    const auto it = std::upper_bound(m_blockStarts.begin(), m_blockStarts.end(), x);
    return std::max<qsizetype>(0, qsizetype(it - m_blockStarts.begin()) - 1);
}

void FileChipStrip::measureSpan(double left, double right) const
{
    if (m_paths.isEmpty())
        return;
    // Measuring a block moves only what follows it: settle the block under `left` first.
    qsizetype block = blockAtX(left);
    // Measuring can resize the block under left, which can put a different block under it. The
    // loop repeats until the block under left is measured.
    while (!m_blockMeasured[size_t(block)]) {
        measureBlock(block);
        block = blockAtX(left);
    }
    // Block starts are recomputed after each measurement, so the stop test against right uses
    // current positions.
    for (; block < qsizetype(m_blockWidths.size()) && blockStart(block) < right; ++block)
        measureBlock(block);
}

double FileChipStrip::chipX(qsizetype index) const
{
    // Only the chip's own block is measured. Its offset comes from block starts, which may still
    // hold estimates for earlier blocks.
    const qsizetype block = index / kBlock;
    measureBlock(block);
    double x = blockStart(block);
    for (qsizetype i = block * kBlock; i < index; ++i)
        x += m_widths[size_t(i)] + kSpacing;
    return x;
}

double FileChipStrip::chipWidth(qsizetype index) const
{
    measureBlock(index / kBlock);
    return m_widths[size_t(index)];
}

QRect FileChipStrip::chipRect(qsizetype index) const
{
    if (index < 0 || index >= count())
        return {};
    // Converts from content coordinates to viewport coordinates by subtracting the scroll offset.
    const double x = chipX(index) - horizontalScrollBar()->value();
    return QRect(int(std::round(x)), 0, int(chipWidth(index)), viewport()->height());
}

qsizetype FileChipStrip::chipAt(const QPoint &pos) const
{
    if (m_paths.isEmpty() || !viewport()->rect().contains(pos))
        return -1;
    const double x = pos.x() + horizontalScrollBar()->value();
    // Settles the block under x, so the widths scanned below are exact.
    measureSpan(x, x);
    const qsizetype block = blockAtX(x);
    double left = blockStart(block);
    for (qsizetype i = block * kBlock, end = std::min(count(), i + kBlock); i < end; ++i) {
        const double width = m_widths[size_t(i)];
        // A point in the gap before chip i gives -1, not a neighbour. With chips 78 wide, x = 80
        // falls in the gap before the second chip.
        if (x < left + width)
            return x >= left ? i : -1;
        left += width + kSpacing;
    }
    return -1;
}

void FileChipStrip::setCurrentChip(qsizetype index)
{
    if (m_paths.isEmpty())
        return;
    // Clamping keeps Left at the first chip and Right at the last. It needs a non-empty list so
    // the upper bound is not negative.
    m_current = std::clamp<qsizetype>(index, 0, count() - 1);
    ensureChipVisible(m_current);
    viewport()->update();
    if (hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(int(m_current));
        QAccessible::updateAccessibility(&event);
    }
}

void FileChipStrip::ensureChipVisible(qsizetype index)
{
    if (index < 0 || index >= count())
        return;
    const double left = chipX(index);
    const double right = left + chipWidth(index);
    // Measuring may have changed the content width. The range is refreshed before setValue so the
    // scroll position is not clamped to an old maximum.
    updateScrollBars();
    auto *bar = horizontalScrollBar();
    if (left < bar->value())
        bar->setValue(int(std::floor(left)));
    else if (right > bar->value() + viewport()->width())
        bar->setValue(int(std::ceil(right)) - viewport()->width());
}

void FileChipStrip::updateScrollBars()
{
    auto *bar = horizontalScrollBar();
    // Content narrower than the viewport gives a range of 0, which leaves no scrolling.
    bar->setRange(0, std::max(0, int(std::ceil(contentWidth())) - viewport()->width()));
    bar->setPageStep(viewport()->width());
    bar->setSingleStep(24);
}

QAccessibleInterface *FileChipStrip::chipInterface(qsizetype index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    if (const auto it = m_chipInterfaces.constFind(index); it != m_chipInterfaces.constEnd())
        return QAccessible::accessibleInterface(*it);
    auto *chip = new ChipAccessible(const_cast<FileChipStrip *>(this), index);
    // The registered id is cached. Later lookups turn the id back into the same interface, and
    // dropChipInterfaces deletes it by that id.
    m_chipInterfaces.insert(index, QAccessible::registerAccessibleInterface(chip));
    return chip;
}

void FileChipStrip::dropChipInterfaces()
{
    for (const QAccessible::Id id : std::as_const(m_chipInterfaces))
        QAccessible::deleteAccessibleInterface(id);
    m_chipInterfaces.clear();
}

void FileChipStrip::paintEvent(QPaintEvent *)
{
    if (m_paths.isEmpty())
        return;
    const double scroll = horizontalScrollBar()->value();
    const double width = viewport()->width();
    // The visible span is measured first, so every width read below is exact.
    measureSpan(scroll, scroll + width);
    const ThemePtr theme = currentTheme(this);
    const QColor text = theme->colorScheme.onSurface;
    const QColor icon = theme->colorScheme.primary;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    const double height = viewport()->height();
    const qsizetype block = blockAtX(scroll);
    double x = blockStart(block);
    for (qsizetype i = block * kBlock; i < count() && x < scroll + width; ++i) {
        const double w = m_widths[size_t(i)];
        // Chips that end left of the visible area are skipped, but their widths still advance x.
        if (x + w > scroll) {
            const double left = x - scroll;
            // The current chip gets a 2 px ring in the primary colour only while the strip has
            // focus. Other chips get a 1 px divider outline, inset by half the pen width.
            const bool focused = hasFocus() && i == m_current;
            p.setPen(QPen(focused ? icon : theme->divider, focused ? 2 : kBorder));
            p.setBrush(Qt::NoBrush);
            const double inset = focused ? 1 : 0.5;
            p.drawRoundedRect(QRectF(left, 0, w, height).adjusted(inset, inset, -inset, -inset),
                              kRadius, kRadius);
            const double iconLeft = left + kBorder + kPaddingX;
            drawIcon(p, QRectF(iconLeft, (height - kIconSize) / 2, kIconSize, kIconSize),
                     icons::description, icon, kIconSize);
            p.setPen(text);
            const double textLeft = iconLeft + kIconSize + kIconGap;
            p.drawText(QRectF(textLeft, 0, left + w - textLeft, height),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, chipText(i));
        }
        x += w + kSpacing;
    }
}

void FileChipStrip::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void FileChipStrip::keyPressEvent(QKeyEvent *event)
{
    if (m_paths.isEmpty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // With no current chip, Left and Right both select chip 0. Otherwise setCurrentChip's clamp
    // stops them at the ends.
    const qsizetype at = std::max<qsizetype>(m_current, 0);
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrentChip(m_current < 0 ? 0 : at - 1);
        break;
    case Qt::Key_Right:
        setCurrentChip(m_current < 0 ? 0 : at + 1);
        break;
    case Qt::Key_Home:
        setCurrentChip(0);
        break;
    case Qt::Key_End:
        setCurrentChip(count() - 1);
        break;
    default:
        // Returns before accept, so the base class decides what to do with every other key.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void FileChipStrip::mousePressEvent(QMouseEvent *event)
{
    const qsizetype chip = chipAt(event->position().toPoint());
    if (chip >= 0)
        setCurrentChip(chip);
    // The base class still gets the press after the chip is selected.
    QAbstractScrollArea::mousePressEvent(event);
}

void FileChipStrip::wheelEvent(QWheelEvent *event)
{
    // The row only scrolls sideways: an up-and-down wheel moves it too.
    QCoreApplication::sendEvent(horizontalScrollBar(), event);
}

void FileChipStrip::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (m_current < 0 && !m_paths.isEmpty())
        m_current = std::max<qsizetype>(0, chipAt(QPoint(0, 0)));
    viewport()->update();
}

void FileChipStrip::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool FileChipStrip::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const qsizetype chip = chipAt(help->pos());
        // Off any chip the tooltip is hidden and the event ignored, but it still counts as
        // handled.
        if (chip < 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        // Shows the full path. Passing the chip's rectangle hides the tooltip once the pointer
        // leaves that chip.
        QToolTip::showText(help->globalPos(), literalToolTip(m_paths.at(chip)), viewport(),
                           chipRect(chip));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void FileChipStrip::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new font makes every measurement stale, so widths go back to estimates from the new font's
    // average character width.
    if (event->type() == QEvent::FontChange) {
        resetWidths();
        updateScrollBars();
    }
}

} // namespace quillmere
