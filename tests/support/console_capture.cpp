/*
 * Installs a console sink for the object's lifetime that appends each line under a mutex, and
 * removes it on destruction; readers copy the list under the same lock.
 */
#include "support/console_capture.h"

namespace quillmere::test {

ConsoleCapture::ConsoleCapture()
{
    setConsoleSink([this](const QString &line) {
        QMutexLocker lock(&m_mutex);
        m_lines.append(line);
    });
}

ConsoleCapture::~ConsoleCapture()
{
    setConsoleSink({});
}

QStringList ConsoleCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QStringList ConsoleCapture::matching(const QString &needle) const
{
    QStringList out;
    for (const auto &l : lines())
        if (l.contains(needle))
            out.append(l);
    return out;
}

void ConsoleCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

} // namespace quillmere::test
