#pragma once

#include <QUrl>

#include <QCoroTask>

namespace quillmere::platform {

/// Opens addresses in the default browser.
class BrowserLauncher
{
public:
    virtual ~BrowserLauncher() = default;
    virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

} // namespace quillmere::platform
