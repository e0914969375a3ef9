// Calls from the core into script fields: global.field(args...) and object:field(args...). Every call goes
// through signalCall, so a failing handler is logged and never reaches the caller; a call from any thread
// but the Lua thread (while one is registered) is refused with a warning and touches nothing.

// lua_interface.h includes this file at its end; including the interface first makes either order work.
#include "lua/lua_interface.h"

#ifndef MORLIXA_LUA_CALL_OUTS_H
#define MORLIXA_LUA_CALL_OUTS_H

#include <optional>
#include <string>
#include <string_view>

#include "core/stats.h"

template<typename R>
R LuaInterface::castResultAndPop(int numResults)
{
    R result{};
    if (!luavalue_cast(-1, result)) {
        const std::string luaType = typeName(-1);
        pop(numResults);
        throw LuaBadValueCastException(luaType, stdext::demangle_type<R>());
    }
    pop(numResults);
    return result;
}

template<typename... T>
int LuaInterface::luaCallGlobalField(std::string_view global, std::string_view field, const T&... args)
{
    StatsTimer timer(StatsLuaCalls, [&] { return std::string(global) + ":" + std::string(field); });
    if (!pushGlobalFieldCall(global, field))
        return 0;
    int numArgs = 0;
    ((numArgs += push_luavalue(args)), ...);
    return signalCall(numArgs);
}

template<int, typename... T>
void LuaInterface::callGlobalField(std::string_view global, std::string_view field, const T&... args)
{
    if (!isInLuaThread()) {
        warnGlobalCallOutsideLuaThread(global, field);
        return;
    }
    const int numResults = luaCallGlobalField(global, field, args...);
    if (numResults > 0)
        pop(numResults);
}

template<typename R, typename... T>
R LuaInterface::callGlobalField(std::string_view global, std::string_view field, const T&... args)
{
    if (!isInLuaThread()) {
        warnGlobalCallOutsideLuaThread(global, field);
        return R{};
    }
    const int numResults = luaCallGlobalField(global, field, args...);
    if (numResults < 1)
        return R{};
    return castResultAndPop<R>(numResults);
}

template<typename... T>
int LuaObject::luaCallLuaField(std::string_view field, const T&... args)
{
    if (!LuaInterface::isInLuaThread()) {
        warnCallOutsideLuaThread(field);
        return 0;
    }
    // Held until the call returns: a handler may drop every other reference to the object.
    LuaObjectPtr self;
    // Timed once the object has an owner; a call refused for the lack of one makes no sample.
    std::optional<StatsTimer> timer;
    if (!weak_from_this().expired())
        timer.emplace(StatsLuaCalls, [&] { return getClassName() + ":" + std::string(field); });
    switch (pushLuaFieldCall(field, self)) {
    case FieldLookup::Missing:
        return -1;
    case FieldLookup::Failed:
        // Found but unusable, as a handler that raised: the field stays in the cache.
        return 0;
    case FieldLookup::Found:
        break;
    }
    int numArgs = 0;
    ((numArgs += push_luavalue(args)), ...);
    return g_lua.signalCall(1 + numArgs);
}

template<int, typename... T>
void LuaObject::callLuaField(std::string_view field, const T&... args)
{
    if (!LuaInterface::isInLuaThread()) {
        warnCallOutsideLuaThread(field);
        return;
    }
    FieldCache& cache = fieldCache();
    const auto it = cache.byName.find(field);
    const bool cached = it != cache.byName.end();
    if (cached && !it->second)
        return;
    // The object and its cache stay alive while the handler runs, even if it releases them.
    const auto self = weak_from_this().lock();
    const auto keptCache = m_fieldCache;
    const int numResults = luaCallLuaField(field, args...);
    if (numResults > 0)
        g_lua.pop(numResults);
    if (!cached)
        keptCache->byName.try_emplace(std::string(field), numResults >= 0);
}

template<int, typename... T>
void LuaObject::callLuaField(const LuaEventKey& key, const T&... args)
{
    // Inline, as every property setter asks: a known miss on the Lua thread costs a bit test.
    if (isLuaFieldKnownMissing(key) && LuaInterface::isInLuaThread())
        return;
    callNumberedLuaField(key, args...);
}

template<typename... T>
void LuaObject::callNumberedLuaField(const LuaEventKey& key, const T&... args)
{
    if (!LuaInterface::isInLuaThread()) {
        warnCallOutsideLuaThread(key.name());
        return;
    }
    if (m_fieldCache && (m_fieldCache->missingKeys & key.bit()) != 0)
        return;
    if (key.bit() == 0) {
        callLuaField(key.name(), args...);
        return;
    }
    if (m_fieldCache) {
        if (const auto it = m_fieldCache->byName.find(key.name()); it != m_fieldCache->byName.end() && !it->second)
            return;
    }
    // A miss is remembered by the key's bit alone: no name entry per object and event.
    const auto self = weak_from_this().lock();
    fieldCache();
    // The handler may drop the object's hold on its cache.
    const auto keptCache = m_fieldCache;
    const int numResults = luaCallLuaField(key.name(), args...);
    if (numResults > 0)
        g_lua.pop(numResults);
    else if (numResults < 0)
        keptCache->missingKeys |= key.bit();
}

template<typename... T>
int LuaObject::luaCallCachedLuaField(std::string_view field, const T&... args)
{
    if (!LuaInterface::isInLuaThread()) {
        warnCallOutsideLuaThread(field);
        return 0;
    }
    FieldCache& cache = fieldCache();
    const auto it = cache.byName.find(field);
    const bool cached = it != cache.byName.end();
    if (cached && !it->second)
        return -1;
    // The handler may drop the object's hold on its cache.
    const auto keptCache = m_fieldCache;
    const int numResults = luaCallLuaField(field, args...);
    if (!cached)
        keptCache->byName.try_emplace(std::string(field), numResults >= 0);
    return numResults;
}

template<typename... T>
int LuaObject::luaCallCachedLuaField(const LuaEventKey& key, const T&... args)
{
    if (!LuaInterface::isInLuaThread()) {
        warnCallOutsideLuaThread(key.name());
        return 0;
    }
    if (m_fieldCache && (m_fieldCache->missingKeys & key.bit()) != 0)
        return -1;
    fieldCache();
    const auto keptCache = m_fieldCache;
    const int numResults = luaCallCachedLuaField(key.name(), args...);
    if (const auto it = keptCache->byName.find(key.name()); it != keptCache->byName.end() && !it->second)
        keptCache->missingKeys |= key.bit();
    return numResults;
}

template<typename R, typename... T>
R LuaObject::callLuaField(std::string_view field, const T&... args)
{
    const int numResults = luaCallLuaField(field, args...);
    if (numResults < 1)
        return R{};
    return g_lua.castResultAndPop<R>(numResults);
}

#endif
