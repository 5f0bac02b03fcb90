/*
 * Awaits a task and turns an error that escapes it into a result. logErrors writes the lead and
 * the error's text as a console line, then returns false. failureOf returns the error's text.
 */
#include "utils/task_errors.h"

namespace quillmere {

QString errorLead(const QString &owner, const QString &what)
{
    return u'[' + owner + u"] Error " + what + u": ";
}

QCoro::Task<bool> logErrors(QCoro::Task<> task, QString lead)
{
    std::exception_ptr failure;
    try {
        co_await task;
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    consoleLine(lead + errorText(failure));
    co_return false;
}

QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (const std::exception &e) {
        // Only std::exception is caught here; any other error leaves this task as its own error.
        co_return errorText(e);
    }
    co_return std::nullopt;
}

} // namespace quillmere
