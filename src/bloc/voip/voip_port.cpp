/*
 * Passes events and the final hang-up on to the telephony controller while it is open, and hands
 * out its last state for as long as it exists.
 */
#include "bloc/voip/voip_port.h"

#include "bloc/voip/voip_bloc.h"

namespace qv {

namespace {

VoIPBloc *open(const QPointer<QObject> &voip)
{
    // The guarded pointer holds a plain QObject; the static cast is valid because the constructor
    // accepts nothing but a `VoIPBloc`.
    auto *bloc = static_cast<VoIPBloc *>(voip.data());
    return bloc && !bloc->isClosed() ? bloc : nullptr;
}

} // namespace

VoIPPort::VoIPPort(VoIPBloc *voip)
    : m_voip(voip)
{ }

bool VoIPPort::isOpen() const
{
    return open(m_voip) != nullptr;
}

const VoIPState *VoIPPort::state() const
{
    const auto *bloc = static_cast<const VoIPBloc *>(m_voip.data());
    return bloc ? &bloc->state() : nullptr;
}

void VoIPPort::send(const Request &request) const
{
    if (VoIPBloc *bloc = open(m_voip))
        std::visit([bloc](const auto &event) { bloc->add(event); }, request);
}

QCoro::Task<SipHangUpReport> VoIPPort::hangUpEverything(std::chrono::milliseconds bound) const
{
    QPointer<QObject> voip = m_voip;
    if (VoIPBloc *bloc = open(voip))
        co_return co_await bloc->hangUpEverything(bound);
    co_return SipHangUpReport {};
}

} // namespace qv
