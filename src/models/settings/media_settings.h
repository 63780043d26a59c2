#pragma once

#include "models/json.h"

#include <QObject>
#include <QString>
#include <optional>

namespace qv {

/// @brief Downloads of messenger media.
class MediaSettings
{
    Q_GADGET
    Q_PROPERTY(bool allowCellular READ allowCellular CONSTANT)

public:
    /// The fields in declaration order (also their JSON order).
    struct Fields
    {
        bool allowCellular = true; ///< "allowCellular": download over mobile networks
    };

    MediaSettings() = default;
    explicit MediaSettings(Fields fields)
        : m_f(std::move(fields))
    { }

    /// Every field at its default.
    static MediaSettings defaultState() { return MediaSettings(); }
    /// Throws JsonReadError for a missing required key or a value of another kind.
    static MediaSettings fromJson(const Json &json);
    Json toJson() const;

    /// A copy with `allowCellular` replaced (none keeps it).
    MediaSettings copyWith(const std::optional<bool> &allowCellular) const;
    const Fields &fields() const { return m_f; }
    bool allowCellular() const { return m_f.allowCellular; }

    bool operator==(const MediaSettings &other) const;

private:
    Fields m_f;
};

} // namespace qv
