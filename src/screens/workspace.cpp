#include "screens/workspace.h"

#include "providers/ai_provider.h"
#include "providers/content_processing_provider.h"
#include "providers/file_system_provider.h"
#include "providers/workspace_content_provider.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/content_sections.h"
#include "screens/workspace_info_panel.h"
#include "screens/workspace_kit.h"
#include "utils/error_text.h"
#include "utils/task_errors.h"
#include "widgets/kit/style_kit.h"
#include "widgets/prompts/prompt_dialogs.h"
#include "widgets/scope/provider_scope.h"

#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace quillmere {

namespace {
/// How often the info panel follows a streamed answer.
constexpr qint64 kStreamingPanelMs = 150;
} // namespace

ContentPreview::ContentPreview(QWidget *parent)
    : QWidget(parent)
    , m_container(containerOf(parent))
{
    setObjectName(QStringLiteral("ContentPreview"));
    m_ctl = new WorkspaceController(
        m_container, [this] { return isShown(); }, this);
    // The pills run the checks and open the prompt dialogs; the dialogs start the runs.
    onAnalyzeTapped = [](ContentPreview *w) {
        const auto model = w->m_container.read(selectedModelProvider);
        QPointer<ContentPreview> self(w);
        showAnalyzeFlow(w, model ? std::optional<AIBrand>(model->brand) : std::nullopt,
                        w->m_container.read(selectedFilesProvider)->size(), [self] {
                            if (self)
                                self->startAnalyze();
                        });
    };
    onEnhanceTapped = [](ContentPreview *w) {
        const auto model = w->m_container.read(selectedModelProvider);
        QPointer<ContentPreview> self(w);
        showEnhanceFlow(w, model ? std::optional<AIBrand>(model->brand) : std::nullopt,
                        w->m_ctl->question(), [self] {
                            if (self)
                                self->startEnhance();
                        });
    };

    // Where the pane is too small for the boxes at their sizes, the workspace scrolls rather
    // than squeezing them; it never scrolls sideways, its rows elide instead.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("workspaceScroll"));
    // A pane is no Tab stop of its own: Tab goes to its controls.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVariant(m_scroll, Variant::plain);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made where the scroll area puts it, inside the provider scope from the start: moving a
    // built tree of widgets styles all of it again.
    auto *body = new QWidget(m_scroll->viewport());
    body->setObjectName(QStringLiteral("workspaceBody"));
    body->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    auto *root = new QVBoxLayout(body);
    // Thin top and bottom margins: at the default window size the boxes fit without scrolling.
    root->setContentsMargins(16, 8, 16, 8);
    root->setSpacing(12);
    m_infoPanel = new WorkspaceInfoPanel(m_ctl, body);
    m_panelLater = new QTimer(this);
    m_panelLater->setSingleShot(true);
    connect(m_panelLater, &QTimer::timeout, this, [this] {
        if (isShown())
            refreshInfoPanel();
    });
    root->addWidget(m_infoPanel);
    m_sections = new ContentSections(m_ctl, body);
    m_sections->onAnalyze = [this] { onAnalyzeTapped(this); };
    m_sections->onEnhance = [this] { onEnhanceTapped(this); };
    root->addWidget(m_sections, 1);
    m_scroll->setWidget(body);

    // 1. After the first frame: restore, then make sure the content-processing service exists.
    QPointer<ContentPreview> self(this);
    m_container.afterFrame([self] {
        if (!self)
            return;
        self->m_ctl->loadContentFromProviders();
        (void)self->m_container.read(contentProcessingServiceProvider);
    });
    m_catchUpTimer = new QTimer(this);
    m_catchUpTimer->setSingleShot(true);
    connect(m_catchUpTimer, &QTimer::timeout, this, [this] { update(0, 0, 1, 1); });
    connect(m_ctl, &WorkspaceController::analysisStreamed, this,
            &ContentPreview::noteAnalysisStreamed);
    connect(m_ctl, &WorkspaceController::questionStreamed, this, [this] {
        m_questionDirty = true;
        update(0, 0, 1, 1); // asks for a frame; the question catches up just before it
    });
    connect(m_ctl, &WorkspaceController::changed, this, &ContentPreview::rebuild);
    connect(m_ctl, &WorkspaceController::notice, this,
            [this](const WorkspaceNotice &notice) { showNotice(this, notice); });

    // The build's watches.
    (void)m_container.read(contentProcessingServiceProvider);
    const auto rebuildOnChange = [this](const auto &, const auto &) { rebuild(); };
    state::listenWhile(this, m_container, aiAnalysisContentProvider,
                       [this](const std::optional<QString> &, const std::optional<QString> &next) {
                           // The run's own writes show with the next painted frame.
                           if (next != m_ctl->aiAnalysis())
                               rebuild();
                       });
    state::listenWhile(this, m_container, questionContentProvider, rebuildOnChange);
    state::listenWhile(this, m_container, isProcessingFilesProvider, rebuildOnChange);
    state::listenWhile(this, m_container, selectedFilesProvider, rebuildOnChange);
    state::listenWhile(this, m_container, processedFilesProvider, rebuildOnChange);
    state::listenWhile(this, m_container, isGeneratingProvider, rebuildOnChange);
    state::listenWhile(this, m_container, currentModelProvider, rebuildOnChange);
    state::listenWhile(this, m_container, aiModelsProvider, rebuildOnChange);
    build();
}

ContentPreview::~ContentPreview()
{
    m_disposed = true;
    // Frames show a streamed answer in place: the shared cell takes it for the next workspace.
    m_ctl->publishAnalysis();
    // The runs are not stopped here: the navigation stopped them before the pane changed.
    if (m_filteredWindow)
        m_filteredWindow->removeEventFilter(this);
    // The boxes going away are no edits; the widgets go before the controller they show.
    disconnect(questionController(), nullptr, m_sections, nullptr);
    disconnect(aiAnalysisController(), nullptr, m_sections, nullptr);
    delete m_scroll;
    delete m_ctl;
    // End the listens now, before the members they reach are gone.
    state::endListens(this);
}

PlainTextBox *ContentPreview::questionController() const
{
    return m_sections->questionBox();
}

PlainTextBox *ContentPreview::aiAnalysisController() const
{
    return m_sections->analysisBox();
}

LargeTextView *ContentPreview::fileContentController() const
{
    return m_sections->contentsBox();
}

QWidget *ContentPreview::analysisView() const
{
    return m_sections->analysisView();
}

QStringList ContentPreview::statisticsValues() const
{
    return m_infoPanel->statisticsValues();
}

// ---------------------------------------------------------------------------------------------
// The build

void ContentPreview::rebuild()
{
    if (m_buildPending || !isShown())
        return;
    m_buildPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_buildPending)
                build();
        },
        Qt::QueuedConnection);
}

void ContentPreview::build()
{
    m_buildPending = false;
    m_analysisDirty = false;
    if (!isShown())
        return;
    m_ctl->catchUpAnalysis(); // the frame shows exactly what has streamed in
    m_ctl->applyRestoreRule();
    refreshInfoPanel();
    QPointer<WorkspaceInfoPanel> panel(m_infoPanel);
    m_container.afterFrame([this, panel] {
        if (panel && isShown())
            panel->syncSelectedModel();
    });
    m_sections->refresh(m_container.read(isGeneratingProvider),
                        m_container.read(isProcessingFilesProvider),
                        m_container.read(processedFilesProvider));
}

void ContentPreview::refreshInfoPanel()
{
    // A streamed answer changes the statistics with every chunk: the cards follow a few times
    // a second, so they are not painted and announced to screen readers for every chunk.
    if (m_container.read(isGeneratingProvider) && m_panelRefreshed.isValid()
        && m_panelRefreshed.elapsed() < kStreamingPanelMs) {
        if (!m_panelLater->isActive())
            m_panelLater->start(int(kStreamingPanelMs - m_panelRefreshed.elapsed()));
        return;
    }
    m_panelLater->stop();
    m_panelRefreshed.start();
    m_infoPanel->refresh();
}

void ContentPreview::catchUp()
{
    const bool streamed = m_analysisDirty;
    if (streamed)
        m_pacer.started();
    build();
    if (!streamed)
        return;
    // The frame is painted right after this event; its cost counts too.
    QTimer::singleShot(0, this, [this] { m_pacer.finished(); });
}

void ContentPreview::noteAnalysisStreamed()
{
    m_analysisDirty = true;
    if (analysisView()->isHidden())
        rebuild(); // the first chunk swaps the field for the rendered view
    else
        // Asks for a frame; the view and the statistics catch up just before it. The page is
        // shown in every layout, the analysis view is not.
        update(0, 0, 1, 1);
}

void ContentPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *w = window();
    if (w != m_filteredWindow) {
        if (m_filteredWindow)
            m_filteredWindow->removeEventFilter(this);
        m_filteredWindow = w;
        w->installEventFilter(this);
    }
}

bool ContentPreview::eventFilter(QObject *watched, QEvent *event)
{
    // A frame is about to be painted: whatever streamed in since the last one goes into it,
    // unless the last catch-up was so recent that the window would do little else.
    if (event->type() == QEvent::UpdateRequest && watched == m_filteredWindow) {
        if (std::exchange(m_questionDirty, false) && isShown())
            m_ctl->publishQuestion();
        if (m_analysisDirty || m_buildPending) {
            const qint64 waitNs = m_pacer.waitNs();
            if (!m_buildPending && waitNs > 0) {
                if (!m_catchUpTimer->isActive())
                    m_catchUpTimer->start(int(waitNs / 1000000) + 1);
            } else {
                catchUp();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The runs

void ContentPreview::startAnalyze()
{
    startDetached(_generateAiSummaries(),
                  errorLead(QStringLiteral("ContentPreview"), QStringLiteral("analyzing")));
}

void ContentPreview::startEnhance()
{
    startDetached(_enhanceQuestion(),
                  errorLead(QStringLiteral("ContentPreview"), QStringLiteral("enhancing")));
}

} // namespace quillmere
