#include "my_app.h"

#include "providers/theme_provider.h"
#include "widgets/file_tree/file_tree_view.h"
#include "widgets/kit/focus_ring.h"
#include "widgets/kit/message_bar.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"
#include "widgets/shell/app_shell.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStyleHints>
#include <QVBoxLayout>

namespace quillmere {

namespace {
// Before the first theme is applied the application palette is still the platform's own.
Brightness initialPlatformBrightness()
{
    static const Brightness b = QApplication::palette().color(QPalette::Window).lightness() < 128
                                    ? Brightness::dark
                                    : Brightness::light;
    return b;
}
} // namespace

QString applicationTitle()
{
    return QStringLiteral("Lanternfold");
}

Brightness systemBrightness()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return Brightness::dark;
    case Qt::ColorScheme::Light:
        return Brightness::light;
    default:
        break;
    }
#endif
    return initialPlatformBrightness();
}

MyApp::MyApp(state::Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("MyApp"));
    setProviderScope(this, &container);
    QGuiApplication::setApplicationDisplayName(applicationTitle());
    setWindowTitle(applicationTitle());

    container.set(platformBrightnessProvider, systemBrightness());
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
            [this] { m_container.set(platformBrightnessProvider, systemBrightness()); });
#endif
    state::listenWhile(this, container, themeProvider, [this](auto, auto) { rebuildTheme(); });
    state::listenWhile(this, container, accentColorProvider,
                       [this](auto, auto) { rebuildTheme(); });
    state::listenWhile(this, container, platformBrightnessProvider,
                       [this](auto, auto) { rebuildTheme(); });
    rebuildTheme();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_home = makeHome();
    layout->addWidget(m_home);
    new FocusRing(this);
}

AppShell *MyApp::makeHome()
{
    state::Container &container = m_container;
    return new AppShell(
        container, [&container](QWidget *parent) { return new FileTreeView(container, parent); },
        this);
}

void MyApp::closeHome()
{
    if (!m_home)
        return;
    // The page may hold the handler that asked for this: let it return first.
    m_home->hide();
    m_home->deleteLater();
    m_home = nullptr;
}

void MyApp::pushFreshHome()
{
    closeHome();
    m_home = makeHome();
    layout()->addWidget(m_home);
    m_home->show();
    // A new child is stacked on top: the message that announced the restart stays readable.
    if (auto *bar = MessageBar::current(this))
        bar->raise();
}

void MyApp::rebuildTheme()
{
    const QColor accent = m_container.read(accentColorProvider);
    const ThemeMode mode = m_container.read(themeProvider);
    const Brightness brightness = mode == ThemeMode::light ? Brightness::light
                                  : mode == ThemeMode::dark
                                      ? Brightness::dark
                                      : m_container.read(platformBrightnessProvider);
    auto theme = std::make_shared<const AppTheme>(buildTheme(accent, brightness));
    // The platform's appearance changes the look only in system mode: restyling every widget
    // (and fading) for an identical theme is wasted work.
    if (const ThemePtr current = m_container.read(currentThemeProvider);
        m_home && current && *current == *theme)
        return;
    if (m_home && isVisible())
        fadeFromCurrentLook();
    // Palette and style sheet first: re-polishing for the style sheet must not undo what the
    // widgets then apply for the new theme.
    QApplication::setPalette(theme->palette());
    qApp->setStyleSheet(theme->styleSheet());
    m_container.set(currentThemeProvider, theme);
}

void MyApp::fadeFromCurrentLook()
{
    // The change of theme is animated: the old look fades out over the new one in 200 ms.
    auto *overlay = new QLabel(this);
    overlay->setPixmap(grab());
    overlay->setGeometry(rect());
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *effect = new QGraphicsOpacityEffect(overlay);
    overlay->setGraphicsEffect(effect);
    overlay->show();
    overlay->raise();
    auto *fade = new QPropertyAnimation(effect, "opacity", overlay);
    fade->setDuration(200);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
    fade->start();
}

bool MyApp::event(QEvent *event)
{
    // The title goes to whichever window holds the root.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        window()->setWindowTitle(applicationTitle());
    return QWidget::event(event);
}

} // namespace quillmere
