#pragma once

#include "utils/console.h"

#include <QMutex>
#include <QStringList>

namespace quillmere::test {

/// Collects console lines for the lifetime of the object.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &line) const { return lines().contains(line); }
    /// Lines that contain `needle` anywhere.
    QStringList matching(const QString &needle) const;
    void clear();

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace quillmere::test
