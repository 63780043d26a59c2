#pragma once

// Value names of the enumerations that records store and send by name. Each enumeration
// declares its names once, next to its definition:
//
//   enum class LoginType { googleOauth, appleOauth, credentials };
//   template<> struct EnumNames<LoginType> {
//       static constexpr const char *type = "LoginType";
//       static constexpr std::array<const char *, 3> names { "googleOauth", "appleOauth", "credentials" };
//   };
//
// The enumerators must be 0 .. N-1 in declaration order. Names are matched exactly.

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace qv {

template<class E> struct EnumNames;

/// The value's name ("credentials"); empty for a value outside the enumeration.
template<class E> QString enumName(E value)
{
    const auto &names = EnumNames<E>::names;
    const auto index = static_cast<std::size_t>(value);
    return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}

/// The value as log lines show it: type name, full stop, value name ("LoginType.credentials").
template<class E> QString enumLogText(E value)
{
    return QString::fromLatin1(EnumNames<E>::type) + QLatin1Char('.') + enumName(value);
}

/// The value with exactly this name, or none.
template<class E> std::optional<E> enumFromName(std::string_view name)
{
    const auto &names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == names[i])
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template<class E> std::optional<E> enumFromName(const QString &name)
{
    return enumFromName<E>(std::string_view(name.toStdString()));
}

/// The value at this index, or none when the index is out of range.
template<class E> std::optional<E> enumFromIndex(long long index)
{
    if (index < 0 || index >= static_cast<long long>(EnumNames<E>::names.size()))
        return std::nullopt;
    return static_cast<E>(index);
}

} // namespace qv
