#pragma once

// Shorthand for declaring the value names of an enumeration of namespace qv
// (see models/enum_names.h): QV_ENUM_NAMES(Type, "first", "second", ...), written after
// the enumeration, outside the namespace. Values must run from 0 in declaration order.

#include "models/enum_names.h"

#include <array>

#define QV_ENUM_NAMES(Type, ...)                                                                             \
    template<> struct qv::EnumNames<qv::Type>                                                                \
    {                                                                                                        \
        static constexpr const char *type = #Type;                                                           \
        static constexpr auto names = std::to_array<const char *>({ __VA_ARGS__ });                          \
    };
