// The real Lua state with the framework API registered, over a temporary work directory that is both the
// search path and the write directory. Lua snippets assert with the helpers of LuaPrelude.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "api/framework_api.h"
#include "core/resource_manager.h"
#include "lua/lua_interface.h"
#include "core/work_dir_fixture.h"

// A named Lua snippet; it fails by raising an error.
struct LuaCase
{
    std::string name;
    std::string code;
};

inline std::ostream& operator<<(std::ostream& out, const LuaCase& luaCase) { return out << luaCase.name; }

// Helpers for the snippets: eq (deep equality of plain values and tables), raises (the call fails with an
// error containing the text).
inline constexpr std::string_view LuaPrelude = R"lua(
local function same(a, b)
  if type(a) ~= 'table' or type(b) ~= 'table' then return a == b end
  for k, v in pairs(a) do if not same(v, b[k]) then return false end end
  for k in pairs(b) do if a[k] == nil then return false end end
  return true
end
local function show(v)
  if type(v) ~= 'table' then return tostring(v) end
  local parts = {}
  for k, x in pairs(v) do parts[#parts + 1] = tostring(k) .. '=' .. show(x) end
  table.sort(parts)
  return '{' .. table.concat(parts, ', ') .. '}'
end
function eq(actual, expected, what)
  if not same(actual, expected) then
    error((what or 'value') .. ': expected ' .. show(expected) .. ', got ' .. show(actual), 2)
  end
end
function raises(f, text)
  local ok, message = pcall(f)
  if ok then error('expected an error containing "' .. text .. '"', 2) end
  if not string.find(tostring(message), text, 1, true) then
    error('error "' .. tostring(message) .. '" lacks "' .. text .. '"', 2)
  end
end
)lua";

class ApiTest : public WorkDirTest
{
protected:
    void SetUp() override
    {
        // Per-user files (the key of protected texts) go below the test's folder too.
        g_resources.setUserDirOverride((dir / "user").string());
        WorkDirTest::SetUp();
        registerFrameworkLuaFunctions();
        runLua(LuaPrelude);
    }

    void TearDown() override
    {
        WorkDirTest::TearDown();
        g_resources.setUserDirOverride({});
    }

    // Runs a snippet and reports its error, with the traceback, as a test failure.
    void expectPasses(const LuaCase& luaCase)
    {
        SCOPED_TRACE(luaCase.name);
        try {
            runLua(luaCase.code, "=" + luaCase.name);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
};

// Parameterised form: one test per snippet of a table.
class ApiCaseTest : public ApiTest, public testing::WithParamInterface<LuaCase>
{
};
