#include "screens/content_sections.h"

#include "providers/ai_provider.h"
#include "providers/file_system_provider.h"
#include "screens/workspace_controller.h"
#include "screens/workspace_kit.h"
#include "widgets/files/file_chip_strip.h"
#include "widgets/files/large_text_view.h"
#include "widgets/kit/plain_text_box.h"
#include "widgets/kit/progress_ring.h"
#include "widgets/markdown/llm_response_renderer.h"
#include "widgets/markdown/markdown_view.h"
#include "widgets/scope/current_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmere {

namespace {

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

/// The width kept free at a box's right edge for its corner button.
constexpr int kCornerColumn = 40;
/// How often a view following the answer's end jumps to it while the answer is shown in steps.
constexpr int kFollowEndMs = 150;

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
        // The right-hand column belongs to the corner button: no field, scroll bar or
        // rendered text runs under it. The field reaches the frame at top and bottom, so the
        // boxes take no height beyond their fields'.
        l->setContentsMargins(4, 0, kCornerColumn, 0);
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

/// A content box's field, not expanded: as high as its text, at least 200 px, at most 20 lines.
int contentFieldHeight(int content, int twentyLines)
{
    return std::clamp(content, kContentMinHeight, std::max(kContentMinHeight, twentyLines));
}

} // namespace

ContentSections::ContentSections(WorkspaceController *controller, QWidget *parent)
    : QWidget(parent)
    , m_ctl(controller)
{
    setObjectName(QStringLiteral("ContentSections"));
    m_question = new PlainTextBox(this);
    m_question->setObjectName(QStringLiteral("questionBox"));
    m_question->setAccessibleName(QStringLiteral("Question"));
    m_analysisEdit = new PlainTextBox(this);
    m_analysisEdit->setObjectName(QStringLiteral("analysisBox"));
    m_analysisEdit->setAccessibleName(QStringLiteral("Analysis"));
    // The file contents can be tens of megabytes: a view that lays out only what is on screen.
    m_contents = new LargeTextView(this);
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

    // The boxes forward the user's edits; the controller's texts come back to them.
    connect(m_question, &QTextEdit::textChanged, this, [this] {
        if (!m_settingBox)
            m_ctl->questionEdited(m_question->text());
    });
    connect(m_analysisEdit, &QTextEdit::textChanged, this, [this] {
        if (!m_settingBox)
            m_ctl->analysisEdited(m_analysisEdit->text());
    });
    connect(m_ctl, &WorkspaceController::questionReplaced, this, &ContentSections::showQuestion);
    connect(m_ctl, &WorkspaceController::analysisTextReplaced, this,
            &ContentSections::showAnalysisText);
    connect(m_ctl, &WorkspaceController::contentsReplaced, this, &ContentSections::showContents);

    auto *sections = this;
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
                                     &WorkspaceController::copyQuestion, &row));
        row->addStretch(1);
        m_enhance = textButton(icons::autoAwesome, QStringLiteral("Enhance"), Variant::pill,
                               m_questionSection);
        m_enhance->setObjectName(QStringLiteral("enhanceButton"));
        connect(m_enhance, &QPushButton::clicked, this, [this] {
            if (!m_ctl->isEnhancing())
                onEnhance();
            else if (m_ctl->layout() != WorkspaceLayout::question)
                m_ctl->cancelEnhance();
        });
        row->addWidget(m_enhance);
        auto *frame = new BoxFrame(m_questionSection);
        // Not expanded, the box is 105 px high and the field shows at most 10 lines; expanded,
        // the field fills the box.
        frame->setField(m_question, 0, [this](int room) {
            return m_ctl->layout() == WorkspaceLayout::question
                       ? room
                       : std::min(room, m_question->heightForLines(kQuestionLines));
        });
        m_questionFullscreen =
            iconButton(icons::fullscreen, QStringLiteral("Enter fullscreen"), frame);
        connect(m_questionFullscreen, &QToolButton::clicked, m_ctl,
                &WorkspaceController::toggleQuestionExpansion);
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
                          &WorkspaceController::copyAnalysis, &row);
        m_sectionsLayout->addWidget(m_analysisHeader);
        row->addStretch(1);
        m_analyze = textButton(icons::autoAwesome, QStringLiteral("Analyze"), Variant::pill,
                               m_analysisSection);
        m_analyze->setObjectName(QStringLiteral("analyzeButton"));
        connect(m_analyze, &QPushButton::clicked, this, [this] {
            if (m_ctl->container().read(isGeneratingProvider)) {
                m_ctl->cancelAnalysis();
            } else {
                onAnalyze();
            }
        });
        row->addWidget(m_analyze);
        auto *frame = new BoxFrame(m_analysisSection);
        frame->setAccessibleName(QStringLiteral("Analysis"));
        frame->setField(m_analysisEdit, kContentMinHeight, [this](int room) {
            return m_ctl->layout() == WorkspaceLayout::analysis
                       ? room
                       : contentFieldHeight(m_analysisEdit->contentHeight(),
                                            m_analysisEdit->heightForLines(kContentLines));
        });
        connect(m_analysisEdit->document()->documentLayout(),
                &QAbstractTextDocumentLayout::documentSizeChanged, frame, &BoxFrame::place);
        // The rendered analysis is built with the first answer (analysisView()).
        m_analysisFullscreen =
            iconButton(icons::fullscreen, QStringLiteral("Enter fullscreen"), frame);
        connect(m_analysisFullscreen, &QToolButton::clicked, m_ctl,
                &WorkspaceController::toggleAiAnalysisExpansion);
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
                                     QStringLiteral("Copy file contents"),
                                     &WorkspaceController::copyContents, &row));
        m_reload = iconButton(icons::refresh,
                              QStringLiteral("Reload file contents (Use if files changed)"),
                              m_contentsSection);
        connect(m_reload, &QToolButton::clicked, this, [this] {
            if (!m_ctl->container().read(selectedFilesProvider)->isEmpty())
                m_ctl->container().notifier(selectedFilesProvider).refreshFiles();
        });
        row->addWidget(m_reload);
        m_reloadSpinner = new ProgressRing(m_contentsSection, 18);
        row->addWidget(m_reloadSpinner);
        row->addStretch(1);
        m_chipStrip = new FileChipStrip(m_contentsSection);
        col->addWidget(m_chipStrip);
        auto *frame = new BoxFrame(m_contentsSection);
        frame->setField(m_contents, kContentMinHeight, [this](int room) {
            return m_ctl->layout() == WorkspaceLayout::fileContents
                       ? room
                       : contentFieldHeight(m_contents->contentHeight(),
                                            m_contents->heightForLines(kContentLines));
        });
        connect(m_contents, &LargeTextView::textChanged, frame, &BoxFrame::place);
        connect(m_contents->horizontalScrollBar(), &QScrollBar::rangeChanged, frame,
                &BoxFrame::place);
        m_contentsFrame = frame;
        m_contentsFullscreen =
            iconButton(icons::fullscreen, QStringLiteral("Enter fullscreen"), frame);
        connect(m_contentsFullscreen, &QToolButton::clicked, m_ctl,
                &WorkspaceController::toggleFileContentExpansion);
        frame->setCorner(m_contentsFullscreen);
        col->addWidget(frame, 1);
    }
    m_sectionsLayout->addWidget(m_contentsSection, 4);

    // The boxes were made first; Tab takes each box after its header, in reading order.
    const auto copyOf = [](QWidget *header) { return header->findChild<QToolButton *>(); };
    const QList<QWidget *> order{
        copyOf(m_questionSection), m_enhance, m_question,     m_questionFullscreen,
        copyOf(m_analysisHeader),  m_analyze, m_analysisEdit, m_analysisFullscreen,
        copyOf(m_contentsSection), m_reload,  m_chipStrip,    m_contents,
        m_contentsFullscreen};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

QWidget *ContentSections::sectionHeader(const QString &title, const QString &copyTooltip,
                                        void (WorkspaceController::*copyText)(),
                                        QHBoxLayout **rowOut)
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = plainLabel(title, header);
    setVariant(label, Variant::heading);
    row->addWidget(label);
    auto *copy = iconButton(icons::contentCopy, copyTooltip, header);
    connect(copy, &QToolButton::clicked, m_ctl, copyText);
    row->addWidget(copy);
    if (rowOut)
        *rowOut = row;
    return header;
}

QWidget *ContentSections::makeAnalysisView(QWidget *parent)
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
    auto *renderer = new LlmResponseRenderer(view->viewport());
    renderer->setObjectName(QStringLiteral("analysisRenderer"));
    // The box's field reaches its frame; the answer keeps the text fields' inset from it.
    renderer->setContentsMargins(4, 6, 0, 6);
    view->setWidget(renderer);
    return view;
}

QWidget *ContentSections::analysisView()
{
    if (!m_analysisView) {
        m_analysisView = makeAnalysisView(m_analysisFrame);
        m_analysisView->hide();
        m_analysisFrame->layout()->addWidget(m_analysisView);
        // Made after the rest of the box: its corner button and pill stay on top, and Tab
        // reaches it right after Analyze.
        static_cast<BoxFrame *>(m_analysisFrame)->place();
        QWidget::setTabOrder(m_analyze, m_analysisView);
        // The answer's text and its code blocks' Copy buttons come right after the area that
        // scrolls them, not after everything made before the first answer.
        auto *area = static_cast<QScrollArea *>(m_analysisView);
        QWidget::setTabOrder(m_analysisView,
                             static_cast<LlmResponseRenderer *>(area->widget())->markdownView());
        // A view that follows the answer's end keeps following it while a long answer is
        // shown in steps between the frames that catch up with the stream, a few times a
        // second: each jump lays out the blocks at the end.
        auto *bar = static_cast<QScrollArea *>(m_analysisView)->verticalScrollBar();
        auto *follow = new QTimer(this);
        follow->setSingleShot(true);
        follow->setInterval(kFollowEndMs);
        connect(follow, &QTimer::timeout, this, [this, bar] {
            if (m_analysisAtEnd)
                bar->setValue(bar->maximum());
        });
        connect(bar, &QAbstractSlider::valueChanged, this,
                [this, bar](int value) { m_analysisAtEnd = value >= bar->maximum(); });
        connect(bar, &QAbstractSlider::rangeChanged, follow, [this, follow] {
            if (m_analysisAtEnd && !follow->isActive())
                follow->start();
        });
    }
    return m_analysisView;
}

void ContentSections::setAnalysisViewText(QStringView text, quint64 source)
{
    if (source == m_renderedSource && text.size() == m_renderedSize)
        return;
    auto *view = static_cast<QScrollArea *>(analysisView());
    auto *bar = view->verticalScrollBar();
    const bool atEnd = m_analysisAtEnd;
    const int kept = bar->value();
    auto *renderer = static_cast<LlmResponseRenderer *>(view->widget());
    // A streamed answer only grows: the renderer takes the new end alone.
    if (source == m_renderedSource && text.size() > m_renderedSize)
        renderer->appendText(text.mid(m_renderedSize));
    else
        renderer->setText(text.toString());
    m_renderedSource = source;
    m_renderedSize = text.size();
    // The area takes the answer's new height now, so the frame paints the answer once, where
    // it ends up, and not first where it stood.
    QCoreApplication::sendPostedEvents(view->viewport(), QEvent::LayoutRequest);
    bar->setValue(atEnd ? bar->maximum() : kept);
}

void ContentSections::refresh(bool generating, bool processing, const PathSetPtr &processed)
{
    // Layout.
    const WorkspaceLayout l = m_ctl->layout();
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
        setGlyph(b, expanded ? icons::fullscreenExit : icons::fullscreen);
        const QString tip =
            expanded ? QStringLiteral("Exit fullscreen") : QStringLiteral("Enter fullscreen");
        if (b->accessibleName() != tip) {
            setLiteralToolTip(b, tip);
            b->setAccessibleName(tip);
        }
    };
    fs(m_questionFullscreen, questionExpanded);
    fs(m_analysisFullscreen, l == WorkspaceLayout::analysis);
    fs(m_contentsFullscreen, l == WorkspaceLayout::fileContents);

    // Question.
    const bool enhancing = m_ctl->isEnhancing();
    m_question->setPlaceholderText(enhancing ? QString() : kQuestionHint);
    m_questionThinking->setVisible(enhancing && m_ctl->question().isEmpty());
    if (!enhancing)
        setPillState(m_enhance, icons::autoAwesome, QStringLiteral("Enhance"));
    else if (questionExpanded)
        setPillState(m_enhance, icons::autoAwesome, QStringLiteral("Enhancing..."));
    else
        setPillState(m_enhance, icons::stop, QStringLiteral("Enhancing..."));

    // Analysis: the frame shows exactly what has streamed in.
    const auto analysis = m_ctl->shownAnalysis();
    const bool hasAnalysis = analysis.text && !analysis.text->isEmpty();
    const bool thinking = generating && !hasAnalysis;
    if (!hasAnalysis)
        showAnalysisText(); // the field is shown again: it takes the text it stood for
    m_analysisEdit->setVisible(!hasAnalysis);
    if (hasAnalysis)
        analysisView()->show();
    else if (m_analysisView)
        m_analysisView->hide();
    if (hasAnalysis)
        setAnalysisViewText(*analysis.text, analysis.source);
    m_analysisEdit->setPlaceholderText(thinking ? QString() : kAnalysisHint);
    m_analysisThinking->setVisible(thinking);
    setPillState(m_analyze, generating ? icons::stop : icons::autoAwesome,
                 generating ? QStringLiteral("Analyzing...") : QStringLiteral("Analyze"));

    // File contents.
    m_reload->setVisible(!processing);
    m_reloadSpinner->setVisible(processing);
    if (!m_chipsFor || processed.get() != m_chipsFor.get()) {
        m_chipsFor =
            processed ? std::shared_ptr<const void>(processed) : std::make_shared<const int>(0);
        const QStringList paths = processed ? processed->paths() : QStringList();
        m_chipStrip->setPaths(paths);
        m_chipStrip->setVisible(!paths.isEmpty());
    }
    for (auto *frame : {m_questionFrame, m_analysisFrame, m_contentsFrame})
        static_cast<BoxFrame *>(frame)->place();
}

void ContentSections::showQuestion()
{
    const QString &shown = m_question->text();
    const QString &question = m_ctl->question();
    if (shown == question)
        return;
    const QScopedValueRollback guard(m_settingBox, true);
    // A streamed question mostly grows at its end: only the new end goes in, so a frame costs
    // what arrived, not the whole question laid out again.
    if (!shown.isEmpty() && question.size() > shown.size() && question.startsWith(shown)
        && !question.contains(u'\r'))
        m_question->appendText(question.sliced(shown.size()));
    else
        m_question->setText(question);
}

void ContentSections::showAnalysisText()
{
    // Hidden behind the rendered analysis, the field is not kept up to date: a streamed answer
    // would lay its whole text out again on every chunk.
    const auto analysis = m_ctl->shownAnalysis();
    if ((analysis.text && !analysis.text->isEmpty())
        || m_analysisEdit->text() == m_ctl->analysisText())
        return;
    const QScopedValueRollback guard(m_settingBox, true);
    m_analysisEdit->setText(m_ctl->analysisText());
}

void ContentSections::showContents()
{
    m_contents->setPlainText(m_ctl->contents());
}

} // namespace quillmere
