/*
 * Keeps the workspace's own copies of the file contents, the question and the AI analysis, and
 * keeps them in step with the shared cells of the state container: cell changes come in through
 * listeners and loadContentFromProviders, and edits go back out, either at once (the question) or
 * after a 250 ms quiet spell (the contents). The Analyze run appends streamed chunks to a private
 * buffer, and the screen sees only the prefix moved forward by catchUpAnalysis until
 * publishAnalysis copies it into the analysis and its cell. The Enhance run replaces a pending
 * question in the same way. Every step that changes state first checks shown(), so a workspace
 * that has been swapped out or deleted changes nothing.
 */
#include "screens/workspace_controller.h"

#include "platform/browser_launcher.h"
#include "providers/ai_provider.h"
#include "providers/content_processing_provider.h"
#include "providers/custom_prompt_provider.h"
#include "providers/file_system_provider.h"
#include "providers/platform_provider.h"
#include "providers/workspace_content_provider.h"
#include "utils/console.h"
#include "utils/error_text.h"
#include "utils/prompt_rules.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace quillmere {

// The list is built once, on the first call, and lives for the whole program; openLlm looks
// services up in it by their first field.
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
/// How long, and how much text, a run reads from chunks that are already there before the
/// window gets its turn, so that keys wait no longer. Reading is cheap and the view catches up
/// at its own pace: a small bound here would tie how fast an answer arrives to how fast the
/// window turns.
constexpr int kYieldAfterMs = 8;
// 256 * 1024 = 262144 characters, counted from the last yield.
constexpr qsizetype kYieldAfterCharacters = 256 * 1024;

bool sameText(const QString &a, const QString &b)
{
    // When both strings share the same data and size, the answer comes without comparing any
    // characters; otherwise the full compare decides. For example, a copy of m_question passed
    // back in returns true in constant time.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
} // namespace

WorkspaceController::WorkspaceController(state::Container &container, std::function<bool()> isShown,
                                         QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_isShown(std::move(isShown))
{
    // Each start() restarts the single-shot timer, so a burst of edits leads to one onStatsTimer
    // call, 250 ms after the last edit.
    m_statsDebounce = new QTimer(this);
    m_statsDebounce->setSingleShot(true);
    m_statsDebounce->setInterval(250);
    connect(m_statsDebounce, &QTimer::timeout, this, &WorkspaceController::onStatsTimer);

    // The cancel flag, from now on (not for its present value).
    state::listenWhile(this, m_container, shouldCancelOperationsProvider,
                       [this](bool, bool raised) {
                           // Only a raise of the flag to true acts; lowering it is ignored.
                           if (!raised)
                               return;
                           cancelOngoingOperations();
                           // The flag is lowered again only while shown, so a workspace that is
                           // not shown leaves a raised flag as it is.
                           if (shown())
                               m_container.set(shouldCancelOperationsProvider, false);
                       });
    state::listenWhile(this, m_container, generatedContentProvider,
                       [this](const std::optional<QString> &, const std::optional<QString> &next) {
                           onGeneratedContentChanged(next);
                       });
}

WorkspaceController::~WorkspaceController()
{
    // Stopped first so that no timeout can reach onStatsTimer while the object is being torn down.
    m_statsDebounce->stop();
    // End the listens now, before the members they reach are gone.
    state::endListens(this);
}

StatsTotals WorkspaceController::statistics()
{
    StatsTotals totals;
    totals.add(m_contentStats, m_contents);
    totals.add(m_questionStats, m_question);
    // While a stream is pending and part of it has been caught up, the totals use the stats
    // snapshot taken at that catch-up, so they match the text the screen shows rather than the
    // whole buffer.
    if (m_streamPending && m_caughtUp > 0)
        totals.add(m_caughtUpStats); // measured as it streamed in
    else
        totals.add(m_analysisStats, m_analysisText);
    return totals;
}

// ---------------------------------------------------------------------------------------------
// Edits, restore and the shared cells

void WorkspaceController::questionEdited(const QString &text)
{
    // Identical text returns early, so the debounce is not restarted and no cell write happens.
    if (sameText(text, m_question))
        return;
    m_question = text;
    m_statsDebounce->start();
    // Unlike the contents, the question reaches its cell straight away rather than after the
    // debounce.
    syncQuestionToProvider();
}

void WorkspaceController::analysisEdited(const QString &text)
{
    if (sameText(text, m_analysisText))
        return;
    m_analysisText = text;
    m_statsDebounce->start();
}

void WorkspaceController::syncQuestionToProvider()
{
    // An unset cell counts as an empty question, so clearing the question while the cell is unset
    // writes nothing.
    if (m_question != m_container.read(questionContentProvider).value_or(QString()))
        m_container.set(questionContentProvider, std::optional<QString>(m_question));
}

void WorkspaceController::setContents(const std::optional<QString> &generated)
{
    // m_generatedContent is always replaced, even when the text is unchanged. A nullopt maps to
    // empty text, so a change from nullopt to "" emits no contentsReplaced.
    m_generatedContent = generated;
    const QString text = generated.value_or(QString());
    if (!sameText(text, m_contents)) {
        m_contents = text;
        m_statsDebounce->start();
        emit contentsReplaced();
    }
}

void WorkspaceController::setAnalysis(const QString &text)
{
    // The source number is returned with shownAnalysis, so a replaced analysis can be told apart
    // from an unchanged one even when the texts are equal.
    ++m_analysisSource;
    m_aiAnalysis = text;
    m_analysisText = text;
    m_statsDebounce->start();
    emit analysisTextReplaced();
}

void WorkspaceController::loadContentFromProviders()
{
    const auto contents = m_container.read(generatedContentProvider);
    const auto analysis = m_container.read(aiAnalysisContentProvider);
    const auto question = m_container.read(questionContentProvider);
    // When not shown, the values read are dropped and nothing local changes.
    if (!shown())
        return;
    // Only cells that hold a value overwrite the local copies; an unset cell leaves the local
    // value in place.
    if (contents)
        setContents(contents);
    if (analysis)
        setAnalysis(*analysis);
    if (question && !sameText(*question, m_question)) {
        m_question = *question;
        emit questionReplaced();
    }
    emit changed();
}

void WorkspaceController::applyRestoreRule()
{
    // Unlike loadContentFromProviders, this fills in only what is empty locally and emits no
    // changed(). Contents and analysis are taken only when the local value is unset, and the
    // question only when the local one is empty and the cell's is not.
    const auto contents = m_container.read(generatedContentProvider);
    if (contents && !m_generatedContent)
        setContents(contents);
    const auto analysis = m_container.read(aiAnalysisContentProvider);
    if (analysis && !m_aiAnalysis)
        setAnalysis(*analysis);
    const auto question = m_container.read(questionContentProvider);
    if (question && m_question.isEmpty() && !question->isEmpty()) {
        m_question = *question;
        emit questionReplaced();
    }
}

void WorkspaceController::onGeneratedContentChanged(const std::optional<QString> &next)
{
    if (!shown())
        return;
    // Examples: the cell goes from "a" to "b", and the contents are replaced; the cell is cleared
    // while local contents exist, and they are cleared; the cell is set to the same text, and
    // nothing happens.
    if (next && (!m_generatedContent || !sameText(*next, *m_generatedContent))) {
        setContents(next);
        emit changed();
    } else if (!next && m_generatedContent) {
        setContents(std::nullopt);
        emit changed();
    }
}

void WorkspaceController::onStatsTimer()
{
    // Runs 250 ms after the last edit: changed() lets the statistics refresh, then the contents
    // are written back to their cell when they differ.
    if (!shown())
        return;
    emit changed();
    if (!m_generatedContent || !sameText(m_contents, *m_generatedContent)) {
        // Setting the local value before writing the cell means that when the cell listener later
        // sees this value, it compares equal and does not call setContents again.
        m_generatedContent = m_contents;
        m_container.set(generatedContentProvider, std::optional<QString>(m_contents));
    }
}

void WorkspaceController::toggleQuestionExpansion()
{
    m_isQuestionExpanded = !m_isQuestionExpanded;
    emit changed();
}

void WorkspaceController::toggleAiAnalysisExpansion()
{
    m_isAiAnalysisExpanded = !m_isAiAnalysisExpanded;
    emit changed();
}

void WorkspaceController::toggleFileContentExpansion()
{
    m_isFileContentExpanded = !m_isFileContentExpanded;
    emit changed();
}

// ---------------------------------------------------------------------------------------------
// The runs

void WorkspaceController::cancelAnalysis()
{
    // This only marks the token; the run stops when it next checks it, between stream items.
    if (m_analysisCancelToken)
        m_analysisCancelToken->cancel();
}

void WorkspaceController::cancelEnhance()
{
    if (m_enhanceCancelToken)
        m_enhanceCancelToken->cancel();
}

void WorkspaceController::cancelOngoingOperations()
{
    if (!shown())
        return;
    // The order matters: what has streamed in is published first, so cancelling keeps it, and only
    // then is the generating flag lowered and the runs' tokens cancelled.
    m_isEnhancing = false;
    publishAnalysis(); // what arrived is kept
    publishQuestion();
    emit changed();
    m_container.set(isGeneratingProvider, false);
    cancelEnhance();
    cancelAnalysis();
}

void WorkspaceController::appendAnalysis(QStringView chunk)
{
    const qsizetype needed = m_streamBuffer.size() + chunk.size();
    if (m_streamBuffer.capacity() < needed)
        m_streamBuffer.reserve(std::max(needed, 2 * m_streamBuffer.capacity()));
    // extendBy gets the character that precedes the chunk, or a null QChar when the buffer is
    // empty.
    const QChar before = m_streamBuffer.isEmpty() ? QChar() : m_streamBuffer.back();
    m_streamBuffer.append(chunk);
    m_streamStats.extendBy(chunk, before);
    m_streamPending = true;
    emit analysisStreamed();
}

WorkspaceController::ShownAnalysis WorkspaceController::shownAnalysis() const
{
    // Only the caught-up prefix is visible; later chunks stay hidden until the next catch-up. With
    // nothing caught up yet, the answer falls through to m_aiAnalysis, which a new run has reset
    // to nullopt.
    if (m_streamPending && m_caughtUp > 0)
        return {QStringView(m_streamBuffer).left(m_caughtUp), m_analysisSource};
    if (!m_aiAnalysis)
        return {std::nullopt, m_analysisSource};
    return {QStringView(*m_aiAnalysis), m_analysisSource};
}

void WorkspaceController::catchUpAnalysis()
{
    if (!m_streamPending)
        return;
    // Moves the visible end to the buffer's current end and takes a stats snapshot that matches
    // it.
    m_caughtUp = m_streamBuffer.size();
    m_caughtUpStats = m_streamStats;
}

void WorkspaceController::publishAnalysis(bool last)
{
    if (!m_streamPending)
        return;
    // The screen shows what is published: a chunk after it must not show less.
    catchUpAnalysis();
    m_streamPending = false;
    // During a run, a copy of its own: the buffer stays unshared and keeps its room for the next
    // chunks. At its end the buffer itself, without the room.
    QString text;
    // On the last publish the buffer is moved out and squeezed. Otherwise a deep copy is made from
    // constData, so the buffer stays unshared and the next append does not have to detach and copy
    // it whole.
    if (last) {
        text = std::exchange(m_streamBuffer, QString());
        text.squeeze();
    } else {
        text = QString(m_streamBuffer.constData(), m_streamBuffer.size());
    }
    m_aiAnalysis = text;
    m_analysisText = text;
    m_analysisStats = m_streamStats;
    m_analysisStats.text = text;
    // The cell receives the text on every publish, not just at the end of a run.
    m_container.set(aiAnalysisContentProvider, std::optional<QString>(text));
}

QCoro::Task<> WorkspaceController::generateAiSummaries()
{
    // With no selected files the run returns before any flag or text changes.
    if (m_container.read(selectedFilesProvider)->isEmpty())
        co_return;
    // After each co_await the controller may have been deleted; self turns null in that case, and
    // every resume checks it before touching members.
    QPointer<WorkspaceController> self(this);
    state::Container &container = m_container;
    container.set(isGeneratingProvider, true);
    // An earlier run's token is cancelled and then replaced. That run therefore publishes with
    // last false, because its token no longer matches.
    cancelAnalysis();
    auto token = std::make_shared<CancellationToken>();
    m_analysisCancelToken = token;
    m_streamBuffer.clear();
    m_streamStats = TextStats::measure(QString());
    m_streamPending = false;
    m_caughtUp = 0;
    try {
        auto service = container.read(aiProvider);
        ++m_analysisSource;
        m_aiAnalysis.reset();
        m_analysisText.clear();
        emit analysisTextReplaced();
        emit changed();
        container.set(aiAnalysisContentProvider, std::optional<QString>());
        const auto chosen = container.read(selectedAnalysisPromptProvider);
        const QString content = m_contents;
        const QString prompt = analysisRunPrompt(
            chosen ? std::optional<QString>(chosen->prompt) : std::nullopt, content);
        auto stream = service->generateWithPromptAndContent(content, prompt);
        QElapsedTimer sinceYield;
        sinceYield.start();
        qsizetype sizeAtYield = 0;
        for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
            if (!self || !self->shown())
                co_return; // the workspace is gone: change nothing further
            if (token->isCancelled())
                break;
            if (!(*it).isEmpty())
                appendAnalysis(*it);
            // Chunks that arrived together are read without a pause; let the window paint and
            // take keys between them now and then.
            if (sinceYield.elapsed() >= kYieldAfterMs
                || m_streamBuffer.size() - sizeAtYield >= kYieldAfterCharacters) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (!self || !self->shown())
                    co_return;
                sinceYield.start();
                sizeAtYield = m_streamBuffer.size();
            }
        }
        if (!self || !self->shown())
            co_return;
        // Forcing pending means a stream with no chunks still publishes an empty analysis rather
        // than leaving it unset.
        m_streamPending = true; // an answer without text still ends as an empty analysis
        publishAnalysis(m_analysisCancelToken == token);
    } catch (...) {
        consoleLine(QStringLiteral("[DEBUG] Error in _generateAiSummaries: ")
                    + errorText(std::current_exception()));
    }
    if (!self || !self->shown())
        co_return;
    // After a normal end the publish above has already cleared pending, so this is a no-op. After
    // an exception it publishes whatever arrived before the exception.
    publishAnalysis(m_analysisCancelToken == token); // after an error, what arrived before it
    container.set(isGeneratingProvider, false);
}

QCoro::Task<> WorkspaceController::enhanceQuestion()
{
    // The trimmed question is what gets sent; a question of only whitespace starts nothing.
    const QString question = m_question.trimmed();
    if (question.isEmpty())
        co_return;
    // Publishing first means m_aiAnalysis, which is passed to the request, holds every chunk that
    // has arrived.
    publishAnalysis(); // the request carries every chunk that arrived
    QPointer<WorkspaceController> self(this);
    state::Container &container = m_container;
    cancelEnhance();
    auto token = std::make_shared<CancellationToken>();
    m_enhanceCancelToken = token;
    m_questionPending = false; // an earlier run's last question is not shown any more
    m_streamedQuestion.clear();
    m_isEnhancing = true;
    // The question is emptied locally and in its cell while the run streams its replacement in.
    m_question.clear();
    m_statsDebounce->start();
    emit questionReplaced();
    emit changed();
    container.set(questionContentProvider, std::optional<QString>(QString()));
    try {
        auto service = container.read(aiProvider);
        auto stream = service->enhanceQuestionStream(
            question, m_aiAnalysis.value_or(QString()), token,
            container.read(selectedImproverPromptProvider), m_contents);
        QElapsedTimer sinceYield;
        sinceYield.start();
        qsizetype sizeAtYield = 0;
        for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
            if (!self || !self->shown())
                co_return;
            if (token->isCancelled())
                break;
            // Each item is the whole question: only the latest one reaches the next frame.
            m_streamedQuestion = std::move(*it);
            const qsizetype size = m_streamedQuestion.size();
            // questionStreamed fires only for the first item since the last publish; later items
            // just replace m_streamedQuestion.
            if (!std::exchange(m_questionPending, true))
                emit questionStreamed();
            // As for the analysis: items that arrived together are read on, but the window
            // paints and takes keys between them now and then.
            if (sinceYield.elapsed() >= kYieldAfterMs
                || std::abs(size - sizeAtYield) >= kYieldAfterCharacters) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (!self || !self->shown())
                    co_return;
                sinceYield.start();
                sizeAtYield = size;
            }
        }
    } catch (...) {
        // Not reported to the user.
    }
    if (!self || !self->shown())
        co_return;
    // If a cancel already published, pending is false here and this does nothing.
    publishQuestion(); // what arrived before the end or the stop
    m_isEnhancing = false;
    emit changed();
}

void WorkspaceController::publishQuestion()
{
    // Without a streamed question waiting, the question and its cell are left alone.
    if (!std::exchange(m_questionPending, false))
        return;
    m_question = std::exchange(m_streamedQuestion, QString());
    m_statsDebounce->start();
    emit questionReplaced();
    m_container.set(questionContentProvider, std::optional<QString>(m_question));
    emit changed();
}

// ---------------------------------------------------------------------------------------------
// Clear, Copy and Open LLM

void WorkspaceController::clearContent()
{
    // The flag blocks a nested clear started from within this one. Lower resets it on every exit,
    // exceptions included.
    if (!shown() || m_isClearing)
        return;
    m_isClearing = true;
    struct Lower
    {
        bool &flag;
        ~Lower() { flag = false; }
    } lower{m_isClearing};
    m_generatedContent.reset();
    ++m_analysisSource;
    m_aiAnalysis.reset();
    m_contents.clear();
    m_analysisText.clear();
    m_question.clear();
    m_statsDebounce->start();
    emit contentsReplaced();
    emit analysisTextReplaced();
    emit questionReplaced();
    emit changed();
    // The selected and processed files are cleared through their notifiers before the three cells
    // are emptied.
    m_container.notifier(selectedFilesProvider).clear();
    m_container.notifier(processedFilesProvider).clear();
    m_container.set(generatedContentProvider, std::optional<QString>());
    m_container.set(aiAnalysisContentProvider, std::optional<QString>());
    m_container.set(questionContentProvider, std::optional<QString>());
}

void WorkspaceController::copy(const QString &text, const QString &message)
{
    QGuiApplication::clipboard()->setText(text);
    // The clipboard is set before the notice is emitted.
    emit notice({message, WorkspaceNotice::Tone::primary, 500});
}

void WorkspaceController::copyQuestion()
{
    copy(m_question, QStringLiteral("Question copied to clipboard"));
}

void WorkspaceController::copyAnalysis()
{
    publishAnalysis();
    copy(m_analysisText, QStringLiteral("AI analysis copied to clipboard"));
}

void WorkspaceController::copyContents()
{
    copy(m_contents, QStringLiteral("File contents copied to clipboard"));
}

void WorkspaceController::copyAll()
{
    // Publishing first means the copy includes every chunk that has arrived. If the joined text is
    // empty, the clipboard is left unchanged.
    publishAnalysis();
    const QString text = joinForCopy(m_question, m_analysisText, m_contents);
    if (text.isEmpty()) {
        emit notice({QStringLiteral("No content to copy"), WorkspaceNotice::Tone::secondary, 500});
        return;
    }
    copy(text, QStringLiteral("Copied to clipboard"));
}

QCoro::Task<> WorkspaceController::openLlm(QString value)
{
    const ChatService *service = nullptr;
    // There is no break, so if two services shared a value the last one would win; an unknown
    // value returns without doing anything.
    for (const auto &s : chatServices()) {
        if (s.value == value)
            service = &s;
    }
    if (!service)
        co_return;
    publishAnalysis();
    const QString text = joinForCopy(m_question, m_analysisText, m_contents);
    if (text.isEmpty()) {
        emit notice({QStringLiteral("No content to send"), WorkspaceNotice::Tone::secondary, 500});
        co_return;
    }
    // The text goes on the clipboard before the browser is asked to open, so it is there whatever
    // the outcome.
    QGuiApplication::clipboard()->setText(text);
    QPointer<WorkspaceController> self(this);
    // The label and URL are held in locals so that the code after the co_await does not depend on
    // this object.
    const QString label = service->label;
    const QUrl url(service->url);
    auto opening = platform::openInBrowser(m_container.read(browserLauncherProvider), url);
    const auto result = co_await opening;
    if (!self || !self->shown())
        co_return;
    // There are three outcomes: an error with its text, a successful open, or no open without any
    // error.
    if (result.failure) {
        emit notice({QStringLiteral("Error opening ") + label + QStringLiteral(": ")
                         + errorText(result.failure),
                     WorkspaceNotice::Tone::error, 1000});
    } else if (result.opened) {
        emit notice({QStringLiteral("Opening ") + label
                         + QStringLiteral(". Content copied to clipboard.\nIf prompt doesn't "
                                          "automatically load, paste it manually."),
                     WorkspaceNotice::Tone::primary, 2000});
    } else {
        emit notice(
            {QStringLiteral("Could not open ") + label, WorkspaceNotice::Tone::error, 1000});
    }
}

} // namespace quillmere
