#include "engine_view.h"

#include "utils/console.h"
#include "utils/task_errors.h"

#include <QCoreApplication>

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmere {

namespace {
QPointer<EngineView> g_instance;

QCoro::Task<> runEntryPoint(QPointer<EngineView> view, EngineView::EntryPoint entryPoint)
{
    QString failure;
    try {
        co_await entryPoint();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isEmpty()) {
        // Nothing would ever be shown: say why and end instead of leaving an empty window.
        consoleLine(QStringLiteral("Start-up failed: ") + failure);
        QCoreApplication::exit(1);
        co_return;
    }
    if (view)
        emit view->started();
}
} // namespace

EngineView::EngineView(EntryPoint entryPoint, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("EngineView"));
    g_instance = this;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Like an embedded engine, the entry point runs once the host has finished setting up
    // (plug-ins registered) and the loop turns.
    QPointer<EngineView> self(this);
    QTimer::singleShot(0, this, [self, entryPoint = std::move(entryPoint)] {
        startDetached(runEntryPoint(self, entryPoint),
                      errorLead(QStringLiteral("EngineView"), QStringLiteral("starting")));
    });
}

EngineView::~EngineView() = default;

EngineView *EngineView::instance()
{
    return g_instance;
}

void EngineView::setRoot(QWidget *root)
{
    if (m_root)
        m_root->deleteLater();
    m_root = root;
    layout()->addWidget(root);
    root->show();
}

} // namespace quillmere
