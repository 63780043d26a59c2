#pragma once

#include "models/enum_names.h"

#include <QString>

namespace qv {

/// How a power-dialer call ended; the name is the last path segment of the acknowledgement.
enum class PowerDialerCallCompletionStatus { ok, fail };

template<> struct EnumNames<PowerDialerCallCompletionStatus>
{
    static constexpr const char *type = "PowerDialerCallCompletionStatus";
    static constexpr std::array<const char *, 2> names { "ok", "fail" };
};

/**
 * @brief The next campaign row the power dialer is to call.
 *
 * Equality over phoneNumber, isLastNumber, id and fio.
 */
class PowerDialer
{
public:
    PowerDialer() = default;
    PowerDialer(qint64 id, QString phoneNumber, bool isLastNumber, QString fio)
        : m_id(id)
        , m_phoneNumber(std::move(phoneNumber))
        , m_isLastNumber(isLastNumber)
        , m_fio(std::move(fio))
    { }

    /// The campaign row's id, acknowledged after the call.
    qint64 id() const { return m_id; }
    /// The number to call, already cleared of formatting.
    const QString &phoneNumber() const { return m_phoneNumber; }
    /// True when the campaign has no further number for this agent.
    bool isLastNumber() const { return m_isLastNumber; }
    /// The person's full name; "" when the row has none.
    const QString &fio() const { return m_fio; }

    bool operator==(const PowerDialer &other) const
    {
        return m_phoneNumber == other.m_phoneNumber && m_isLastNumber == other.m_isLastNumber
            && m_id == other.m_id && m_fio == other.m_fio;
    }

private:
    qint64 m_id = 0;
    QString m_phoneNumber;
    bool m_isLastNumber = false;
    QString m_fio;
};

} // namespace qv
