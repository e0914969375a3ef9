// Loading scripts through the resource manager, and the globals dofile, loadfile, dofiles and the require
// loader that replace Lua's own file access.
#include "lua/lua_interface.h"

#include <lauxlib.h>
#include <lua.h>

#include <optional>

#include "core/logger.h"
#include "core/resource_manager.h"
#include "lua/lua_state_switch.h"

namespace {

// The replaced globals take their name from the top argument; a call without one gets an empty name.
std::string popNameArgument(LuaInterface& lua)
{
    return lua.stackSize() > 0 ? lua.popString() : std::string();
}

// Loads the script named by the top argument onto the stack; the error text, with nothing pushed, when that
// fails. The caller raises it outside any catch block.
std::optional<std::string> loadNamedScript(LuaInterface& lua)
{
    try {
        lua.loadScript(popNameArgument(lua));
        return std::nullopt;
    } catch (const stdext::exception& e) {
        return e.what();
    }
}

} // namespace

void LuaInterface::loadScript(const std::string& fileName)
{
    std::string path = fileName;
    if (path.empty() || path.front() != '/')
        path = getCurrentSourcePath(0) + "/" + path;
    path = ResourceManager::guessFilePath(path, "lua");

    const std::string buffer = g_resources.readFileContents(path);
    loadBuffer(buffer, "@" + path);
}

void LuaInterface::loadBuffer(std::string_view buffer, const std::string& chunkName)
{
    if (luaL_loadbuffer(L, buffer.data(), buffer.size(), chunkName.c_str()) != 0)
        throw LuaException(popString(), 0);
}

void LuaInterface::loadFunction(std::string_view code, const std::string& chunkName)
{
    if (code.empty()) {
        pushNil();
        return;
    }

    std::string buffer;
    if (code.starts_with("function")) {
        buffer = "__func = ";
        buffer += code;
    } else {
        buffer = "__func = function(self)\n";
        buffer += code;
        buffer += "\nend";
    }
    loadBuffer(buffer, chunkName);
    safeCall(0, 0);
    getGlobal("__func");
    pushNil();
    setGlobal("__func");
}

void LuaInterface::evaluateExpression(std::string_view expression, const std::string& chunkName)
{
    if (expression.empty()) {
        pushNil();
        return;
    }

    std::string buffer = "__exp = (";
    buffer += expression;
    buffer += ")";
    loadBuffer(buffer, chunkName);
    safeCall(0, 0);
    getGlobal("__exp");
    pushNil();
    setGlobal("__exp");
}

bool LuaInterface::safeRunScript(const std::string& fileName)
{
    try {
        loadScript(fileName);
        safeCall(0, 0);
        return true;
    } catch (const stdext::exception& e) {
        g_logger.error("Failed to load script '{}': {}", fileName, e.what());
        return false;
    }
}

void LuaInterface::loadFiles(const std::string& directory, bool recursive, const std::string& contains)
{
    std::string error;
    try {
        for (const std::string& name : g_resources.listDirectoryFiles(directory, false, false, false)) {
            const std::string path = directory + "/" + name;
            if (recursive && g_resources.directoryExists(path)) {
                loadFiles(path, true, contains);
            } else if (ResourceManager::isFileType(name, "lua") &&
                       (contains.empty() || name.find(contains) != std::string::npos)) {
                loadScript(path);
                // Unprotected: a script error travels out to whoever called dofiles.
                lua_call(L, 0, 0);
            }
        }
        return;
    } catch (const stdext::exception& e) {
        error = e.what();
    }
    pushString(error);
    lua_error(L);
}

int LuaInterface::luaDoFile(lua_State* state)
{
    const StateSwitch stateSwitch(state);
    if (const std::optional<std::string> error = loadNamedScript(g_lua)) {
        g_lua.pushString(*error);
        return lua_error(state);
    }
    lua_call(state, 0, LUA_MULTRET);
    return lua_gettop(state);
}

int LuaInterface::luaLoadFile(lua_State* state)
{
    const StateSwitch stateSwitch(state);
    if (const std::optional<std::string> error = loadNamedScript(g_lua)) {
        g_lua.pushString(*error);
        return lua_error(state);
    }
    return 1;
}

int LuaInterface::luaDoFiles(lua_State* state)
{
    const StateSwitch stateSwitch(state);
    const int numArgs = g_lua.stackSize();
    std::string contains;
    bool recursive = false;
    if (numArgs >= 3)
        contains = g_lua.popString();
    if (numArgs >= 2)
        recursive = g_lua.popBoolean();
    const std::string directory = popNameArgument(g_lua);
    g_lua.loadFiles(directory, recursive, contains);
    return 0;
}

int LuaInterface::luaScriptLoader(lua_State* state)
{
    const StateSwitch stateSwitch(state);
    // require adds the error to its "module not found" message.
    if (const std::optional<std::string> error = loadNamedScript(g_lua))
        g_lua.pushString("\n\t" + *error);
    return 1;
}
