#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QTimer;

namespace quillmere {

struct MessageBarAction
{
    QString label;
    std::function<void()> onPressed;
};

struct MessageBarOptions
{
    QString text;
    /// Invalid: the theme's message-bar colour (the accent), following theme changes.
    QColor backgroundColor;
    int durationMs = 4000;
    std::optional<MessageBarAction> action;
    /// Width of the floating bar; none: as wide as the text needs, within the window.
    std::optional<int> width;
    /// The text centred in the bar, and bold (the look of a refusal).
    bool centred = false;
    bool bold = false;
};

/// A short message floating at the bottom of the window. One is shown at a time; later ones wait.
class MessageBar : public QFrame
{
    Q_OBJECT
public:
    /// The whole text; the bar shows at most kMaxLines of it.
    QString text() const;
    /// The text as the bar shows it: cut with an ellipsis after kMaxLines lines.
    QString shownText() const;
    static constexpr int kMaxLines = 4;
    /// The given colour, else the current theme's message-bar colour.
    QColor backgroundColor() const;
    const MessageBarOptions &options() const { return m_options; }
    /// Closes the bar now; the next waiting one follows.
    void dismiss();

    /// The bar shown now over the window of `context`, if any.
    static MessageBar *current(const QWidget *context);

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend void showMessageBar(QWidget *, MessageBarOptions);
    MessageBar(QWidget *host, MessageBarOptions options);
    void place();

    MessageBarOptions m_options;
    QTimer *m_timer = nullptr;
    QLabel *m_label = nullptr;
    QWidget *m_action = nullptr;
    bool m_reportedCut = false;
};

/// Shows a message bar at the bottom of `context`'s window (over its scope's root).
void showMessageBar(QWidget *context, MessageBarOptions options);

/// The common case: a text in a colour for the default four seconds.
inline void showMessageBar(QWidget *context, const QString &text, QColor background = {},
                           int durationMs = 4000)
{
    showMessageBar(context,
                   MessageBarOptions{text, background, durationMs, std::nullopt, std::nullopt});
}

} // namespace quillmere
