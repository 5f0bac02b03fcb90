/*
 * Records the focused control of an area as a key made of its class, object name and accessible
 * name or button text. It also stores how many earlier focusable controls share that key and its
 * index in the list. restore seeks the same key and ordinal in the rebuilt area, then the old
 * index, then the fallback.
 */
#include "widgets/kit/focus_memo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QWidget>

namespace quillmere {

namespace {
QString keyOf(const QWidget *w)
{
    QString name = w->accessibleName();
    if (name.isEmpty()) {
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            name = button->text();
    }
    // The separator keeps the fields apart, so different names cannot run together into one key.
    return QString::fromLatin1(w->metaObject()->className()) + u'\x1f' + w->objectName() + u'\x1f'
           + name;
}

QList<QWidget *> focusable(const QWidget *area)
{
    QList<QWidget *> list;
    for (QWidget *w : area->findChildren<QWidget *>()) {
        // Controls hidden on their way out are no candidates; new ones not yet shown are.
        const bool leaving = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && !w->isWindow() && !leaving)
            list.append(w);
    }
    return list;
}
} // namespace

FocusMemo FocusMemo::take(const QWidget *area)
{
    FocusMemo memo;
    QWidget *focus = QApplication::focusWidget();
    if (!area || !focus || !area->isAncestorOf(focus))
        return memo;
    // Follows the proxy chain to its end, since focusable() lists only widgets without a proxy.
    while (focus->focusProxy())
        focus = focus->focusProxy();
    const auto all = focusable(area);
    memo.m_held = true;
    memo.m_key = keyOf(focus);
    // A focus widget missing from the list gives -1, clamped to position 0.
    memo.m_position = int(std::max<qsizetype>(0, all.indexOf(focus)));
    for (QWidget *w : all) {
        if (w == focus)
            break;
        if (keyOf(w) == memo.m_key)
            ++memo.m_ordinal;
    }
    return memo;
}

void FocusMemo::restore(QWidget *area, QWidget *fallback) const
{
    if (!m_held || !area)
        return;
    const auto all = focusable(area);
    QWidget *target = nullptr;
    int seen = 0;
    for (QWidget *w : all) {
        if (keyOf(w) != m_key)
            continue;
        // Keeps the latest match up to the ordinal. If the area now holds fewer matches, the last
        // one wins: ordinal 2 with only two matches picks the second.
        if (!target || seen <= m_ordinal)
            target = w;
        if (seen++ == m_ordinal)
            break;
    }
    if (!target && !all.isEmpty())
        target = all.at(std::min<qsizetype>(m_position, all.size() - 1));
    if (!target)
        target = fallback;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

} // namespace quillmere
