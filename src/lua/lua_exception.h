// Script failures as native exceptions. A LuaException carries the text "LUA ERROR:" with the script's
// message and a traceback; LuaBadValueCastException names a Lua value that could not become a native type.
//
// Both touch the Lua state when made (the traceback, and for LuaException the emptied stack frame), so they
// are made, caught and logged on the Lua thread only.
#pragma once

#include <string>
#include <string_view>

#include "core/exception.h"

class LuaException : public stdext::exception
{
public:
    // Pops every value of the current stack frame first. A trace level of 0 or more appends a traceback taken
    // now from that level; a negative level means the error text already carries its own.
    explicit LuaException(std::string_view error, int traceLevel = -1);

    const char* what() const noexcept override { return m_message.c_str(); }

    void generateLuaErrorMessage(std::string_view error, int traceLevel);

protected:
    LuaException() = default;

    std::string m_message;
};

class LuaBadValueCastException : public LuaException
{
public:
    // Leaves the stack alone: the value that failed to convert is still on it.
    LuaBadValueCastException(std::string_view luaTypeName, std::string_view cppTypeName);
};
