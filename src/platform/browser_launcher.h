#pragma once

#include <QUrl>

#include <QCoroTask>

#include <exception>
#include <memory>

namespace quillmere::platform {

/// Opens addresses in the default browser.
class BrowserLauncher
{
public:
    virtual ~BrowserLauncher() = default;
    virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

/// What became of asking a browser to open an address.
struct BrowserOpening
{
    /// A browser took the address (a browser that fails to start is no success).
    bool opened = false;
    /// What the launcher threw, if it threw: the caller reports it as it sees fit.
    std::exception_ptr failure;
};

/// Opens `url` when `launcher` says it can. No launcher opens nothing.
QCoro::Task<BrowserOpening> openInBrowser(std::shared_ptr<BrowserLauncher> launcher, QUrl url);

} // namespace quillmere::platform
