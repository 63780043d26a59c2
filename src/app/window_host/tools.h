#pragma once

#include <QCoro/QCoroTask>

#include <stdexcept>

namespace qv {

/// The full-screen request has no implementation on this platform.
class UnsupportedMethodError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

/// The platform part of the window host.
class ToolsPlatform
{
public:
    virtual ~ToolsPlatform();
    virtual QCoro::Task<> requestUseFullScreen() = 0;
    static ToolsPlatform &instance();
};

/// The desktop's window host: the request always fails.
class UnsupportedMethodChannelTools : public ToolsPlatform
{
public:
    QCoro::Task<> requestUseFullScreen() override;
};

/// Requests of the window host.
class Tools
{
public:
    /// Asks for the full screen; throws UnsupportedMethodError on this platform.
    static QCoro::Task<> requestUseFullScreen();
};

} // namespace qv
