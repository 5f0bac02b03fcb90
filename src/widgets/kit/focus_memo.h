#pragma once

#include <QString>

class QWidget;

namespace quillmere {

/// Where the keyboard focus was inside an area that is about to be rebuilt, told by what the
/// control is (its object name and its name for the accessibility layer), so that the rebuilt
/// area can give the focus to the same control or its replacement.
class FocusMemo
{
public:
    /// Nothing is remembered when the focus is outside `area`.
    static FocusMemo take(const QWidget *area);

    bool isEmpty() const { return !m_held; }
    /// Focuses the control of `area` that matches the remembered one; failing that, the one at
    /// the same place in the tab order, else `fallback`. Does nothing when nothing was held.
    void restore(QWidget *area, QWidget *fallback = nullptr) const;

private:
    bool m_held = false;
    QString m_key;
    int m_ordinal = 0;
    int m_position = 0;
};

} // namespace quillmere
