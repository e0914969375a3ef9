// The scripting API inventory: the hand-written list of every Lua global, table and function that the two
// registrations make (script_api_inventory.txt, whose header gives the format), what a Lua state actually
// holds, and the comparison of the two.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace apiinventory {

enum class Kind
{
    Global,    // a global function
    Singleton, // a plain table of functions
    Class,     // a class table with a Lua base
    Other,     // anything else the code made (the snapshot's only)
};

std::string kindName(Kind kind);

struct Function
{
    std::string name;
    std::string registration; // the registration that binds it
    bool pending{false};
    int line{0};
};

struct Table
{
    std::string name;
    Kind kind{Kind::Global};
    std::string base;         // classes only
    std::string registration; // the registration that makes the global
    bool pending{false};
    int line{0};
    std::vector<Function> functions; // those of extend lines included
};

struct Inventory
{
    // Globals in creation order.
    std::vector<Table> tables;
    // The framework totals line.
    int frameworkGlobals{0};
    int frameworkSingletons{0};
    int frameworkClasses{0};
    int frameworkFunctions{0};

    const Table* find(const std::string& name) const;
};

// Reads the inventory text; throws std::runtime_error naming the file, the line and the fault for a malformed
// or inconsistent text (a count that is not the number of functions below it, a name twice in one table, an
// extend of an unknown table, totals that do not add up).
Inventory parseInventory(const std::string& text, const std::string& fileName);
Inventory loadInventory(const std::string& path);

// What a Lua state holds after one or both registrations.
struct BoundTable
{
    Kind kind{Kind::Other};
    std::string typeName;     // the Lua type, for Other
    std::string base;         // classes: the recorded Lua base
    bool baseLookupOk{true};  // classes: a failed lookup continues in the base's table
    std::vector<std::string> functions;
    std::vector<std::string> otherFields; // fields that are not functions
};

struct Snapshot
{
    // The globals each registration created, in order.
    std::map<std::string, std::vector<std::string>> created;
    std::map<std::string, BoundTable> tables;
};

// Runs one registration in the current Lua state with a hook on the globals table, adds the globals it made
// to `created` under the registration's name, and reads every global made so far again. Class tables'
// field-method and metatable globals are left out.
void recordRegistration(Snapshot& snapshot, const std::string& registration, const std::function<void()>& run);

// Every difference, one message each naming the table and function; empty when the two agree. Only the
// entries of the given registrations are compared (functions of later registrations are ignored).
std::vector<std::string> compare(const Inventory& inventory, const Snapshot& snapshot,
                                 const std::vector<std::string>& registrations);

} // namespace apiinventory
