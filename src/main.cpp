#include "main.h"

#include "engine_view.h"
#include "main_startup.h"
#include "platform/registry.h"
#include "platform/title_bar_styling.h"
#include "utils/task_errors.h"
#include "widgets/kit/icon_font.h"

#include <QApplication>
#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

#include <stdexcept>

namespace quillmere {

namespace {
QPointer<QWidget> g_root;

/// Shows and focuses the window, then restores the geometry of the last run; the listener
/// saves once the window has settled.
QCoro::Task<> onWindowReady(std::shared_ptr<platform::WindowManager> wm,
                            std::shared_ptr<StartupHoldListener> listener)
{
    co_await wm->show();
    co_await wm->focus();
    co_await restoreWindowState();
    listener->releaseOnceSettled();
}

/// Waits for its work when it goes, however the start-up ends.
struct FinishedOnExit
{
    QFuture<void> future;
    ~FinishedOnExit() { future.waitForFinished(); }
};

void ensureBindingInitialized()
{
    if (!QApplication::instance())
        throw std::logic_error("the library runs inside the host's application");
}
} // namespace

QWidget *appRoot()
{
    return g_root;
}

QCoro::Task<> main()
{
    ensureBindingInitialized();
    // Font matching starts cold and takes a while: warm it on a worker from the start, while the
    // window is shown, the database opens and the interface is built (font look-ups are
    // thread-safe; the first one on this thread waits for the worker's). It is awaited once the
    // interface stands, and on every way out, so the worker never outlives the start-up, nor the
    // application.
    const FinishedOnExit fonts{QtConcurrent::run(warmFonts)};

    auto wm = platform::require<platform::WindowManager>("the window manager");
    co_await wm->ensureInitialized();
    // Named, not temporaries: GCC 12 destroys temporaries of a co_await expression twice.
    const platform::WindowOptions options = mainWindowOptions();
    auto listener =
        std::make_shared<StartupHoldListener>(std::make_shared<WindowManagerListener>());
    const std::function<void()> ready = [wm, listener] {
        startDetached(onWindowReady(wm, listener),
                      errorLead(QStringLiteral("main"), QStringLiteral("showing the window")));
    };
    co_await platform::waitUntilReadyToShow(wm, options, ready);
    wm->addListener(listener);

    StartupValues values = co_await readStartupValues();

    co_await setupAutoUpdater();

    auto titleBar = platform::require<platform::TitleBarStyling>("the title-bar styling");
    co_await titleBar->initialize();
    co_await titleBar->makeTitlebarTransparent();
    co_await titleBar->enableFullSizeContentView();
    co_await titleBar->hideTitle();

    g_root = runApp(std::move(values), EngineView::instance());
    if (auto *view = EngineView::instance())
        view->setRoot(g_root);
    co_await QFuture<void>(fonts.future);
}

} // namespace quillmere
