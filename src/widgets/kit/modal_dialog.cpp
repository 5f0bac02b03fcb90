#include "widgets/kit/modal_dialog.h"

#include "widgets/kit/style_kit.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <coroutine>

namespace quillmere {

namespace {
constexpr const char *kMaxWidthProperty = "dialogMaxWidth";
constexpr const char *kFillProperty = "dialogFillsMaxWidth";
} // namespace

void setDialogMaxWidth(QWidget *content, int width, bool fill)
{
    content->setProperty(kMaxWidthProperty, width);
    content->setProperty(kFillProperty, fill);
}

ModalDialog::ModalDialog(QWidget *context, QWidget *content, bool barrierDismissible)
    // Hung from the scope's root, not the window: inside the scope the dialog reaches the same
    // state container and theme as the screen that opened it.
    : QWidget(scopeRoot(context))
    , m_content(content)
    , m_dismissible(barrierDismissible)
{
    setObjectName(QStringLiteral("modalDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    m_content->setParent(this);
    parentWidget()->installEventFilter(this);
    // A card whose content grows or shrinks (a field gaining lines) is placed again.
    m_content->installEventFilter(this);
    m_focusBefore = QApplication::focusWidget();
    place();
    show();
    raise();
    m_content->show();
    setFocus();
    // The first control, never the title or the card: the keyboard starts where it can act.
    if (const auto chain = tabChain(); !chain.isEmpty())
        chain.first()->setFocus(Qt::TabFocusReason);
    holdPage();
}

ModalDialog::~ModalDialog()
{
    releasePage();
    if (!m_done) {
        m_done = true;
        emit finished(std::nullopt);
    }
}

void ModalDialog::done(std::optional<QVariant> result)
{
    if (m_done)
        return;
    m_done = true;
    hide();
    releasePage();
    deleteLater();
    emit finished(std::move(result));
}

void ModalDialog::holdPage()
{
    // Everything beside and below the dialog: the page and any dialog opened before this one.
    // Widgets raised above it later (a message bar) stay usable.
    for (QObject *child : parentWidget()->children()) {
        auto *sibling = qobject_cast<QWidget *>(child);
        if (!sibling || sibling == this || sibling->isWindow() || !sibling->isEnabled())
            continue;
        sibling->setEnabled(false);
        m_heldBack.append(sibling);
    }
}

void ModalDialog::releasePage()
{
    for (const auto &sibling : std::exchange(m_heldBack, {})) {
        if (sibling)
            sibling->setEnabled(true);
    }
    // The keyboard goes back where it was, as after any modal dialog.
    if (m_focusBefore && m_focusBefore->isEnabled() && m_focusBefore->isVisible()
        && !isAncestorOf(m_focusBefore))
        m_focusBefore->setFocus(Qt::OtherFocusReason);
}

ModalDialog *ModalDialog::top(const QWidget *context)
{
    const auto dialogs =
        scopeRoot(context)->findChildren<ModalDialog *>(Qt::FindDirectChildrenOnly);
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        if (!(*it)->isDone())
            return *it;
    }
    return nullptr;
}

bool ModalDialog::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == parentWidget() && event->type() == QEvent::Resize)
        || (watched == m_content && event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

void ModalDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), currentTheme(this)->barrier);
}

void ModalDialog::mousePressEvent(QMouseEvent *event)
{
    if (!m_content->geometry().contains(event->position().toPoint()) && m_dismissible)
        done(std::nullopt);
    event->accept();
}

void ModalDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_dismissible) {
        done(std::nullopt);
        return;
    }
    // Buttons outside a QDialog ignore Enter; here it presses them as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier)) {
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (button && isAncestorOf(button) && button->isEnabled()) {
            button->click();
            return;
        }
    }
    event->accept();
}

bool ModalDialog::focusNextPrevChild(bool next)
{
    // Tab goes round the dialog's own controls and never reaches the page behind.
    const QList<QWidget *> chain = tabChain();
    if (chain.isEmpty())
        return true;
    QWidget *current = QApplication::focusWidget();
    while (current && !chain.contains(current) && current != m_content)
        current = current->parentWidget();
    qsizetype at = current ? chain.indexOf(current) : -1;
    if (at < 0)
        at = next ? chain.size() - 1 : 0;
    const qsizetype to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QList<QWidget *> ModalDialog::tabChain() const
{
    QList<QWidget *> chain;
    for (QWidget *w = m_content->nextInFocusChain(); w && w != m_content;
         w = w->nextInFocusChain()) {
        if (m_content->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()
            && w->isVisibleTo(m_content) && !w->focusProxy())
            chain.append(w);
    }
    return chain;
}

void ModalDialog::place()
{
    setGeometry(parentWidget()->rect());
    int maxWidth = std::max(280, std::min(width() - 80, 560));
    if (const int cap = m_content->property(kMaxWidthProperty).toInt(); cap > 0)
        maxWidth = std::min(maxWidth, cap);
    m_content->setMaximumWidth(maxWidth);
    m_content->adjustSize();
    QSize size = m_content->sizeHint().boundedTo(QSize(maxWidth, height() - 48));
    size = size.expandedTo(m_content->minimumSizeHint().boundedTo(QSize(maxWidth, height() - 48)));
    if (m_content->property(kFillProperty).toBool())
        size.setWidth(maxWidth);
    // Wrapped texts need their height at the width the card gets, not at the width its size
    // hint guessed; otherwise their first and last lines are cut off.
    if (m_content->hasHeightForWidth()) {
        size.setHeight(std::min(std::max(size.height(), m_content->heightForWidth(size.width())),
                                height() - 48));
    }
    m_content->resize(size);
    m_content->move((width() - size.width()) / 2, (height() - size.height()) / 2);
}

QCoro::Task<std::optional<QVariant>> showModalDialog(QWidget *context, QWidget *content,
                                                     bool barrierDismissible)
{
    struct Awaiter
    {
        ModalDialog *dialog;
        std::optional<QVariant> result;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            QObject::connect(
                dialog, &ModalDialog::finished, dialog,
                [this, handle](std::optional<QVariant> r) {
                    result = std::move(r);
                    handle.resume();
                },
                Qt::SingleShotConnection);
        }
        std::optional<QVariant> await_resume() { return std::move(result); }
    };
    // A named awaiter: GCC 12 destroys temporaries of a co_await expression twice.
    Awaiter awaiter{new ModalDialog(context, content, barrierDismissible), std::nullopt};
    co_return co_await awaiter;
}

DialogCard::DialogCard(QWidget *context, const QString &title, QColor titleColor, bool boldTitle)
{
    setObjectName(QStringLiteral("dialogCard"));
    // Built before it is shown in the dialog: until then the card is a scope of its own.
    auto &container = containerOf(context);
    setProviderScope(this, &container);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 16);
    outer->setSpacing(16);
    auto *titleLabel = styledLabel(title, boldTitle ? Variant::titleStrong : Variant::title, this);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setWordWrap(true);
    if (titleColor.isValid())
        titleLabel->setStyleSheet(QStringLiteral("color: ") + cssColor(titleColor) + u';');
    outer->addWidget(titleLabel);
    m_body = new QVBoxLayout;
    m_body->setSpacing(0);
    outer->addLayout(m_body, 1);
    m_buttons = new QWidget(this);
    auto *row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    outer->addWidget(m_buttons);
    // Texts and buttons follow the application style sheet; the card's own surface is painted.
    state::listenWhile(this, container, currentThemeProvider, [this](auto, auto) { update(); });
}

QPushButton *DialogCard::addButton(const QString &label, std::optional<QVariant> result,
                                   Variant variant)
{
    auto *button = styledButton(label, variant, m_buttons);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [this, result] {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *dialog = qobject_cast<ModalDialog *>(w)) {
                dialog->done(result);
                return;
            }
        }
    });
    m_buttons->layout()->addWidget(button);
    return button;
}

QPushButton *DialogCard::addButton(const QString &label, std::optional<QVariant> result,
                                   QColor color)
{
    auto *button = addButton(label, std::move(result), Variant::text);
    // A caller's own colour: fixed, so it needs no theme.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; } QPushButton:hover { "
                       "background-color: %2; }")
            .arg(cssColor(color), cssColor(withOpacity(color, currentTheme(this)->opacity.hover))));
    return button;
}

void DialogCard::paintEvent(QPaintEvent *)
{
    const auto theme = currentTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 28, 28);
    p.fillPath(path, theme->colorScheme.surface);
}

} // namespace quillmere
