#pragma once

#include <QCoroTask>

namespace quillmere::platform {

/// Styling of the main window's title bar, where the window system allows it.
class TitleBarStyling
{
public:
    virtual ~TitleBarStyling() = default;
    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<> makeTitlebarTransparent() = 0;
    /// The content fills the whole window, under the title bar.
    virtual QCoro::Task<> enableFullSizeContentView() = 0;
    virtual QCoro::Task<> hideTitle() = 0;
};

} // namespace quillmere::platform
