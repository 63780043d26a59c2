/*
 * Passes the full-screen request to one shared platform object, whose failure reaches the awaiting
 * caller.
 */
#include "app/window_host/tools.h"

namespace qv {

ToolsPlatform::~ToolsPlatform() = default;

ToolsPlatform &ToolsPlatform::instance()
{
    static UnsupportedMethodChannelTools tools;
    return tools;
}

QCoro::Task<> UnsupportedMethodChannelTools::requestUseFullScreen()
{
    throw UnsupportedMethodError("requestUseFullScreen() has not been implemented.");
    // Never reached, but makes this a coroutine: the error is kept in the task and rethrown on
    // co_await.
    co_return;
}

QCoro::Task<> Tools::requestUseFullScreen()
{
    co_await ToolsPlatform::instance().requestUseFullScreen();
}

} // namespace qv
