#pragma once

// Inputs of copyWith for fields that can be cleared. An omitted input (no producer) keeps
// the current value; a given producer's result is taken as it is, so a producer that
// answers none clears the field:
//
//   user.copyWith({ .dndUntil = [] { return std::nullopt; } });      // clears
//   user.copyWith({ .dndUntil = [&] { return std::optional(end); } }); // replaces
//   user.copyWith({});                                                 // keeps

#include <functional>
#include <optional>

namespace qv {

template<class T> using ValueProducer = std::function<std::optional<T>()>;

/// An optional producer: none keeps the field, a producer replaces or clears it.
template<class T> using Clearable = std::optional<ValueProducer<T>>;

/// The field's new value: the producer's answer when one is given, else `current`.
template<class T> std::optional<T> produceOr(const Clearable<T> &input, const std::optional<T> &current)
{
    return input ? (*input)() : current;
}

/// A producer that always answers `value` (none clears).
template<class T> ValueProducer<T> valueOf(std::optional<T> value)
{
    return [value = std::move(value)] { return value; };
}

} // namespace qv
