#include "bloc/voip/voip_port.h"

#include "bloc/voip/voip_bloc.h"

namespace qv {

namespace {

VoIPBloc *open(const QPointer<QObject> &voip)
{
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

} // namespace qv
