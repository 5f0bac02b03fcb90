/*
 * Opens an address in a browser only after the launcher agrees that it can, awaiting each step.
 * Anything thrown is stored in failure instead of propagating, and a null launcher yields opened
 * false.
 */
#include "platform/browser_launcher.h"

namespace quillmere::platform {

QCoro::Task<BrowserOpening> openInBrowser(std::shared_ptr<BrowserLauncher> launcher, QUrl url)
{
    BrowserOpening result;
    if (!launcher)
        co_return result;
    try {
        auto asking = launcher->canLaunch(url);
        if (co_await asking) {
            auto opening = launcher->launch(url);
            result.opened = co_await opening;
        }
    } catch (...) {
        result.failure = std::current_exception();
    }
    co_return result;
}

} // namespace quillmere::platform
