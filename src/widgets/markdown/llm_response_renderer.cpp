#include "widgets/markdown/llm_response_renderer.h"

#include "utils/markdown_cleaning.h"
#include "widgets/files/file_chip.h"
#include "widgets/markdown/markdown_view.h"
#include "widgets/scope/provider_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quillmere {

namespace {
constexpr int kChipGap = 8;
constexpr int kBlockSpacing = 8;
/// How far rich text indents one list or quote level.
constexpr int kIndentStep = 40;
/// An update shows a bounded number of characters more than the one before; the rest follows
/// in further steps, each after a pause as long as the step before took, so that a huge answer
/// (arriving at once, restored or drawn again in a new theme) never holds the window. A step is
/// sized from what the last full one cost, to take about kStepBudgetNs: the first part of an
/// answer, laid out at once, costs far more per character than the rest.
constexpr qsizetype kMinStepCharacters = 8 * 1024;
constexpr qsizetype kMaxStepCharacters = 64 * 1024;
constexpr qint64 kStepBudgetNs = 12'000'000;
} // namespace

LlmResponseRenderer::LlmResponseRenderer(QWidget *parent)
    : QWidget(parent)
    , m_stepCharacters(kMinStepCharacters)
{
    setObjectName(QStringLiteral("llmResponseRenderer"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_chipRow = new QWidget(this);
    auto *chipLayout = new QHBoxLayout(m_chipRow);
    chipLayout->setContentsMargins(0, 0, 0, kChipGap);
    chipLayout->setSpacing(0);
    chipLayout->addStretch(1);
    m_chipRow->hide();
    m_layout->addWidget(m_chipRow);

    m_body = new MarkdownView(kBlockSpacing, this);
    m_body->hide();
    m_layout->addWidget(m_body);
    // A view taller than the answer keeps the answer at the top.
    m_layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // The answer stands at the top: a taller renderer needs only its new part painted.
    setAttribute(Qt::WA_StaticContents);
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

void LlmResponseRenderer::setText(const QString &text)
{
    // What is shown stays shown while the text only grows.
    if (!text.startsWith(QStringView(m_text).left(m_shownUpTo))) {
        m_shownUpTo = 0;
        m_cleaner.reset();
    }
    m_text = text;
    m_taken += text.size();
    _render(!m_incremental);
}

void LlmResponseRenderer::appendText(QStringView tail)
{
    // Never shared while it grows (text() hands out copies), so the tail alone is copied.
    m_text.append(tail);
    m_taken += tail.size();
    // Still showing an earlier part in steps: the next step goes on with this one too, so a
    // burst is shown at the pace of the steps and never twice at once.
    if (m_incremental && (m_stepEndQueued || (m_stepTimer && m_stepTimer->isActive())))
        return;
    _render(!m_incremental);
}

void LlmResponseRenderer::showNextStep()
{
    _render(false);
}

void LlmResponseRenderer::renderAll()
{
    _render(true);
}

bool LlmResponseRenderer::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange && !m_listening && isInProviderScope(this)) {
        listenToTheme();
        if (m_theme && m_theme != currentTheme(this))
            _render(true);
    }
    return QWidget::event(event);
}

void LlmResponseRenderer::listenToTheme()
{
    if (m_listening)
        return;
    if (!isInProviderScope(this))
        return;
    m_listening = true;
    state::listenWhile(this, containerOf(this), currentThemeProvider,
                       [this](const ThemePtr &, const ThemePtr &) { _render(true); });
}

MarkdownStyle LlmResponseRenderer::markdownStyle() const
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
    listenToTheme();
    const ThemePtr theme = currentTheme(this);
    if (theme != m_theme) {
        m_theme = theme;
        full = true;
    }
    m_lastRebuilt = 0;

    QString chipName;
    bool hasChip = false;
    m_stepPacer.started();
    if (full) {
        m_shownUpTo = 0;
        m_cleaner.reset();
    }
    QStringView source = m_text;
    const bool stepped = m_text.size() - m_shownUpTo > m_stepCharacters;
    if (stepped) {
        qsizetype end = m_shownUpTo + m_stepCharacters;
        if (m_text.at(end).isLowSurrogate())
            --end;
        source = source.left(end);
    }
    m_shownUpTo = source.size();
    QStringView markdown;
    // How much of the text handed to the parser is known to be the same as the last time.
    qsizetype unchanged = 0;
    qsizetype parsedFrom = -1;
    if (!source.isEmpty()) {
        const QStringView cleaned = m_cleaner.clean(source);
        const qsizetype same = m_cleaner.unchangedPrefix();
        // A file line whose name and the start of the body below it stayed is not read again.
        const FileLine &last = m_fileLine;
        if (!(last.hasFile && last.complete && last.bodyFrom < m_cleanedSize
              && same > last.bodyFrom))
            m_fileLine = findFileLine(cleaned);
        m_cleanedSize = cleaned.size();
        hasChip = m_fileLine.hasFile;
        if (hasChip)
            chipName = cleaned.mid(m_fileLine.nameFrom, m_fileLine.nameTo - m_fileLine.nameFrom)
                           .toString();
        parsedFrom = hasChip ? m_fileLine.bodyFrom : 0;
        markdown = cleaned.mid(parsedFrom);
        if (parsedFrom == m_parsedFrom)
            unchanged = std::max<qsizetype>(0, same - parsedFrom);
    } else {
        m_cleaner.reset();
        m_fileLine = FileLine();
        m_cleanedSize = 0;
    }

    // The chip.
    if (full || hasChip != (m_chip != nullptr) || chipName != m_chipName) {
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

    // The blocks: keep the leading ones that did not change, change the first one that did in
    // place when it can (usually the last one, grown by the chunk), build the rest.
    if (full) {
        m_parser = MarkdownBlockParser(markdownStyle());
        m_body->truncate(0);
        const auto &cs = m_theme->colorScheme;
        m_body->setLook(
            MarkdownView::Look{m_theme->textTheme.bodyMedium.color, m_theme->isDark(), cs.primary});
    }
    static const QList<MarkdownBlock> none;
    const QList<MarkdownBlock> &blocks =
        markdown.isEmpty() ? none : m_parser.parse(markdown, unchanged);
    // The cleaner knows what stayed of its own last result, which the parser saw only if it was
    // handed the same part of it.
    m_parsedFrom = markdown.isEmpty() ? -1 : parsedFrom;
    const int shown = m_body->count();
    const int wanted = static_cast<int>(blocks.size());
    // The blocks before the parser's first changed one are the ones shown.
    int keep = static_cast<int>(std::min<qsizetype>(
        std::min(shown, wanted), markdown.isEmpty() ? 0 : m_parser.firstChangedBlock()));
    while (keep < shown && keep < wanted && m_body->blockAt(keep) == blocks[keep])
        ++keep;
    if (keep < shown && keep < wanted
        && m_body->canReplace(keep, blocks[keep], blocks[keep].indent * kIndentStep)) {
        m_body->replace(keep, blocks[keep]);
        ++m_lastRebuilt;
        ++keep;
    }
    m_body->truncate(keep);
    for (int i = keep; i < wanted; ++i) {
        m_body->append(blocks[i], blocks[i].indent * kIndentStep);
        ++m_lastRebuilt;
    }
    m_body->setVisible(wanted > 0);
    updateGeometry();
    m_stepped = m_stepped || stepped;
    if ((m_stepped || m_shownUpTo < m_text.size()) && !m_stepEndQueued) {
        // The layout the update asked for counts too: the step ends after the events queued
        // by now.
        m_stepEndQueued = true;
        QMetaObject::invokeMethod(this, &LlmResponseRenderer::stepEnded, Qt::QueuedConnection);
    }
}

void LlmResponseRenderer::stepEnded()
{
    m_stepEndQueued = false;
    m_stepPacer.finished();
    if (std::exchange(m_stepped, false)) {
        const qint64 cost = std::max<qint64>(1, m_stepPacer.lastCostNs());
        m_stepCharacters = std::clamp<qsizetype>(
            qsizetype(std::min<double>(2.0, double(kStepBudgetNs) / double(cost))
                      * double(m_stepCharacters)),
            kMinStepCharacters, kMaxStepCharacters);
    }
    if (m_shownUpTo < m_text.size()) {
        if (!m_stepTimer) {
            m_stepTimer = new QTimer(this);
            m_stepTimer->setSingleShot(true);
            connect(m_stepTimer, &QTimer::timeout, this, &LlmResponseRenderer::showNextStep);
        }
        if (!m_stepTimer->isActive())
            m_stepTimer->start(int(std::max<qint64>(1, m_stepPacer.waitNs() / 1000000)));
    }
}

QList<MarkdownBlock> LlmResponseRenderer::shownBlocks() const
{
    QList<MarkdownBlock> out;
    for (int i = 0; i < m_body->count(); ++i)
        out.append(m_body->blockAt(i));
    return out;
}

bool LlmResponseRenderer::hasHeightForWidth() const
{
    return true;
}

int LlmResponseRenderer::heightForWidth(int width) const
{
    if (m_body->count() == 0 && !m_chip)
        return 0;
    // With the renderer's own contents margins, which the layout's height leaves out.
    return m_layout->totalHeightForWidth(width);
}

QSize LlmResponseRenderer::sizeHint() const
{
    if (m_body->count() == 0 && !m_chip)
        return QSize(0, 0);
    // At the width the renderer has: the layout's own hint would lay the whole answer out once
    // more at its children's guessed width.
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

QSize LlmResponseRenderer::minimumSizeHint() const
{
    if (m_body->count() == 0 && !m_chip)
        return QSize(0, 0);
    return QWidget::minimumSizeHint();
}

} // namespace quillmere
