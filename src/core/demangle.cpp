/*
 * Makes compiler-mangled type names readable through the C++ ABI demangler, returning the input
 * unchanged whenever demangling fails.
 */
#include "core/demangle.h"

#include <cstdlib>
#include <memory>

#include <cxxabi.h>

namespace stdext {

std::string demangle_name(const char* mangled)
{
    if (!mangled)
        return {};
    int status = 0;
    // The demangler allocates its result with malloc, so std::free releases it.
    const std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    if (status != 0 || !readable)
        return mangled;
    return readable.get();
}

} // namespace stdext
