/*
 * Shows a response's text as an optional file chip above a column of markdown blocks, and rebuilds
 * as little as it can when the text grows. setText stores the text and calls _render. _render
 * cleans the markdown, splits a leading file line off into the chip and parses the rest into
 * blocks. It keeps the leading blocks that equal the shown ones, updates the first differing block
 * in place where it can, and builds widgets for the rest. m_blocks pairs each shown block with its
 * widget, index for index with m_body's entries. A theme change, seen through the provider
 * listener or on reparenting, forces a full rebuild.
 */
#include "widgets/llm_response_renderer.h"

#include "utils/markdown_cleaning.h"
#include "widgets/block_column.h"
#include "widgets/code_block_view.h"
#include "widgets/file_chip.h"
#include "widgets/provider_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {

namespace {
constexpr int kChipGap = 8;
constexpr int kBlockSpacing = 8;
constexpr int kBodyTextSize = 14;
/// How far rich text indents one list or quote level.
constexpr int kIndentStep = 40;

// Builds the widget for every non-code block. The text wraps, can be selected by mouse and
// keyboard, and takes focus. It is drawn in the theme's body colour at kBodyTextSize pixels. The
// minimum vertical policy lets the column's height follow the wrapped text.
QLabel *richTextLabel(const QString &html, const AppTheme &theme, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("markdownText"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                   | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Qt does not open clicked links itself here; they are only reported through the label's
    // linkActivated signal.
    label->setOpenExternalLinks(false);
    label->setFocusPolicy(Qt::StrongFocus);
    QFont font = label->font();
    font.setPixelSize(kBodyTextSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme.textTheme.bodyMedium.color);
    palette.setColor(QPalette::Text, theme.textTheme.bodyMedium.color);
    label->setPalette(palette);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    label->setText(html);
    return label;
}
} // namespace

LlmResponseRenderer::LlmResponseRenderer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("llmResponseRenderer"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // The chip is later inserted at index 0, ahead of the stretch, so it sits at the left. The
    // bottom margin of kChipGap separates it from the body. The row stays hidden until a chip
    // exists.
    m_chipRow = new QWidget(this);
    auto *chipLayout = new QHBoxLayout(m_chipRow);
    chipLayout->setContentsMargins(0, 0, 0, kChipGap);
    chipLayout->setSpacing(0);
    chipLayout->addStretch(1);
    m_chipRow->hide();
    m_layout->addWidget(m_chipRow);

    // Blocks are stacked with kBlockSpacing between them. The column is hidden while it holds no
    // block, so an empty renderer shows nothing.
    m_body = new BlockColumn(kBlockSpacing, this);
    m_body->setObjectName(QStringLiteral("markdownView"));
    m_body->hide();
    m_layout->addWidget(m_body);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

QString LlmResponseRenderer::_cleanMarkdown(const QString &text)
{
    return cleanMarkdown(text);
}

FileChip *LlmResponseRenderer::_buildFileChip(const QString &fileName, const AppTheme &theme,
                                              QWidget *parent)
{
    const auto &cs = theme.colorScheme;
    return new FileChip(fileName, cs.surface, cs.onSurface, cs.primary, parent);
}

// With m_incremental set, only the blocks from the first changed one onward are rebuilt. Otherwise
// every widget is built again.
void LlmResponseRenderer::setText(const QString &text)
{
    m_text = text;
    _render(!m_incremental);
}

void LlmResponseRenderer::renderAll()
{
    _render(true);
}

bool LlmResponseRenderer::event(QEvent *event)
{
    // A provider scope may only be reached once the widget is reparented into it. On first joining
    // one, the widget listens and re-renders fully if the current theme is not the one it last
    // rendered with.
    if (event->type() == QEvent::ParentChange && !m_listening && isInProviderScope(this)) {
        _listenToTheme();
        if (m_theme && m_theme != currentTheme(this))
            _render(true);
    }
    return QWidget::event(event);
}

// Subscribes at most once, guarded by m_listening, and only inside a provider scope. Every later
// theme change rebuilds everything.
void LlmResponseRenderer::_listenToTheme()
{
    if (m_listening)
        return;
    if (!isInProviderScope(this))
        return;
    m_listening = true;
    state::listenWhile(this, containerOf(this), currentThemeProvider,
                       [this](const ThemePtr &, const ThemePtr &) { _render(true); });
}

// Maps the theme onto block colours. Headings use onSurface, inline code and links use primary,
// and quotes take a fixed colour chosen by dark or light. m_theme must already be set, which
// _render does before it parses.
MarkdownStyle LlmResponseRenderer::_style() const
{
    const auto &cs = m_theme->colorScheme;
    MarkdownStyle style;
    style.text = m_theme->textTheme.bodyMedium.color;
    style.heading = cs.onSurface;
    style.inlineCode = cs.primary;
    style.link = cs.primary;
    style.quote = m_theme->isDark() ? withOpacity(Qt::white, 0.7) : QColor::fromRgba(0xFF475569);
    style.rule = m_theme->divider;
    return style;
}

void LlmResponseRenderer::_render(bool full)
{
    // Listens first, so the theme read next is the one that later change notifications compare
    // against.
    _listenToTheme();
    const ThemePtr theme = currentTheme(this);
    // Block HTML carries theme colours (through _style), so a new theme makes every widget stale
    // and forces a full rebuild.
    if (theme != m_theme) {
        m_theme = theme;
        full = true;
    }
    m_lastRebuilt = 0;

    QString chipName;
    bool hasChip = false;
    QString markdown;
    // Empty text yields no chip and no blocks, so the chip is deleted and every block widget is
    // truncated away.
    if (!m_text.isEmpty()) {
        const FileSplit split = splitFileLine(cleanMarkdown(m_text));
        hasChip = split.hasFile;
        chipName = split.fileName;
        markdown = split.body;
    }

    // The chip.
    if (full || hasChip != (m_chip != nullptr) || chipName != m_chipName) {
        // The chip is rebuilt on a full render, when it appears or disappears, or when its name
        // changes; otherwise the old one stays. Deleting a null chip does nothing.
        delete m_chip;
        m_chip = nullptr;
        if (hasChip) {
            m_chip = _buildFileChip(chipName, *m_theme, m_chipRow);
            static_cast<QHBoxLayout *>(m_chipRow->layout())->insertWidget(0, m_chip);
            ++m_lastRebuilt;
        }
        m_chipName = chipName;
        m_chipRow->setVisible(hasChip);
    }

    // The blocks: keep the leading ones that did not change.
    m_markdown = markdown;
    const QList<MarkdownBlock> blocks =
        markdown.isEmpty() ? QList<MarkdownBlock>() : parseMarkdownBlocks(markdown, _style());
    // Counts the leading blocks equal to those shown; a full render keeps none. For example, shown
    // A,B,C and new A,B,C',D give keep = 2.
    size_t keep = 0;
    if (!full) {
        while (keep < m_blocks.size() && keep < static_cast<size_t>(blocks.size())
               && m_blocks[keep].block == blocks[static_cast<qsizetype>(keep)])
            ++keep;
    }
    size_t next = keep;
    // The first changed block usually is the last one, grown by the chunk: update it in place.
    if (!full && keep < m_blocks.size() && keep < static_cast<size_t>(blocks.size())
        && _updateInPlace(m_blocks[keep], blocks[static_cast<qsizetype>(keep)])) {
        // In the example, C and C' match in kind and indent, so C's widget takes C' in place, the
        // column is told entry 2 changed, and next becomes 3.
        m_body->changed(static_cast<int>(keep));
        ++next;
    }
    // Cuts both the column and m_blocks to the same length, so the appended widgets stay
    // index-aligned with their blocks. In the example, nothing is cut and only D is built.
    m_body->truncate(static_cast<int>(next));
    m_blocks.resize(next);
    for (qsizetype i = static_cast<qsizetype>(next); i < blocks.size(); ++i) {
        QWidget *widget = _buildBlock(blocks[i]);
        // The indent level becomes pixels: level 2 gives 80 px.
        m_body->append(widget, blocks[i].indent * kIndentStep);
        m_blocks.push_back(Shown{blocks[i], widget});
        ++m_lastRebuilt;
    }
    m_body->setVisible(!m_blocks.empty());
    updateGeometry();
}

// The widget is reused only when kind, indent and (for code) language match, since the widget type
// and column indent were fixed at build time. It counts toward m_lastRebuilt.
bool LlmResponseRenderer::_updateInPlace(Shown &shown, const MarkdownBlock &block)
{
    if (shown.block.kind != block.kind)
        return false;
    if (shown.block.indent != block.indent)
        return false;
    if (block.kind == MarkdownBlock::Kind::code) {
        if (shown.block.language != block.language)
            return false;
        // The cast relies on _buildBlock making a CodeBlockView for every code block and a QLabel
        // for every other kind.
        static_cast<CodeBlockView *>(shown.widget)->setCode(block.code);
    } else {
        static_cast<QLabel *>(shown.widget)->setText(block.html);
    }
    shown.block = block;
    ++m_lastRebuilt;
    return true;
}

QWidget *LlmResponseRenderer::_buildBlock(const MarkdownBlock &block)
{
    if (block.kind == MarkdownBlock::Kind::code) {
        return new CodeBlockView(block.code, block.language, m_theme->isDark(),
                                 m_theme->colorScheme.primary, m_body);
    }
    return richTextLabel(block.html, *m_theme, m_body);
}

QList<MarkdownBlock> LlmResponseRenderer::shownBlocks() const
{
    QList<MarkdownBlock> out;
    for (const auto &shown : m_blocks)
        out.append(shown.block);
    return out;
}

QList<QWidget *> LlmResponseRenderer::blockWidgets() const
{
    QList<QWidget *> out;
    for (const auto &shown : m_blocks)
        out.append(shown.widget);
    return out;
}

QList<CodeBlockView *> LlmResponseRenderer::codeBlocks() const
{
    QList<CodeBlockView *> out;
    for (const auto &shown : m_blocks) {
        if (auto *code = qobject_cast<CodeBlockView *>(shown.widget))
            out.append(code);
    }
    return out;
}

bool LlmResponseRenderer::hasHeightForWidth() const
{
    return true;
}

// An empty renderer (no chip, no blocks) asks for no room. Otherwise the layout gives the height
// of the wrapped content at this width.
int LlmResponseRenderer::heightForWidth(int width) const
{
    if (m_blocks.empty() && !m_chip)
        return 0;
    return m_layout->heightForWidth(width);
}

QSize LlmResponseRenderer::sizeHint() const
{
    // Same empty rule as heightForWidth, so a renderer with no content collapses to nothing.
    if (m_blocks.empty() && !m_chip)
        return QSize(0, 0);
    return QWidget::sizeHint();
}

QSize LlmResponseRenderer::minimumSizeHint() const
{
    if (m_blocks.empty() && !m_chip)
        return QSize(0, 0);
    return QWidget::minimumSizeHint();
}

} // namespace quillmere
