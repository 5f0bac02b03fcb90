/*
 * Streams one provider's server-sent-events answer as string items, for both generation and
 * question enhancement. streamGeneration and streamEnhancement each fill a Course with the wording
 * and behaviour where the two differ. Both then call streamEvents, which wraps eventItems so that
 * a thrown failure becomes one last item with the key taken out. eventItems checks the key and
 * sends the request. It turns a status other than 200 into an item or a throw, then reads data
 * lines through EventLines and yields course.item of each text piece.
 */
#include "services/ai/sse_operations.h"

#include "services/ai/event_lines.h"
#include "services/ai/event_stream.h"
#include "services/ai/question_cleaning.h"
#include "utils/console.h"
#include "utils/task_errors.h"

#include <functional>
#include <stdexcept>

namespace quillmere::ai {
namespace {
// Joins the parts around the name; for example lead("OpenAI", "Error using ", " API: ") gives
// "Error using OpenAI API: ".
QString lead(const QString &providerName, const char *before, const char *after)
{
    return QLatin1String(before) + providerName + QLatin1String(after);
}

/// Text put around the provider's name.
struct Around
{
    const char *before;
    const char *after;
};

/// Where generation and enhancement part ways on one request and its answer.
struct Course
{
    QString missingKeyItem;
    std::function<void()> beforeRequest; // console lines once the key is there
    bool reportsProgress = false; // console lines as the answer starts and ends, unusable lines
    bool errorItemShowsBody = false;
    CancellationTokenPtr token; // stops at the first data line that finds it cancelled
    AnswerLimit::Kind limit = AnswerLimit::Kind::answer;
    std::function<QString(const QString &piece)> item; // what each piece of text yields
    Around failureLine;
    Around failureItem;
};

QCoro::AsyncGenerator<QString> eventItems(SseWire wire, std::optional<QString> key, Course course)
{
    const QString &name = wire.providerName;
    // Without a key no request is sent: one console line and one item, using the provider's own
    // wording where the SseWire sets it and the shared wording otherwise.
    if (!key) {
        consoleLine(wire.missingKeyLine.value_or(
            lead(name, "[AiService] Error: No ", " API key available")));
        co_yield wire.missingKeyItem.value_or(course.missingKeyItem);
        co_return;
    }
    if (course.beforeRequest)
        course.beforeRequest();
    for (const QString &line : wire.openingLines)
        consoleLine(line);

    requireSendableKey(*key);
    ReplyStream http(wire.url, wire.headers, wire.body);
    const int status = co_await http.status();
    // With statusFailure set, its text is thrown and streamEvents turns it into the failure item.
    // Otherwise the body, with the key removed, goes to the console, and only generation puts it
    // in the single item too.
    if (status != 200) {
        const QByteArray body = co_await readAtMost(http);
        if (wire.statusFailure)
            throw std::runtime_error(wire.statusFailure(status, decodeBody(body)).toStdString());
        const QString text = withoutKey(decodeBody(body), *key);
        consoleLine(lead(name, "[AiService] ", " API error: ") + QString::number(status)
                    + QLatin1String(" - ") + text);
        QString item = lead(name, "", " API error: ") + QString::number(status);
        if (course.errorItemShowsBody)
            item += QLatin1String(" - ") + text;
        co_yield item;
        co_return;
    }
    if (course.reportsProgress && wire.announcesAnswer)
        consoleLine(lead(name, "[AiService] Starting to receive streaming response from ", ""));
    EventLines source(http, wire.isLastEvent);
    AnswerLimit limit(course.limit);
    while (const auto lines = co_await source.next()) {
        for (const QString &line : *lines) {
            const auto payload = dataPayload(line);
            // Lines with no data payload and end markers are skipped before the cancellation
            // check, so cancellation is noticed only at a data line that is read as a piece.
            if (!payload || (wire.isEndMarker && wire.isEndMarker(line)))
                continue;
            if (course.token && course.token->isCancelled())
                co_return; // the request is aborted with `http`
            // A throw from extract ends this generator, and streamEvents reports it as the failure
            // item.
            Piece piece = wire.extract(*payload);
            if (piece.kind == Piece::Kind::Unusable) {
                if (course.reportsProgress)
                    consoleLine(lead(name, "[AiService] Error parsing ", " chunk: ") + piece.error);
                continue;
            }
            // Nothing pieces also reach this line, so they log a length of 0 and then yield
            // nothing.
            if (course.reportsProgress && !wire.pieceLengthLine.isEmpty())
                consoleLine(wire.pieceLengthLine.arg(piece.text.size()));
            if (piece.kind == Piece::Kind::Text) {
                // Each text piece is added to the limit before its item is yielded.
                limit.add(piece.text);
                co_yield course.item(piece.text);
            }
        }
    }
    if (course.reportsProgress)
        consoleLine(lead(name, "[AiService] Finished receiving response from ", ""));
}

QCoro::AsyncGenerator<QString> streamEvents(SseWire wire, std::optional<QString> key, Course course)
{
    // A server or the client may quote the key in a failure.
    const QString name = wire.providerName;
    // The key is copied before it is moved into eventItems, because the failure lambda runs after
    // that move.
    const QString sentKey = key.value_or(QString());
    const Around line = course.failureLine;
    const Around item = course.failureItem;
    // The lambda captures name, key and wording by value, so it does not depend on wire or course,
    // which have been moved away.
    return endingInFailureItem(eventItems(std::move(wire), std::move(key), std::move(course)),
                               [=](const QString &error) -> std::optional<QString> {
                                   const QString failure = withoutKey(error, sentKey);
                                   consoleLine(lead(name, line.before, line.after) + failure);
                                   return lead(name, item.before, item.after) + failure;
                               });
}
} // namespace

QCoro::AsyncGenerator<QString> streamGeneration(SseWire wire, std::optional<QString> key,
                                                QString modelCode, QString prompt)
{
    const QString name = wire.providerName;
    Course course;
    // For example, with "OpenAI": "Error: OpenAI API key not set. Please add your OpenAI API key
    // in settings."
    course.missingKeyItem = lead(name, "Error: ", " API key not set. Please add your ")
                            + lead(name, "", " API key in settings.");
    // Only the prompt's length is captured, not its text, for the console line.
    course.beforeRequest = [name, modelCode, size = prompt.size()] {
        consoleLine(lead(name, "[AiService] Generating content using ", " model: ") + modelCode);
        consoleLine(QStringLiteral("[AiService] Prompt length: %1 chars").arg(size));
    };
    course.reportsProgress = true;
    course.errorItemShowsBody = true;
    course.item = [](const QString &piece) { return piece; };
    course.failureLine = {"[AiService] Error in ", " generation: "};
    course.failureItem = {"Error using ", " API: "};
    return streamEvents(std::move(wire), std::move(key), std::move(course));
}

QCoro::AsyncGenerator<QString> streamEnhancement(SseWire wire, std::optional<QString> key,
                                                 CancellationTokenPtr token)
{
    const QString &name = wire.providerName;
    Course course;
    course.missingKeyItem = lead(name, "Error: ", " API key not set");
    course.token = std::move(token);
    course.limit = AnswerLimit::Kind::improvedQuestion;
    // One cleaner lives for the whole stream and keeps what earlier pieces added, so each item is
    // its result after the newest piece.
    course.item = [cleaner = QuestionCleaner()](const QString &piece) mutable {
        return cleaner.add(piece);
    };
    course.failureLine = {"[AiService] Error in ", " question enhancement: "};
    course.failureItem = {"Error enhancing question with ", ": "};
    return streamEvents(std::move(wire), std::move(key), std::move(course));
}

} // namespace quillmere::ai
