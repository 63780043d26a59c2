#pragma once

// The form-input model under the validated inputs: a text that is either untouched (the
// initial state) or edited, and the validator's verdict on it.

#include <QString>

#include <optional>

namespace qv {

/**
 * @brief A validated text input: its value, whether the agent has edited it, and its error.
 *
 * `Derived` provides `static std::optional<Error> validator(const QString &)`. The error
 * does not depend on the untouched state; `displayError()` is what a form field shows: none
 * while the input is untouched.
 */
template<class Derived, class Error> class FormInput
{
public:
    using ErrorType = Error;

    const QString &value() const { return m_value; }
    /// True while the input holds its initial value and has not been edited.
    bool isPure() const { return m_pure; }
    std::optional<Error> error() const { return Derived::validator(m_value); }
    bool isValid() const { return !error().has_value(); }
    bool isNotValid() const { return !isValid(); }
    /// The error to show: none while untouched.
    std::optional<Error> displayError() const { return m_pure ? std::nullopt : error(); }

    /// The untouched input with the empty text.
    static Derived pure() { return Derived(QString(), true); }
    /// An edited input with the given text.
    static Derived dirty(const QString &value) { return Derived(value, false); }

    bool operator==(const FormInput &other) const = default;

protected:
    FormInput(QString value, bool pure)
        : m_value(std::move(value))
        , m_pure(pure)
    { }

private:
    QString m_value;
    bool m_pure = true;
};

/// True when every input of the group is valid.
template<class... Inputs> bool formIsValid(const Inputs &...inputs)
{
    return (inputs.isValid() && ...);
}

/// True when every input of the group is still untouched.
template<class... Inputs> bool formIsPure(const Inputs &...inputs)
{
    return (inputs.isPure() && ...);
}

} // namespace qv
