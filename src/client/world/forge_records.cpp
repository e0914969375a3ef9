/*
 * Turns the forge's price tables, open state, results and history into Lua tables. The local
 * setField pushes a value through its push_luavalue overload and stores it under a key in the
 * table just below it, so a table must already be on the stack. setArrayField builds 1-based
 * arrays with a pusher passed in, used for class prices and fusion grades. Each push_luavalue
 * leaves one table and returns 1.
 */
#include "client/world/forge_records.h"

#include <string_view>

#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

namespace {

// A size hint for ForgeData's table only; more keys than this can still be set.
constexpr int ForgeDataKeys = 14;

// Requires the target table to sit directly under the pushed value. setField then stores the value
// under the key in that table.
template<typename T>
void setField(std::string_view key, const T& value)
{
    push_luavalue(value);
    g_lua.setField(key);
}

// Leaves its table on the stack without returning a count, because setArrayField stores it right
// after.
void pushClassPrices(const ForgeClassPrices& prices)
{
    g_lua.createTable(0, 2);
    setField("classId", prices.classId);
    setField("tiers", prices.tiers);
}

void pushFusionGrade(const ForgeFusionGrade& grade)
{
    g_lua.createTable(0, 2);
    setField("tier", grade.tier);
    setField("exaltedCores", grade.exaltedCores);
}

// Creates the array and fills it, then stores it under the key in the table beneath. An empty
// vector still sets an empty array.
template<typename T, typename Push>
void setArrayField(std::string_view key, const std::vector<T>& values, Push push)
{
    g_lua.createTable(static_cast<int>(values.size()), 0);
    for (size_t i = 0; i < values.size(); ++i) {
        push(values[i]);
        // Lua arrays are 1-based, so element 0 goes to index 1.
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
    g_lua.setField(key);
}

} // namespace

int push_luavalue(const ForgeTierPrice& price)
{
    g_lua.createTable(0, 2);
    setField("tier", price.tier);
    setField("price", price.price);
    return 1;
}

int push_luavalue(const ForgeData& data)
{
    g_lua.createTable(0, ForgeDataKeys);
    setArrayField("classPrices", data.classPrices, pushClassPrices);
    setArrayField("fusionGrades", data.fusionGrades, pushFusionGrade);
    setField("convergenceFusionPrices", data.convergenceFusionPrices);
    setField("convergenceTransferPrices", data.convergenceTransferPrices);
    setField("dustPercent", data.dustPercent);
    setField("dustToSliver", data.dustToSliver);
    setField("sliverToCore", data.sliverToCore);
    setField("dustPercentUpgrade", data.dustPercentUpgrade);
    setField("maxDustLevel", data.maxDustLevel);
    setField("maxDustCap", data.maxDustCap);
    setField("normalDustFusion", data.normalDustFusion);
    // Without convergence this key is never set, so scripts read nil for it. They can test the
    // always-set hasConvergence key first.
    if (data.hasConvergence)
        setField("convergenceDustFusion", data.convergenceDustFusion);
    setField("normalDustTransfer", data.normalDustTransfer);
    if (data.hasConvergence)
        setField("convergenceDustTransfer", data.convergenceDustTransfer);
    setField("fusionChanceBase", data.fusionChanceBase);
    setField("fusionChanceImproved", data.fusionChanceImproved);
    setField("fusionReduceTierLoss", data.fusionReduceTierLoss);
    // Set every time, so scripts can choose between the normal and the convergence dust values.
    setField("hasConvergence", data.hasConvergence);
    return 1;
}

int push_luavalue(const ForgeItem& item)
{
    g_lua.createTable(0, 3);
    setField("id", item.id);
    setField("tier", item.tier);
    setField("count", item.count);
    return 1;
}

int push_luavalue(const ForgeTransfer& transfer)
{
    g_lua.createTable(0, 2);
    setField("donors", transfer.donors);
    setField("receivers", transfer.receivers);
    return 1;
}

// Fusion and transfer lists go through the ForgeItem and ForgeTransfer overloads above.
int push_luavalue(const ForgeOpenData& data)
{
    g_lua.createTable(0, 5);
    setField("fusionItems", data.fusionItems);
    setField("convergenceFusion", data.convergenceFusion);
    setField("transfers", data.transfers);
    setField("convergenceTransfers", data.convergenceTransfers);
    setField("dustLevel", data.dustLevel);
    return 1;
}

// Presized for the nine keys it sets.
int push_luavalue(const ForgeResultData& result)
{
    g_lua.createTable(0, 9);
    setField("actionType", result.actionType);
    setField("convergence", result.convergence);
    setField("success", result.success);
    setField("leftItemId", result.leftItemId);
    setField("leftTier", result.leftTier);
    setField("rightItemId", result.rightItemId);
    setField("rightTier", result.rightTier);
    setField("bonus", result.bonus);
    setField("coreCount", result.coreCount);
    return 1;
}

int push_luavalue(const ForgeHistoryEntry& entry)
{
    g_lua.createTable(0, 4);
    setField("createdAt", entry.createdAt);
    setField("actionType", entry.actionType);
    setField("description", entry.description);
    setField("bonus", entry.bonus);
    return 1;
}
