#pragma once

#include <QString>
#include <typeinfo>

namespace qv {

/// The unqualified, demangled name of a type ("CoreBloc" for qv::CoreBloc).
QString typeName(const std::type_info &info);

template<class T> QString typeName()
{
    return typeName(typeid(T));
}

} // namespace qv
