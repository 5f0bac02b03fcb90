#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace quillmere {

/// The view that runs the library inside the host's window: once the event loop turns, it runs
/// the library's entry point; the root the entry point starts is installed here.
class EngineView : public QWidget
{
    Q_OBJECT
public:
    /// The library's entry point (quillmere::main).
    using EntryPoint = std::function<QCoro::Task<>()>;

    explicit EngineView(EntryPoint entryPoint, QWidget *parent = nullptr);
    ~EngineView() override;

    /// The view of this process, if one was created.
    static EngineView *instance();

    /// Shows `root` as the whole content of the view (replacing any earlier root).
    void setRoot(QWidget *root);
    QWidget *root() const { return m_root; }

signals:
    /// The entry point has completed.
    void started();

private:
    QWidget *m_root = nullptr;
};

} // namespace quillmere
