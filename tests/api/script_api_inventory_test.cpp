// Both registrations against the hand-written inventory of the scripting API: every global, table, Lua base
// and function, the order in which the globals come into being, and the counts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "api/api_inventory.h"
#include "api/framework_api.h"
#include "client/api/client.h"
#include "core/work_dir_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using namespace apiinventory;

// The inventory is read from the source tree, not from the fixture's directory.
const std::string InventoryPath = MORLIXA_SOURCE_DIR "/tests/api/script_api_inventory.txt";
// These are the registration names that compare checks. FrameworkOnly limits the check to
// framework entries while only the framework registration has run.
const std::vector<std::string> FrameworkOnly = {"framework"};
const std::vector<std::string> Both = {"framework", "client"};

// Puts each problem on its own indented line for the failure message. An empty list gives ''.
std::string joined(const std::vector<std::string>& problems)
{
    std::string text;
    for (const std::string& problem : problems)
        text += "\n  " + problem;
    return text;
}

// A fresh Lua state with nothing registered yet.
class ScriptApiInventory : public WorkDirTest
{
protected:
    // The user directory is overridden before the base SetUp runs. TearDown clears the override
    // only after the base TearDown has finished.
    void SetUp() override
    {
        g_resources.setUserDirOverride((dir / "user").string());
        WorkDirTest::SetUp();
        inventory = loadInventory(InventoryPath);
    }

    void TearDown() override
    {
        WorkDirTest::TearDown();
        g_resources.setUserDirOverride({});
    }

    // Framework registers before client. The snapshot records each registration's creation order,
    // and compare checks that order.
    void recordBoth()
    {
        recordRegistration(snapshot, "framework", registerFrameworkLuaFunctions);
        recordRegistration(snapshot, "client", Client::registerLuaFunctions);
    }

    // The parsed inventory file. A test may change it, as markPending does.
    Inventory inventory;
    // The tables and globals recorded from the registrations that actually ran.
    Snapshot snapshot;
};

TEST_F(ScriptApiInventory, EachRegistrationMakesWhatTheInventoryLists)
{
    // The comparison runs after each registration, so a framework mismatch is reported on its own
    // before the client adds its globals.
    recordRegistration(snapshot, "framework", registerFrameworkLuaFunctions);
    const std::vector<std::string> framework = compare(inventory, snapshot, FrameworkOnly);
    EXPECT_THAT(framework, IsEmpty()) << "after the framework registration:" << joined(framework);

    recordRegistration(snapshot, "client", Client::registerLuaFunctions);
    const std::vector<std::string> both = compare(inventory, snapshot, Both);
    EXPECT_THAT(both, IsEmpty()) << "after both registrations:" << joined(both);
    // Each typed binding past the thunks runs through the slower upvalue trampoline.
    EXPECT_LT(g_lua.getCallThunkCount(), LuaCallThunks::Count) << "the bindings have outgrown the call thunks";
}

// Each fault a change of the code can bring is named with its table and function.
struct Fault
{
    // This is both the instance's test name suffix and what the printer below shows.
    std::string name;
    // Changes a clean snapshot to imitate the fault.
    std::function<void(Snapshot&)> change;
    // A substring that must appear in one of compare's reported problems.
    std::string message;
    // Marks an entry of the inventory pending first: "Table" or "Table.function" (the live file's pending
    // marks go as subsystems land, so the fault makes its own).
    std::string markedPending{};
};

// With this printer, gtest prints the fault's name instead of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const Fault& fault) { return out << fault.name; }

// at throws if the table was never recorded, so a fault that names an unknown table errors out
// instead of creating an empty entry.
std::vector<std::string>& functionsOf(Snapshot& snapshot, const std::string& table)
{
    return snapshot.tables.at(table).functions;
}

// Removes every copy of name, and does nothing if it is absent.
void dropName(std::vector<std::string>& names, const std::string& name) { std::erase(names, name); }

// The code registers a global of the client registration.
void addGlobal(Snapshot& snapshot, const std::string& name, BoundTable table)
{
    snapshot.created["client"].push_back(name);
    snapshot.tables[name] = std::move(table);
}

// Each change is applied to a snapshot that already matched the inventory. The two pending faults
// leave the snapshot alone: they rely on markedPending, because an entry that is bound but marked
// pending is itself what compare reports.
const Fault Faults[] = {
    {"DroppedBinding", [](Snapshot& s) { dropName(functionsOf(s, "g_map"), "getTile"); },
     "g_map.getTile: missing"},
    {"RenamedBinding",
     [](Snapshot& s) {
         // The old name disappears and a new one is bound, so compare reports the new name as
         // unknown.
         dropName(functionsOf(s, "Module"), "isReloadble");
         functionsOf(s, "Module").push_back("isReloadable");
     },
     "Module.isReloadable: bound, but not in the inventory"},
    {"BindingOnTheWrongTable",
     [](Snapshot& s) {
         dropName(functionsOf(s, "UIGridLayout"), "getCellSize");
         functionsOf(s, "UILayout").push_back("getCellSize");
     },
     "UILayout.getCellSize: bound, but not in the inventory"},
    {"PendingTableRegistered", [](Snapshot&) {}, "UIGraph: bound now, but marked pending in the inventory",
     "UIGraph"},
    {"PendingFunctionBound", [](Snapshot&) {},
     "Creature.getOutfit: bound now, but marked pending in the inventory", "Creature.getOutfit"},
    {"MissingTable",
     [](Snapshot& s) {
         dropName(s.created["client"], "g_paperdolls");
         s.tables.erase("g_paperdolls");
     },
     "g_paperdolls: missing"},
    {"UnknownGlobal", [](Snapshot& s) { addGlobal(s, "g_extra", BoundTable{Kind::Singleton, "table", "", true, {}, {}}); },
     "g_extra: made by the client registration, but not in the inventory"},
    {"WrongBase", [](Snapshot& s) { s.tables.at("ScheduledEvent").base = "LuaObject"; },
     "ScheduledEvent: Lua base LuaObject in the code, Event in the inventory"},
    {"BrokenBaseLookup", [](Snapshot& s) { s.tables.at("LocalPlayer").baseLookupOk = false; },
     "LocalPlayer: lookups do not continue in the table of its base Player"},
    {"WrongKind", [](Snapshot& s) { s.tables.at("g_clock").kind = Kind::Class; },
     "g_clock: a class in the code, a singleton in the inventory"},
    {"WrongOrder",
     [](Snapshot& s) {
         auto& created = s.created["framework"];
         // Swaps the creation positions of two framework globals.
         std::iter_swap(std::ranges::find(created, "g_crypt"), std::ranges::find(created, "g_clock"));
     },
     "creation order: the code makes g_clock where the inventory expects g_crypt"},
    {"FieldThatIsNotAFunction", [](Snapshot& s) { s.tables.at("g_ui").otherFields.push_back("version"); },
     "g_ui.version: a field that is not a function"},
};

class ScriptApiInventoryFault : public ScriptApiInventory, public testing::WithParamInterface<Fault>
{
};

// A name without a dot marks the whole table. Otherwise the name is split at the first dot and the
// named function is marked. A missing entry records a fatal failure and returns from this helper.
void markPending(Inventory& inventory, const std::string& entry)
{
    const size_t dot = entry.find('.');
    const std::string tableName = entry.substr(0, dot);
    const auto table = std::ranges::find(inventory.tables, tableName, &Table::name);
    ASSERT_NE(table, inventory.tables.end()) << tableName;
    if (dot == std::string::npos) {
        table->pending = true;
        return;
    }
    const auto function = std::ranges::find(table->functions, entry.substr(dot + 1), &Function::name);
    ASSERT_NE(function, table->functions.end()) << entry;
    function->pending = true;
}

TEST_P(ScriptApiInventoryFault, IsNamed)
{
    recordBoth();
    // Checking the untouched snapshot first ensures that any problem found afterwards comes from
    // the fault.
    ASSERT_THAT(compare(inventory, snapshot, Both), IsEmpty());
    if (!GetParam().markedPending.empty())
        markPending(inventory, GetParam().markedPending);
    GetParam().change(snapshot);
    EXPECT_THAT(compare(inventory, snapshot, Both), Contains(HasSubstr(GetParam().message)));
}

INSTANTIATE_TEST_SUITE_P(Faults, ScriptApiInventoryFault, testing::ValuesIn(Faults),
                         [](const auto& info) { return info.param.name; });

// These are the totals for the framework entries counted from the inventory file.
TEST(ScriptApiInventoryFile, AddsUpToTheFrameworkTotals)
{
    const Inventory inventory = loadInventory(InventoryPath);
    EXPECT_EQ(inventory.frameworkFunctions, 887);
    EXPECT_EQ(inventory.frameworkSingletons + inventory.frameworkClasses, 51);
}

// A text that does not say what it counts is refused with its line.
TEST(ScriptApiInventoryFile, RefusesInconsistentText)
{
    const std::string totals = "totals framework globals 1 singletons 1 classes 0 functions 2\n";
    const struct
    {
        std::string text;
        std::string message;
    } cases[] = {
        {totals + "registration framework\nglobal f\nsingleton g_x 2\n    a\n", "inv:4: g_x says 2 functions, 1 follow"},
        {totals + "registration framework\nglobal f\nsingleton g_x 1\n    a\n    a\n", "inv:6: g_x.a is listed twice (line 5)"},
        {totals + "registration framework\nglobal f\nsingleton g_x 1\n    a\nglobal f\n", "inv:6: 'f' is made twice"},
        {totals + "registration framework\nglobal f\nsingleton g_x 1\n    a\nextend g_y 0\n", "inv:6: extend of 'g_y'"},
        {totals + "registration framework\nglobal f\n    a\n", "inv:4: a function line without"},
        {totals + "registration framework\nglobal f\nsingleton g_x 1\n    a\n    b\n", "inv:4: g_x says 1 functions, 2 follow"},
        {totals + "registration framework\nglobal f\nsingleton g_x 2\n    a\n    b\n", "inv:1: the framework lines add up to"},
        {totals + "registration framework\nglobal f\nsingleton g_x x1\n", "inv:4: 'x1' is not a function count"},
        {totals + "registration framework\nfunction f\n", "inv:3: unknown line 'function'"},
        {"registration framework\nglobal f\n", "no 'totals framework' line"},
    };
    // Every case must throw a runtime_error whose text contains the message. If a case is
    // accepted, that is recorded as a failure.
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            parseInventory(text, "inv");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(message));
        }
    }
    // A pending mark and trailing # comments are accepted. The global f counts as table 0, and g_x
    // is table 1.
    const Inventory fine = parseInventory(
        totals + "registration framework\nglobal f\nsingleton g_x 1 pending # later\n    a  # a comment\n", "inv");
    ASSERT_EQ(fine.tables.size(), 2u);
    EXPECT_TRUE(fine.tables[1].pending);
    EXPECT_THAT(fine.tables[1].functions, ElementsAre(testing::Field(&Function::name, "a")));
}

} // namespace
