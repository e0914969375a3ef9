// Readable type names for conversion error messages and script class names. Stateless: any thread may call.
#pragma once

#include <string>
#include <typeinfo>

namespace stdext {

// The compiler's mangled name made readable ("i" -> "int"); a name that cannot be demangled comes back as is.
std::string demangle_name(const char* mangled);

template<typename T>
std::string demangle_type()
{
    return demangle_name(typeid(T).name());
}

} // namespace stdext
