#include "services/helpers/type_name.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace qv {

QString typeName(const std::type_info &info)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : info.name());
    // Drop namespaces but keep template arguments readable: take the part after the
    // last "::" that stands outside angle brackets.
    int depth = 0;
    int cut = 0;
    for (int n = 0; n < name.size(); ++n) {
        const QChar c = name.at(n);
        if (c == u'<')
            ++depth;
        else if (c == u'>')
            --depth;
        else if (depth == 0 && c == u':' && n + 1 < name.size() && name.at(n + 1) == u':')
            cut = n + 2;
    }
    return name.mid(cut);
}

} // namespace qv
