#include "main_startup.h"

namespace quillmere {

QCoro::Task<StartupValues> readStartupValues()
{
    co_return StartupValues{};
}

QWidget *runApp(StartupValues)
{
    return new QWidget;
}

} // namespace quillmere
