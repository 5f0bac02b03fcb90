/*
 * Turns a stored exception into text by rethrowing it and catching by type; a QUnhandledException
 * is unwrapped to the exception it carries, and anything unrecognised becomes "unknown error".
 */
#include "utils/error_text.h"

#include <QException>

namespace quillmere {

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException &e) {
        return e.exception() ? errorText(e.exception()) : QStringLiteral("unknown error");
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace quillmere
