// The protocol case tables: every Lua file of tests/client/protocol/cases/ returns { server = {...}, client = {...} }.
// A server case names its bracket (protocol, client version, features), the record's bytes in hex with the bytes left
// for the next record, the g_game events expected and, where a record only changes the world, what the world shows
// afterwards and the lines logged. A client case names the bracket, a Lua call and the bytes it sends.
// Either kind may list item ids under "classified": their types get a classification (they carry tiers).
#pragma once

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct ProtocolCase
{
    std::string file; // without ".lua"
    std::string kind; // "server" or "client"
    int index{0};     // 1-based within its list
    std::string name;
};

namespace protocol_cases_detail {

inline void collect(lua_State* L, const std::string& file, const char* kind, std::vector<ProtocolCase>& cases)
{
    lua_getfield(L, -1, kind);
    if (lua_istable(L, -1)) {
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            lua_getfield(L, -1, "name");
            const char* name = lua_tostring(L, -1);
            if (!name)
                throw std::runtime_error(file + ": " + kind + " case " + std::to_string(i) + " has no name");
            cases.push_back({file, kind, i, name});
            lua_pop(L, 2);
        }
    }
    lua_pop(L, 1);
}

} // namespace protocol_cases_detail

// The Lua helpers the cases and the driver use: hex parsing, typed deep comparison, Item(id, count), AnyObject.
inline const char* const ProtocolCasePrelude = R"lua(
-- "83 6400 0A" -> the bytes; blanks are only for the reader.
function hexBytes(text)
    local clean = (text or ''):gsub('%s', '')
    assert(#clean % 2 == 0, 'odd hex digit count in "' .. tostring(text) .. '"')
    return (clean:gsub('..', function(pair)
        local value = tonumber(pair, 16)
        assert(value, 'bad hex pair ' .. pair)
        return string.char(value)
    end))
end

-- A number as `size` little-endian bytes in hex, and a string as its u16 length and bytes.
function le(value, size)
    local bytes = {}
    for i = 1, size do
        bytes[i] = string.format('%02X', value % 256)
        value = math.floor(value / 256)
    end
    return table.concat(bytes) .. ' '
end

function str(text)
    return le(#text, 2) .. (text:gsub('.', function(c) return string.format('%02X', c:byte()) end)) .. ' '
end

function toHex(bytes)
    return (bytes:gsub('.', function(c) return string.format('%02X ', c:byte()) end)):gsub(' $', '')
end

-- Any bound object (a creature, say): only its kind is compared.
AnyObject = { __object = true }

-- An expected Item argument: compared by id and count.
function Item(id, count) return { __item = true, id = id, count = count or 1 } end

local function show(value)
    if type(value) ~= 'table' then return type(value) .. ' ' .. tostring(value) end
    local parts = {}
    for k, v in pairs(value) do table.insert(parts, tostring(k) .. '=' .. show(v)) end
    table.sort(parts)
    return '{' .. table.concat(parts, ', ') .. '}'
end

-- nil when equal, else where they differ. Types must match; tables by every key of both; an Item by id
-- and count.
function caseDiff(expected, actual, path)
    path = path or 'value'
    if type(expected) == 'table' and expected.__item then
        if type(actual) ~= 'userdata' then return path .. ': expected an Item, got ' .. show(actual) end
        if actual:getId() ~= expected.id or actual:getCount() ~= expected.count then
            return string.format('%s: expected Item(%d, %d), got Item(%d, %d)', path, expected.id, expected.count,
                                 actual:getId(), actual:getCount())
        end
        return nil
    end
    if type(expected) == 'table' and expected.__object then
        if type(actual) ~= 'userdata' then return path .. ': expected an object, got ' .. show(actual) end
        return nil
    end
    if type(expected) ~= type(actual) then
        return path .. ': expected ' .. show(expected) .. ', got ' .. show(actual)
    end
    if type(expected) ~= 'table' then
        if expected ~= actual then return path .. ': expected ' .. show(expected) .. ', got ' .. show(actual) end
        return nil
    end
    for k, v in pairs(expected) do
        local diff = caseDiff(v, actual[k], path .. '.' .. tostring(k))
        if diff then return diff end
    end
    for k, v in pairs(actual) do
        if expected[k] == nil then return path .. '.' .. tostring(k) .. ': unexpected ' .. show(v) end
    end
    return nil
end

-- g_game records every "on..." event as { name, args... }, and the few events named without "on".
local UnprefixedEvents = { forgeData = true, forgeResultData = true }
function recordAllGameEvents()
    caseEvents = {}
    g_game = setmetatable({}, { __index = function(_, name)
        if type(name) ~= 'string' or (name:sub(1, 2) ~= 'on' and not UnprefixedEvents[name]) then return nil end
        return function(...)
            local event = { name }
            for i = 1, select('#', ...) do event[i + 1] = select(i, ...) end
            table.insert(caseEvents, event)
        end
    end })
end
)lua";

// Every case of that kind ("server" or "client") of every file, in file and list order. A file that does not
// load throws.
inline std::vector<ProtocolCase> loadProtocolCases(const char* kind)
{
    const std::filesystem::path folder = std::filesystem::path(MORLIXA_SOURCE_DIR) / "tests/client/protocol/cases";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".lua")
            files.push_back(entry.path());
    }
    std::ranges::sort(files);

    std::vector<ProtocolCase> cases;
    const std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    for (const auto& path : files) {
        if (luaL_dostring(L, ProtocolCasePrelude) != 0 || luaL_dofile(L, path.c_str()) != 0)
            throw std::runtime_error(path.string() + ": " + lua_tostring(L, -1));
        const std::string file = path.stem().string();
        protocol_cases_detail::collect(L, file, kind, cases);
        lua_settop(L, 0);
    }
    return cases;
}
