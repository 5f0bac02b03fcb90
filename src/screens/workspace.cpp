#include "screens/workspace.h"

#include "models/ai_model_rules.h"
#include "providers/platform_provider.h"
#include "providers/prompt_rules.h"
#include "widgets/app_shell.h"
#include "widgets/brand_mark.h"
#include "widgets/llm_response_renderer.h"
#include "widgets/prompt_dialogs.h"

#include "platform/browser_launcher.h"
#include "providers/ai_provider.h"
#include "providers/content_processing_provider.h"
#include "providers/custom_prompt_provider.h"
#include "providers/file_system_provider.h"
#include "screens/ai_model_selection_screen.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/prompt_library_screen.h"
#include "utils/console.h"
#include "utils/error_text.h"
#include "utils/task_errors.h"
#include "widgets/content_preview.h"
#include "widgets/current_theme.h"
#include "widgets/elided_label.h"
#include "widgets/icon_font.h"
#include "widgets/large_text_view.h"
#include "widgets/message_bar.h"
#include "widgets/plain_text_box.h"
#include "widgets/progress_ring.h"
#include "widgets/provider_scope.h"
#include "widgets/style_kit.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace quillmere {

const QList<ChatService> &chatServices()
{
    static const QList<ChatService> services{
        {QStringLiteral("chatgpt"), QStringLiteral("ChatGPT"),
         QStringLiteral("images/icons/openai.svg"), QStringLiteral("https://chatgpt.com/")},
        {QStringLiteral("claude"), QStringLiteral("Claude"),
         QStringLiteral("images/icons/anthropic.svg"), QStringLiteral("https://claude.ai/new")},
        {QStringLiteral("gemini"), QStringLiteral("Gemini"),
         QStringLiteral("images/icons/gemini-color.svg"),
         QStringLiteral("https://gemini.google.com/app")},
        {QStringLiteral("aistudio"), QStringLiteral("Google AI Studio"),
         QStringLiteral("images/icons/gemini-color.svg"),
         QStringLiteral("https://aistudio.google.com/prompts/new_chat")},
        {QStringLiteral("grok"), QStringLiteral("Grok"), QStringLiteral("images/icons/grok.svg"),
         QStringLiteral("https://grok.com/")},
        {QStringLiteral("perplexity"), QStringLiteral("Perplexity"),
         QStringLiteral("images/icons/perplexity-color.svg"),
         QStringLiteral("https://www.perplexity.ai/")},
    };
    return services;
}

namespace {

namespace glyph {
constexpr char16_t copy = 0xe14d;
constexpr char16_t fullscreen = 0xe5d0;
constexpr char16_t fullscreenExit = 0xe5d1;
constexpr char16_t refresh = 0xe5d5;
constexpr char16_t stop = 0xe047;
constexpr char16_t stars = icons::autoAwesome;
constexpr char16_t clear = 0xe14c;
constexpr char16_t books = 0xe02f;
constexpr char16_t starBurst = 0xe3e4;
constexpr char16_t dropDown = 0xe5c5;
constexpr char16_t document = icons::description;
constexpr char16_t lines = 0xe242;
constexpr char16_t chars = 0xe262;
constexpr char16_t tokens = icons::dataObject;
constexpr char16_t size = 0xe1db;
constexpr char16_t model = 0xe30d;
} // namespace glyph

const QString kQuestionHint = QStringLiteral(
    "Type a question for your prompt and use AI to enhance it based on the context below...");
const QString kAnalysisHint =
    QStringLiteral("AI analysis will appear here. Select files and click Analyze to generate "
                   "an analysis...");
const QString kContentsHint =
    QStringLiteral("File contents will appear here. Select files or folders to add them as "
                   "context for your prompt...");

/// The question box's field is limited to this many visible lines unless expanded.
constexpr int kQuestionLines = 10;
/// The question box's height unless expanded.
constexpr int kQuestionBoxHeight = 105;
/// A content box's field is at least this high...
constexpr int kContentMinHeight = 200;
/// ... and limited to this many visible lines unless expanded.
constexpr int kContentLines = 20;

/// A framed box. It fills the height its section gives it; its text field stands at its top,
/// as high as `fieldHeight` asks within that room (the rest of the box stays empty), and a
/// corner button and a "Thinking..." pill float over it. Its other children (the rendered
/// analysis) fill it through its layout.
class BoxFrame : public QFrame
{
public:
    explicit BoxFrame(QWidget *parent)
        : QFrame(parent)
    {
        setVariant(this, Variant::field);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(4, 4, 4, 4);
    }
    /// `height` gets the room inside the box and answers the field's height.
    void setField(QWidget *field, int minimumHeight, std::function<int(int room)> height)
    {
        m_field = field;
        m_field->setParent(this);
        m_fieldMinimum = minimumHeight;
        m_fieldHeight = std::move(height);
        updateGeometry();
    }
    QWidget *field() const { return m_field; }
    void setCorner(QWidget *corner) { m_corner = corner; }
    void setPill(QWidget *pill) { m_pill = pill; }
    QSize minimumSizeHint() const override
    {
        QSize s = QFrame::minimumSizeHint();
        if (m_field) {
            const QMargins m = layout()->contentsMargins();
            const int chrome = height() - contentsRect().height() + m.top() + m.bottom();
            s.setHeight(std::max(s.height(), m_fieldMinimum + chrome));
        }
        return s;
    }
    /// No more than the minimum: the sections share their height by their stretch alone.
    QSize sizeHint() const override
    {
        QSize s = QFrame::sizeHint();
        s.setHeight(minimumSizeHint().height());
        return s;
    }
    void place()
    {
        if (m_field && !m_field->isHidden()) {
            const QRect room = contentsRect().marginsRemoved(layout()->contentsMargins());
            const int h = std::clamp(m_fieldHeight(room.height()), 0, std::max(0, room.height()));
            const QRect r(room.topLeft(), QSize(room.width(), h));
            if (m_field->geometry() != r)
                m_field->setGeometry(r);
        }
        if (m_corner) {
            m_corner->move(width() - m_corner->width() - 6, 6);
            m_corner->raise();
        }
        if (m_pill) {
            m_pill->adjustSize();
            m_pill->move(10, 10);
            m_pill->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QFrame::resizeEvent(e);
        place();
    }
    /// A press in the empty part below the field goes to the field.
    void mousePressEvent(QMouseEvent *e) override
    {
        if (m_field && m_field->isVisible() && e->button() == Qt::LeftButton
            && e->position().y() >= m_field->geometry().bottom()) {
            m_field->setFocus(Qt::MouseFocusReason);
            if (auto *edit = qobject_cast<QTextEdit *>(m_field))
                edit->moveCursor(QTextCursor::End);
            return;
        }
        QFrame::mousePressEvent(e);
    }

private:
    QWidget *m_field = nullptr;
    int m_fieldMinimum = 0;
    std::function<int(int)> m_fieldHeight;
    QWidget *m_corner = nullptr;
    QWidget *m_pill = nullptr;
};

QToolButton *iconButton(char16_t g, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    setVariant(b, Variant::icon);
    setLiteralToolTip(b, tooltip);
    b->setAccessibleName(tooltip);
    b->setFixedSize(28, 28);
    b->setProperty("glyph", QVariant::fromValue(int(g)));
    bindTheme(b, [b](const AppTheme &t) {
        b->setIcon(glyphIcon(char16_t(b->property("glyph").toInt()), t.colorScheme.primary, 18));
    });
    return b;
}

void setGlyph(QAbstractButton *b, char16_t g)
{
    if (b->property("glyph").toInt() == int(g))
        return;
    b->setProperty("glyph", QVariant::fromValue(int(g)));
    b->setIcon(glyphIcon(g, currentTheme(b)->colorScheme.primary, 18));
}

QPushButton *textButton(char16_t g, const QString &text, Variant variant, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    setVariant(b, variant);
    b->setProperty("glyph", QVariant::fromValue(int(g)));
    b->setAccessibleName(text);
    bindTheme(b, [b](const AppTheme &t) {
        b->setIcon(glyphIcon(char16_t(b->property("glyph").toInt()), t.colorScheme.primary, 16));
    });
    return b;
}

void setIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text) {
        label->setText(text);
        label->setAccessibleDescription(text);
    }
}

void setPillState(QPushButton *pill, char16_t g, const QString &text)
{
    if (pill->text() != text) {
        pill->setText(text);
        pill->setAccessibleName(text);
    }
    setGlyph(pill, g);
}

bool sameText(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

/// The size of the Open LLM menu's service icons.
constexpr int kMenuIconSize = 20;

/// Menu icons at kMenuIconSize.
class MenuIconStyle final : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_SmallIconSize)
            return kMenuIconSize;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

/// A content box's field, not expanded: as high as its text, at least 200 px, at most 20 lines.
int contentFieldHeight(int content, int twentyLines)
{
    return std::clamp(content, kContentMinHeight, std::max(kContentMinHeight, twentyLines));
}

void showBar(QWidget *context, const QString &text, QColor background, int ms)
{
    MessageBarOptions o;
    o.text = text;
    o.backgroundColor = background;
    o.durationMs = ms;
    o.centred = true;
    showMessageBar(context, o);
}

/// The widest the model chip's text grows before it is cut.
constexpr int kModelChipMaxTextWidth = 360;

/// The size of a file chip's document icon.
constexpr int kChipIconSize = 14;

/// A file chip: a document icon, then the file's base name.
class PathChip final : public PlainLabel
{
public:
    PathChip(const QString &path, QWidget *parent)
        : PlainLabel(parent)
    {
        setObjectName(QStringLiteral("fileChip"));
        setVariant(this, Variant::chip);
        setText(oneLineName(chipLabel(path)));
        setLiteralToolTip(this, path);
        // The icon is painted in the indent.
        setIndent(kChipIconSize + 4);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        QPainter p(this);
        const QRect r = contentsRect();
        const QRect icon(r.left(), r.top() + (r.height() - kChipIconSize) / 2, kChipIconSize,
                         kChipIconSize);
        glyphIcon(glyph::document, currentTheme(this)->colorScheme.primary, kChipIconSize)
            .paint(&p, icon);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up and tear-down

ContentPreview::ContentPreview(QWidget *parent)
    : QWidget(parent)
    , m_container(containerOf(parent))
{
    setObjectName(QStringLiteral("ContentPreview"));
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
                        w->m_question->toPlainText(), [self] {
                            if (self)
                                self->startEnhance();
                        });
    };

    m_question = new PlainTextBox(this);
    m_question->setRightMargin(40);
    m_question->setObjectName(QStringLiteral("questionBox"));
    m_question->setAccessibleName(QStringLiteral("Question"));
    m_analysisEdit = new PlainTextBox(this);
    m_analysisEdit->setRightMargin(40);
    m_analysisEdit->setObjectName(QStringLiteral("analysisBox"));
    m_analysisEdit->setAccessibleName(QStringLiteral("Analysis"));
    // The file contents can be tens of megabytes: a view that lays out only what is on screen.
    m_contents = new LargeTextView(this);
    m_contents->setRightMargin(40);
    m_contents->setObjectName(QStringLiteral("fileContentsBox"));
    m_contents->setAccessibleName(QStringLiteral("File Contents"));
    m_contents->setFrameShape(QFrame::NoFrame);
    m_contents->viewport()->setAutoFillBackground(false);
    setVariant(m_contents, Variant::plain);
    for (auto *box : {m_question, m_analysisEdit}) {
        setVariant(box, Variant::plain);
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        box->setFont(mono);
    }
    m_question->setPlaceholderText(kQuestionHint);
    m_analysisEdit->setPlaceholderText(kAnalysisHint);
    m_contents->setPlaceholderText(kContentsHint);
    bindTheme(this, [this](const AppTheme &t) {
        for (QWidget *box :
             {static_cast<QWidget *>(m_question), static_cast<QWidget *>(m_analysisEdit),
              static_cast<QWidget *>(m_contents)}) {
            QPalette p = box->palette();
            p.setColor(QPalette::Text, t.colorScheme.onSurface);
            p.setColor(QPalette::PlaceholderText,
                       withOpacity(withOpacity(t.colorScheme.onSurface, t.opacity.muted), 0.5));
            box->setPalette(p);
        }
    });

    m_statsDebounce = new QTimer(this);
    m_statsDebounce->setSingleShot(true);
    m_statsDebounce->setInterval(250);
    connect(m_statsDebounce, &QTimer::timeout, this, &ContentPreview::onStatsTimer);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);
    root->addWidget(buildInfoPanel());
    root->addWidget(buildContentSections(), 1);

    // 1. After the first frame: restore, then make sure the content-processing service exists.
    QPointer<ContentPreview> self(this);
    m_container.afterFrame([self] {
        if (!self)
            return;
        self->_loadContentFromProviders();
        (void)self->m_container.read(contentProcessingServiceProvider);
    });
    // 2. Box listeners, in order.
    connect(m_question, &QTextEdit::textChanged, this, &ContentPreview::_updateStats);
    connect(m_analysisEdit, &QTextEdit::textChanged, this, &ContentPreview::_updateStats);
    connect(m_contents, &LargeTextView::textChanged, this, &ContentPreview::_updateStats);
    connect(m_question, &QTextEdit::textChanged, this, &ContentPreview::_syncQuestionToProvider);
    // 3. The cancel flag, from now on (not for its present value).
    state::listenWhile(this, m_container, shouldCancelOperationsProvider,
                       [this](bool, bool raised) {
                           if (!raised)
                               return;
                           _cancelOngoingOperations();
                           if (isShown())
                               m_container.set(shouldCancelOperationsProvider, false);
                       });

    // The build's watches.
    (void)m_container.read(contentProcessingServiceProvider);
    const auto rebuildOnChange = [this](const auto &, const auto &) { rebuild(); };
    state::listenWhile(this, m_container, aiAnalysisContentProvider, rebuildOnChange);
    state::listenWhile(this, m_container, questionContentProvider, rebuildOnChange);
    state::listenWhile(this, m_container, isProcessingFilesProvider, rebuildOnChange);
    state::listenWhile(this, m_container, selectedFilesProvider, rebuildOnChange);
    state::listenWhile(this, m_container, processedFilesProvider, rebuildOnChange);
    state::listenWhile(this, m_container, isGeneratingProvider, rebuildOnChange);
    state::listenWhile(this, m_container, currentModelProvider, rebuildOnChange);
    state::listenWhile(this, m_container, aiModelsProvider, rebuildOnChange);
    state::listenWhile(this, m_container, generatedContentProvider,
                       [this](const std::optional<QString> &, const std::optional<QString> &next) {
                           onGeneratedContentChanged(next);
                       });
    build();
}

ContentPreview::~ContentPreview()
{
    m_disposed = true;
    // The runs are not stopped here: the navigation stopped them before the pane changed.
    disconnect(m_question, nullptr, this, nullptr);
    disconnect(m_analysisEdit, nullptr, this, nullptr);
    disconnect(m_contents, nullptr, this, nullptr);
    m_statsDebounce->stop();
    // End the listens now, before the members they reach are gone.
    delete &state::SubscriptionBag::of(this);
}

void ContentPreview::_loadContentFromProviders()
{
    const auto contents = m_container.read(generatedContentProvider);
    const auto analysis = m_container.read(aiAnalysisContentProvider);
    const auto question = m_container.read(questionContentProvider);
    if (!isShown())
        return;
    if (contents) {
        m_generatedContent = contents;
        setContentsText(*contents);
    }
    if (analysis) {
        m_aiAnalysis = analysis;
        setAnalysisBox(*analysis);
    }
    if (question)
        setQuestionBox(*question);
    rebuild();
}

void ContentPreview::applyRestoreRule()
{
    const auto contents = m_container.read(generatedContentProvider);
    if (contents && !m_generatedContent) {
        m_generatedContent = contents;
        setContentsText(*contents);
    }
    const auto analysis = m_container.read(aiAnalysisContentProvider);
    if (analysis && !m_aiAnalysis) {
        m_aiAnalysis = analysis;
        setAnalysisBox(*analysis);
    }
    const auto question = m_container.read(questionContentProvider);
    if (question && m_question->document()->isEmpty() && !question->isEmpty())
        setQuestionBox(*question);
}

void ContentPreview::onGeneratedContentChanged(const std::optional<QString> &next)
{
    if (!isShown())
        return;
    if (next && (!m_generatedContent || !sameText(*next, *m_generatedContent))) {
        m_generatedContent = next;
        setContentsText(*next);
        rebuild();
    } else if (!next && m_generatedContent) {
        m_generatedContent.reset();
        setContentsText(QString());
        rebuild();
    }
}

void ContentPreview::setContentsText(const QString &text)
{
    m_contents->setPlainText(text);
}

QString ContentPreview::contentsText()
{
    return m_contents->toPlainText();
}

void ContentPreview::setAnalysisBox(const QString &text)
{
    m_analysisEdit->setPlainText(text);
    m_analysisEdit->moveCursor(QTextCursor::End);
}

void ContentPreview::setQuestionBox(const QString &text)
{
    m_question->setPlainText(text);
    m_question->moveCursor(QTextCursor::End);
}

void ContentPreview::_updateStats()
{
    m_statsDebounce->start();
}

void ContentPreview::onStatsTimer()
{
    if (!isShown())
        return;
    rebuild();
    const QString text = contentsText();
    if (!m_generatedContent || !sameText(text, *m_generatedContent)) {
        m_generatedContent = text;
        m_container.set(generatedContentProvider, std::optional<QString>(text));
    }
}

void ContentPreview::_syncQuestionToProvider()
{
    const QString text = m_question->toPlainText();
    if (text != m_container.read(questionContentProvider).value_or(QString()))
        m_container.set(questionContentProvider, std::optional<QString>(text));
}

void ContentPreview::_cancelOngoingOperations()
{
    if (!isShown())
        return;
    m_isEnhancing = false;
    rebuild();
    m_container.set(isGeneratingProvider, false);
    if (m_enhanceCancelToken)
        m_enhanceCancelToken->cancel();
    if (m_analysisCancelToken)
        m_analysisCancelToken->cancel();
}

void ContentPreview::_toggleQuestionExpansion()
{
    m_isQuestionExpanded = !m_isQuestionExpanded;
    rebuild();
}

void ContentPreview::_toggleAiAnalysisExpansion()
{
    m_isAiAnalysisExpanded = !m_isAiAnalysisExpanded;
    rebuild();
}

void ContentPreview::_toggleFileContentExpansion()
{
    m_isFileContentExpanded = !m_isFileContentExpanded;
    rebuild();
}

// ---------------------------------------------------------------------------------------------
// Info panel

QWidget *ContentPreview::buildStatsCard(const QString &label, char16_t g, QLabel **value)
{
    auto *card = new QFrame(this);
    setVariant(card, Variant::field);
    card->setAccessibleName(label);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    auto *icon = plainLabel(QString(), card);
    icon->setFixedSize(32, 32);
    icon->setAlignment(Qt::AlignCenter);
    setVariant(icon, Variant::pill);
    bindTheme(icon, [icon, g](const AppTheme &t) {
        icon->setPixmap(glyphIcon(g, t.colorScheme.primary, 18).pixmap(18, 18));
    });
    row->addWidget(icon);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    auto *title = plainLabel(QString(), card);
    setVariant(title, Variant::muted);
    if (label == QLatin1String("Tokens")) {
        title->setTextFormat(Qt::RichText);
        title->setText(QStringLiteral("Tokens <small style=\"opacity:0.6\">(Est.)</small>"));
        title->setAccessibleName(QStringLiteral("Tokens (Est.)"));
    } else {
        title->setText(label);
        title->setAccessibleName(label);
    }
    auto *v = new ElidedLabel(QStringLiteral("0"), card);
    v->setAccessibleDescription(v->text());
    setVariant(v, Variant::bodyStrong);
    v->setMinimumWidth(10);
    v->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    v->setAccessibleName(label);
    col->addWidget(title);
    col->addWidget(v);
    row->addLayout(col, 1);
    *value = v;
    return card;
}

QWidget *ContentPreview::buildInfoPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("infoPanel"));
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto *actions = new QHBoxLayout;
    m_modelChip = textButton(glyph::model, QString(), Variant::chip, panel);
    m_modelChip->setObjectName(QStringLiteral("modelChip"));
    connect(m_modelChip, &QPushButton::clicked, this, [this] {
        AppShellNavigationExtension::navigateTo(this, AIModelSelectionScreen::create());
    });
    actions->addWidget(m_modelChip);
    m_promptsLibrary =
        textButton(glyph::books, QStringLiteral("Prompts Library"), Variant::chip, panel);
    connect(m_promptsLibrary, &QPushButton::clicked, this, [this] {
        AppShellNavigationExtension::navigateTo(this, PromptLibraryScreen::create());
    });
    actions->addWidget(m_promptsLibrary);
    actions->addStretch(1);
    m_clear = textButton(glyph::clear, QStringLiteral("Clear"), Variant::text, panel);
    connect(m_clear, &QPushButton::clicked, this, &ContentPreview::_clearContent);
    actions->addWidget(m_clear);
    m_copy = textButton(glyph::copy, QStringLiteral("Copy"), Variant::text, panel);
    connect(m_copy, &QPushButton::clicked, this, &ContentPreview::copyAll);
    actions->addWidget(m_copy);
    m_openLlm = textButton(glyph::starBurst, QStringLiteral("Open LLM"), Variant::pill, panel);
    setLiteralToolTip(m_openLlm, QStringLiteral("Open LLM"));
    m_llmMenu = new QMenu(m_openLlm);
    for (const auto &service : chatServices()) {
        auto *a = m_llmMenu->addAction(service.label);
        QFont bold = a->font();
        bold.setBold(true);
        a->setFont(bold);
        a->setData(service.value);
        connect(a, &QAction::triggered, this, [this, value = service.value] {
            startDetached(openLlm(value), errorLead(QStringLiteral("ContentPreview"),
                                                    QStringLiteral("opening an LLM")));
        });
    }
    m_llmMenu->addSeparator();
    auto *noteAction = new QWidgetAction(m_llmMenu);
    auto *note = plainLabel(QStringLiteral("Question, Anlysis and File Contents are automatically "
                                           "copied paste it when you open the LLM"));
    note->setWordWrap(true);
    note->setMaximumWidth(260);
    note->setContentsMargins(12, 6, 12, 6);
    setVariant(note, Variant::hint);
    QFont small = note->font();
    small.setItalic(true);
    small.setPointSizeF(small.pointSizeF() * 0.85);
    note->setFont(small);
    noteAction->setDefaultWidget(note);
    noteAction->setEnabled(false);
    m_llmMenu->addAction(noteAction);
    // The services' icons: 20 by 20, in the theme's one ink.
    auto *menuStyle = new MenuIconStyle;
    menuStyle->setParent(m_llmMenu);
    m_llmMenu->setStyle(menuStyle);
    bindTheme(m_openLlm, [this](const AppTheme &t) {
        const QColor ink = brandMarkInk(t);
        const auto actions = m_llmMenu->actions();
        for (int i = 0; i < chatServices().size() && i < actions.size(); ++i) {
            QIcon icon;
            for (const qreal ratio : {1.0, 2.0, m_llmMenu->devicePixelRatioF()})
                icon.addPixmap(brandMark(chatServices()[i].iconAsset, kMenuIconSize, ratio, ink));
            actions[i]->setIcon(icon);
        }
    });
    m_openLlm->setMenu(m_llmMenu);
    actions->addWidget(m_openLlm);
    col->addLayout(actions);

    auto *stats = new QHBoxLayout;
    stats->setSpacing(10);
    stats->addWidget(buildStatsCard(QStringLiteral("Lines"), glyph::lines, &m_linesValue), 1);
    stats->addWidget(buildStatsCard(QStringLiteral("Chars"), glyph::chars, &m_charsValue), 1);
    stats->addWidget(buildStatsCard(QStringLiteral("Tokens"), glyph::tokens, &m_tokensValue), 1);
    stats->addWidget(buildStatsCard(QStringLiteral("Size"), glyph::size, &m_sizeValue), 1);
    col->addLayout(stats);
    return panel;
}

QStringList ContentPreview::statisticsValues() const
{
    return {m_linesValue->text(), m_charsValue->text(), m_tokensValue->text(), m_sizeValue->text()};
}

void ContentPreview::refreshStats()
{
    StatsTotals totals;
    totals.add(m_contentStats, contentsText());
    totals.add(m_questionStats, m_question->toPlainText());
    totals.add(m_analysisStats, analysisText());
    setIfChanged(m_linesValue, QString::number(totals.lines));
    setIfChanged(m_charsValue, QString::number(totals.characters));
    setIfChanged(m_tokensValue, tokenRangeText(totals.tokens));
    setIfChanged(m_sizeValue, FileStats::formatSize(totals.bytes));
}

void ContentPreview::syncSelectedModel()
{
    if (const auto target = panelSyncTarget(m_container.read(currentModelProvider),
                                            m_container.read(selectedModelProvider),
                                            m_container.read(aiModelsProvider)))
        m_container.set(selectedModelProvider, target);
}

void ContentPreview::_clearContent()
{
    if (!isShown() || m_isClearing)
        return;
    m_isClearing = true;
    struct Lower
    {
        bool &flag;
        ~Lower() { flag = false; }
    } lower{m_isClearing};
    m_generatedContent.reset();
    m_aiAnalysis.reset();
    setContentsText(QString());
    m_analysisEdit->clear();
    m_question->clear();
    rebuild();
    m_container.notifier(selectedFilesProvider).clear();
    m_container.notifier(processedFilesProvider).clear();
    m_container.set(generatedContentProvider, std::optional<QString>());
    m_container.set(aiAnalysisContentProvider, std::optional<QString>());
    m_container.set(questionContentProvider, std::optional<QString>());
}

void ContentPreview::copyAll()
{
    const QString text = joinForCopy(m_question->toPlainText(), analysisText(), contentsText());
    const auto theme = currentTheme(this);
    if (text.isEmpty()) {
        showBar(this, QStringLiteral("No content to copy"), theme->colorScheme.secondary, 500);
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    showBar(this, QStringLiteral("Copied to clipboard"), theme->colorScheme.primary, 500);
}

QCoro::Task<> ContentPreview::openLlm(QString value)
{
    const ChatService *service = nullptr;
    for (const auto &s : chatServices()) {
        if (s.value == value)
            service = &s;
    }
    if (!service)
        co_return;
    const QString text = joinForCopy(m_question->toPlainText(), analysisText(), contentsText());
    const auto theme = currentTheme(this);
    if (text.isEmpty()) {
        showBar(this, QStringLiteral("No content to send"), theme->colorScheme.secondary, 500);
        co_return;
    }
    QGuiApplication::clipboard()->setText(text);
    QPointer<ContentPreview> self(this);
    const QString label = service->label;
    const QUrl url(service->url);
    QString failure;
    bool opened = false;
    try {
        auto launcher = m_container.read(browserLauncherProvider);
        if (launcher) {
            const bool can = co_await launcher->canLaunch(url);
            if (can) {
                co_await launcher->launch(url);
                opened = true;
            }
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self || !self->isShown())
        co_return;
    if (!failure.isNull()) {
        showBar(this, QStringLiteral("Error opening ") + label + QStringLiteral(": ") + failure,
                theme->colorScheme.error, 1000);
    } else if (opened) {
        showBar(this,
                QStringLiteral("Opening ") + label
                    + QStringLiteral(". Content copied to clipboard.\nIf prompt doesn't "
                                     "automatically load, paste it manually."),
                theme->colorScheme.primary, 2000);
    } else {
        showBar(this, QStringLiteral("Could not open ") + label, theme->colorScheme.error, 1000);
    }
}

// ---------------------------------------------------------------------------------------------
// Sections

QWidget *ContentPreview::sectionHeader(const QString &title, const QString &copyTooltip,
                                       QWidget *source, const QString &message,
                                       QHBoxLayout **rowOut)
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = plainLabel(title, header);
    setVariant(label, Variant::heading);
    row->addWidget(label);
    auto *copy = iconButton(glyph::copy, copyTooltip, header);
    connect(copy, &QToolButton::clicked, this, [this, source, message] {
        QGuiApplication::clipboard()->setText(source == m_contents ? contentsText()
                                              : source == m_analysisEdit
                                                  ? analysisText()
                                                  : m_question->toPlainText());
        showBar(this, message, currentTheme(this)->colorScheme.primary, 500);
    });
    row->addWidget(copy);
    if (rowOut)
        *rowOut = row;
    return header;
}

QWidget *ContentPreview::makeAnalysisView(QWidget *parent)
{
    // The rendered answer takes the height of its content; this area scrolls it and stops at
    // its ends.
    auto *view = new QScrollArea(parent);
    view->setObjectName(QStringLiteral("analysisView"));
    view->setAccessibleName(QStringLiteral("Analysis"));
    view->setWidgetResizable(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVariant(view, Variant::plain);
    auto *renderer = new LlmResponseRenderer(view);
    renderer->setObjectName(QStringLiteral("analysisRenderer"));
    view->setWidget(renderer);
    return view;
}

void ContentPreview::setAnalysisViewText(const QString &text)
{
    auto *view = static_cast<QScrollArea *>(m_analysisView);
    auto *bar = view->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    const int kept = bar->value();
    static_cast<LlmResponseRenderer *>(view->widget())->setText(text);
    bar->setValue(atEnd ? bar->maximum() : kept);
}

QWidget *ContentPreview::buildContentSections()
{
    auto *sections = new QWidget(this);
    sections->setObjectName(QStringLiteral("ContentSections"));
    m_sectionsLayout = new QVBoxLayout(sections);
    m_sectionsLayout->setContentsMargins(0, 0, 0, 0);
    m_sectionsLayout->setSpacing(8);

    // Question.
    m_questionSection = new QWidget(sections);
    {
        auto *col = new QVBoxLayout(m_questionSection);
        col->setContentsMargins(0, 0, 0, 0);
        QHBoxLayout *row = nullptr;
        col->addWidget(sectionHeader(QStringLiteral("Question"), QStringLiteral("Copy question"),
                                     m_question, QStringLiteral("Question copied to clipboard"),
                                     &row));
        row->addStretch(1);
        m_enhance =
            textButton(glyph::stars, QStringLiteral("Enhance"), Variant::pill, m_questionSection);
        m_enhance->setObjectName(QStringLiteral("enhanceButton"));
        connect(m_enhance, &QPushButton::clicked, this, [this] {
            if (!m_isEnhancing) {
                onEnhanceTapped(this);
            } else if (layout() != WorkspaceLayout::question && m_enhanceCancelToken) {
                m_enhanceCancelToken->cancel();
            }
        });
        row->addWidget(m_enhance);
        auto *frame = new BoxFrame(m_questionSection);
        // Not expanded, the box is 105 px high and the field shows at most 10 lines; expanded,
        // the field fills the box.
        frame->setField(m_question, 0, [this](int room) {
            return layout() == WorkspaceLayout::question
                       ? room
                       : std::min(room, m_question->heightForLines(kQuestionLines));
        });
        m_questionFullscreen =
            iconButton(glyph::fullscreen, QStringLiteral("Enter fullscreen"), frame);
        connect(m_questionFullscreen, &QToolButton::clicked, this,
                &ContentPreview::_toggleQuestionExpansion);
        frame->setCorner(m_questionFullscreen);
        m_questionThinking = plainLabel(QStringLiteral("Thinking..."), frame);
        setVariant(m_questionThinking, Variant::pill);
        frame->setPill(m_questionThinking);
        m_questionFrame = frame;
        col->addWidget(frame, 1);
    }
    m_sectionsLayout->addWidget(m_questionSection);

    // Analysis. Its header stands apart from its box, so that the box alone takes the 3 of the
    // 3 : 4 split with the file-contents section.
    m_analysisSection = new QWidget(sections);
    {
        auto *col = new QVBoxLayout(m_analysisSection);
        col->setContentsMargins(0, 0, 0, 0);
        QHBoxLayout *row = nullptr;
        m_analysisHeader =
            sectionHeader(QStringLiteral("Analysis"), QStringLiteral("Copy AI analysis"),
                          m_analysisEdit, QStringLiteral("AI analysis copied to clipboard"), &row);
        m_sectionsLayout->addWidget(m_analysisHeader);
        row->addStretch(1);
        m_analyze =
            textButton(glyph::stars, QStringLiteral("Analyze"), Variant::pill, m_analysisSection);
        m_analyze->setObjectName(QStringLiteral("analyzeButton"));
        connect(m_analyze, &QPushButton::clicked, this, [this] {
            if (m_container.read(isGeneratingProvider)) {
                if (m_analysisCancelToken)
                    m_analysisCancelToken->cancel();
            } else {
                onAnalyzeTapped(this);
            }
        });
        row->addWidget(m_analyze);
        auto *frame = new BoxFrame(m_analysisSection);
        frame->setAccessibleName(QStringLiteral("Analysis"));
        frame->setField(m_analysisEdit, kContentMinHeight, [this](int room) {
            return layout() == WorkspaceLayout::analysis
                       ? room
                       : contentFieldHeight(m_analysisEdit->contentHeight(),
                                            m_analysisEdit->heightForLines(kContentLines));
        });
        connect(m_analysisEdit->document()->documentLayout(),
                &QAbstractTextDocumentLayout::documentSizeChanged, frame, &BoxFrame::place);
        m_analysisView = makeAnalysisView(frame);
        frame->layout()->addWidget(m_analysisView);
        m_analysisView->hide();
        m_analysisFullscreen =
            iconButton(glyph::fullscreen, QStringLiteral("Enter fullscreen"), frame);
        connect(m_analysisFullscreen, &QToolButton::clicked, this,
                &ContentPreview::_toggleAiAnalysisExpansion);
        frame->setCorner(m_analysisFullscreen);
        m_analysisThinking = plainLabel(QStringLiteral("Thinking..."), frame);
        setVariant(m_analysisThinking, Variant::pill);
        frame->setPill(m_analysisThinking);
        m_analysisFrame = frame;
        col->addWidget(frame, 1);
    }
    m_sectionsLayout->addWidget(m_analysisSection, 3);

    // File contents.
    m_contentsSection = new QWidget(sections);
    {
        auto *col = new QVBoxLayout(m_contentsSection);
        col->setContentsMargins(0, 0, 0, 0);
        QHBoxLayout *row = nullptr;
        col->addWidget(sectionHeader(QStringLiteral("File Contents"),
                                     QStringLiteral("Copy file contents"), m_contents,
                                     QStringLiteral("File contents copied to clipboard"), &row));
        m_reload = iconButton(glyph::refresh,
                              QStringLiteral("Reload file contents (Use if files changed)"),
                              m_contentsSection);
        connect(m_reload, &QToolButton::clicked, this, [this] {
            if (!m_container.read(selectedFilesProvider)->isEmpty())
                m_container.notifier(selectedFilesProvider).refreshFiles();
        });
        row->addWidget(m_reload);
        m_reloadSpinner = new ProgressRing(m_contentsSection, 18);
        row->addWidget(m_reloadSpinner);
        row->addStretch(1);
        auto *scroll = new QScrollArea(m_contentsSection);
        scroll->setObjectName(QStringLiteral("fileChipRow"));
        scroll->setFixedHeight(32);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("background: transparent;"));
        m_chipRow = new QWidget;
        auto *chips = new QHBoxLayout(m_chipRow);
        chips->setContentsMargins(0, 0, 0, 0);
        chips->setSpacing(6);
        chips->addStretch(1);
        scroll->setWidget(m_chipRow);
        m_chipScroll = scroll;
        col->addWidget(scroll);
        auto *frame = new BoxFrame(m_contentsSection);
        frame->setField(m_contents, kContentMinHeight, [this](int room) {
            return layout() == WorkspaceLayout::fileContents
                       ? room
                       : contentFieldHeight(m_contents->contentHeight(),
                                            m_contents->heightForLines(kContentLines));
        });
        connect(m_contents, &LargeTextView::textChanged, frame, &BoxFrame::place);
        connect(m_contents->horizontalScrollBar(), &QScrollBar::rangeChanged, frame,
                &BoxFrame::place);
        m_contentsFrame = frame;
        m_contentsFullscreen =
            iconButton(glyph::fullscreen, QStringLiteral("Enter fullscreen"), frame);
        connect(m_contentsFullscreen, &QToolButton::clicked, this,
                &ContentPreview::_toggleFileContentExpansion);
        frame->setCorner(m_contentsFullscreen);
        col->addWidget(frame, 1);
    }
    m_sectionsLayout->addWidget(m_contentsSection, 4);
    return sections;
}

// ---------------------------------------------------------------------------------------------
// The build

void ContentPreview::rebuild()
{
    if (m_buildPending || !isShown())
        return;
    m_buildPending = true;
    QMetaObject::invokeMethod(this, &ContentPreview::build, Qt::QueuedConnection);
}

QString ContentPreview::analysisText()
{
    if (m_analysisRevision != m_analysisEdit->document()->revision()) {
        m_analysisText = m_analysisEdit->toPlainText();
        m_analysisRevision = m_analysisEdit->document()->revision();
    }
    return m_analysisText;
}

void ContentPreview::build()
{
    m_buildPending = false;
    if (!isShown())
        return;
    applyRestoreRule();

    const bool generating = m_container.read(isGeneratingProvider);
    const bool processing = m_container.read(isProcessingFilesProvider);
    const auto processed = m_container.read(processedFilesProvider);

    // Info panel.
    const auto model =
        chipModel(m_container.read(currentModelProvider), m_container.read(aiModelsProvider));
    const QString modelName = model ? model->name : QString();
    const QString chipName = oneLineName(modelName);
    if (m_modelChip->accessibleName() != chipName) {
        // A long name is cut, so the info panel keeps its width; the tooltip has it whole.
        m_modelChip->ensurePolished();
        const QString shown =
            elidedLine(m_modelChip->fontMetrics(), chipName, kModelChipMaxTextWidth);
        setLiteralText(m_modelChip, shown);
        m_modelChip->setAccessibleName(chipName);
        setLiteralToolTip(m_modelChip, shown == chipName ? QString() : modelName);
    }
    m_clear->setVisible(
        clearVisible(m_generatedContent, m_aiAnalysis, contentsText(),
                     m_analysisEdit->document()->isEmpty() ? QString() : QStringLiteral("x")));
    refreshStats();
    QPointer<ContentPreview> self(this);
    m_container.afterFrame([self] {
        if (self && self->isShown())
            self->syncSelectedModel();
    });

    // Layout.
    const WorkspaceLayout l = layout();
    m_questionSection->setVisible(l == WorkspaceLayout::standard || l == WorkspaceLayout::question);
    const bool analysisShown = l == WorkspaceLayout::standard || l == WorkspaceLayout::analysis;
    m_analysisHeader->setVisible(analysisShown);
    m_analysisSection->setVisible(analysisShown);
    m_contentsSection->setVisible(l == WorkspaceLayout::standard
                                  || l == WorkspaceLayout::fileContents);
    const bool questionExpanded = l == WorkspaceLayout::question;
    m_sectionsLayout->setStretchFactor(m_questionSection, questionExpanded ? 1 : 0);
    if (questionExpanded) {
        m_questionFrame->setMinimumHeight(0);
        m_questionFrame->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_questionFrame->setFixedHeight(kQuestionBoxHeight);
    }
    const auto fs = [](QToolButton *b, bool expanded) {
        setGlyph(b, expanded ? glyph::fullscreenExit : glyph::fullscreen);
        const QString tip =
            expanded ? QStringLiteral("Exit fullscreen") : QStringLiteral("Enter fullscreen");
        if (b->toolTip() != tip) {
            setLiteralToolTip(b, tip);
            b->setAccessibleName(tip);
        }
    };
    fs(m_questionFullscreen, questionExpanded);
    fs(m_analysisFullscreen, l == WorkspaceLayout::analysis);
    fs(m_contentsFullscreen, l == WorkspaceLayout::fileContents);

    // Question.
    m_question->setPlaceholderText(m_isEnhancing ? QString() : kQuestionHint);
    m_questionThinking->setVisible(m_isEnhancing && m_question->document()->isEmpty());
    if (!m_isEnhancing)
        setPillState(m_enhance, glyph::stars, QStringLiteral("Enhance"));
    else if (questionExpanded)
        setPillState(m_enhance, glyph::stars, QStringLiteral("Enhancing..."));
    else
        setPillState(m_enhance, glyph::stop, QStringLiteral("Enhancing..."));

    // Analysis.
    const bool hasAnalysis = m_aiAnalysis && !m_aiAnalysis->isEmpty();
    const bool thinking = generating && !hasAnalysis;
    m_analysisEdit->setVisible(!hasAnalysis);
    m_analysisView->setVisible(hasAnalysis);
    if (hasAnalysis && !sameText(*m_aiAnalysis, m_renderedAnalysis)) {
        m_renderedAnalysis = *m_aiAnalysis;
        setAnalysisViewText(m_renderedAnalysis);
    }
    m_analysisEdit->setPlaceholderText(thinking ? QString() : kAnalysisHint);
    m_analysisThinking->setVisible(thinking);
    setPillState(m_analyze, generating ? glyph::stop : glyph::stars,
                 generating ? QStringLiteral("Analyzing...") : QStringLiteral("Analyze"));

    // File contents.
    m_reload->setVisible(!processing);
    m_reloadSpinner->setVisible(processing);
    if (!m_chipsFor || processed.get() != m_chipsFor.get()) {
        m_chipsFor =
            processed ? std::shared_ptr<const void>(processed) : std::make_shared<const int>(0);
        auto *chips = static_cast<QHBoxLayout *>(m_chipRow->layout());
        while (chips->count() > 1) {
            auto *item = chips->takeAt(0);
            delete item->widget();
            delete item;
        }
        const QStringList paths = processed ? processed->paths() : QStringList();
        for (int i = 0; i < paths.size(); ++i) {
            chips->insertWidget(i, new PathChip(paths[i], m_chipRow));
        }
        m_chipScroll->setVisible(!paths.isEmpty());
    }
    for (auto *frame : {m_questionFrame, m_analysisFrame, m_contentsFrame})
        static_cast<BoxFrame *>(frame)->place();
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

QCoro::Task<> ContentPreview::_generateAiSummaries()
{
    if (m_container.read(selectedFilesProvider)->isEmpty())
        co_return;
    QPointer<ContentPreview> self(this);
    state::Container &container = m_container;
    container.set(isGeneratingProvider, true);
    if (m_analysisCancelToken)
        m_analysisCancelToken->cancel();
    auto token = std::make_shared<CancellationToken>();
    m_analysisCancelToken = token;
    QString buffer;
    try {
        auto service = container.read(aiProvider);
        m_aiAnalysis.reset();
        m_analysisEdit->clear();
        rebuild();
        container.set(aiAnalysisContentProvider, std::optional<QString>());
        const auto chosen = container.read(selectedAnalysisPromptProvider);
        const QString content = contentsText();
        const QString prompt = analysisRunPrompt(
            chosen ? std::optional<QString>(chosen->prompt) : std::nullopt, content);
        auto stream = service->generateWithPromptAndContent(content, prompt);
        for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
            if (!self || !self->isShown())
                co_return; // the workspace is gone: change nothing further
            if (token->isCancelled())
                break;
            if (!(*it).isEmpty())
                buffer += *it;
            m_aiAnalysis = buffer;
            setAnalysisBox(buffer);
            rebuild();
            container.set(aiAnalysisContentProvider, std::optional<QString>(buffer));
        }
        if (!self || !self->isShown())
            co_return;
        m_aiAnalysis = buffer;
        setAnalysisBox(buffer);
        rebuild();
        container.set(aiAnalysisContentProvider, std::optional<QString>(buffer));
    } catch (...) {
        consoleLine(QStringLiteral("[DEBUG] Error in _generateAiSummaries: ")
                    + errorText(std::current_exception()));
    }
    if (!self || !self->isShown())
        co_return;
    container.set(isGeneratingProvider, false);
}

QCoro::Task<> ContentPreview::_enhanceQuestion()
{
    const QString question = m_question->toPlainText().trimmed();
    if (question.isEmpty())
        co_return;
    QPointer<ContentPreview> self(this);
    state::Container &container = m_container;
    if (m_enhanceCancelToken)
        m_enhanceCancelToken->cancel();
    auto token = std::make_shared<CancellationToken>();
    m_enhanceCancelToken = token;
    m_isEnhancing = true;
    m_question->clear();
    rebuild();
    container.set(questionContentProvider, std::optional<QString>(QString()));
    try {
        auto service = container.read(aiProvider);
        auto stream = service->enhanceQuestionStream(
            question, m_aiAnalysis.value_or(QString()), token,
            container.read(selectedImproverPromptProvider), contentsText());
        for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
            if (!self || !self->isShown())
                co_return;
            if (token->isCancelled())
                break;
            setQuestionBox(*it);
            container.set(questionContentProvider, std::optional<QString>(*it));
            rebuild();
        }
    } catch (...) {
        // Not reported to the user.
    }
    if (!self || !self->isShown())
        co_return;
    m_isEnhancing = false;
    rebuild();
}

} // namespace quillmere
