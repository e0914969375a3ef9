/*
 * Parses the hand-written inventory text into tables and their functions, checking block counts,
 * duplicate names and the framework totals line. It records which globals each registration
 * creates by hooking __newindex on _G, then reads those globals back through a Lua chunk into a
 * Snapshot. Comparison then checks both sides for the chosen registrations and collects one
 * message per difference. recordRegistration is meant to run once per registration, in order,
 * because each call rereads every global recorded so far into the same Snapshot, and created keeps
 * the creation order that compareOrder checks.
 */
#include "api/api_inventory.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "lua/lua_interface.h"

namespace apiinventory {

namespace {

// operator>> skips any run of white space, so tabs or repeated spaces never yield empty words, and
// a blank line gives an empty vector.
std::vector<std::string> splitWords(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Only a whole word holding a number from 0 to 10000 passes. A stoi failure leaves used at 0 and
// count at -1, and trailing characters leave used short of the size. So "12x", "abc" and "" all
// throw with the location given in where.
int parseCount(const std::string& word, const std::string& where)
{
    size_t used = 0;
    int count = -1;
    try {
        count = std::stoi(word, &used);
    } catch (const std::exception&) {
    }
    if (used != word.size() || count < 0 || count > 10000)
        throw std::runtime_error(where + ": '" + word + "' is not a function count");
    return count;
}

// A single-use reader. Its fields track the current line, the registration in force, and the open
// block of a singleton, class or extend line whose indented function lines follow it.
class InventoryReader
{
public:
    explicit InventoryReader(std::string fileName) : m_fileName(std::move(fileName)) {}

    Inventory read(const std::string& text)
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // Blank and comment lines are counted too, so every reported line number matches the
            // file.
            ++m_line;
            readLine(line);
        }
        // The final block has no later top-level line to close it, so its count is checked here.
        closeBlock();
        if (!m_sawTotals)
            fail("no 'totals framework' line");
        // The totals check runs only after every table and function is known, so the totals line
        // may stand anywhere in the file.
        checkTotals();
        return std::move(m_inventory);
    }

private:
    std::string where() const { return m_fileName + ":" + std::to_string(m_line); }
    [[noreturn]] void fail(const std::string& what) const { throw std::runtime_error(where() + ": " + what); }

    // Splits off a trailing "pending".
    static bool takePending(std::vector<std::string>& words)
    {
        // The size check keeps a lone word "pending" as a name rather than a mark.
        if (words.size() > 1 && words.back() == "pending") {
            words.pop_back();
            return true;
        }
        return false;
    }

    void readLine(std::string line)
    {
        // Everything from '#' on is a comment, including a '#' in the middle of a line.
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::vector<std::string> words = splitWords(line);
        if (words.empty())
            return;
        const bool pending = takePending(words);
        // line cannot be empty here because it produced words. Indentation is judged on its first
        // raw character, and any indented line is taken as a function of the open block.
        if (line[0] == ' ' || line[0] == '\t') {
            readFunction(words, pending);
            return;
        }
        // Every top-level line first ends the current block, so its count is checked before a new
        // block opens or the registration changes.
        closeBlock();
        const std::string& keyword = words[0];
        if (keyword == "registration") {
            expectWords(words, 2, "registration <name>");
            // Later tables and functions take this registration until the next registration line.
            m_registration = words[1];
        } else if (keyword == "totals") {
            readTotals(words);
        } else if (keyword == "global") {
            expectWords(words, 2, "global <name>");
            // A global opens no block, and closeBlock has just cleared the previous one, so an
            // indented line after it fails.
            addTable(words[1], Kind::Global, {}, pending);
        } else if (keyword == "singleton") {
            expectWords(words, 3, "singleton <name> <count>");
            addTable(words[1], Kind::Singleton, {}, pending);
            openBlock(words[1], parseCount(words[2], where()));
        } else if (keyword == "class") {
            expectWords(words, 4, "class <name> <base> <count>");
            addTable(words[1], Kind::Class, words[2], pending);
            openBlock(words[1], parseCount(words[3], where()));
        } else if (keyword == "extend") {
            expectWords(words, 3, "extend <name> <count>");
            if (pending)
                fail("an extend line cannot be pending; mark its functions");
            // The extended table keeps the registration it was made in, while the functions of
            // this block take the current one. This is how a later registration adds functions to
            // an earlier table.
            const Table* table = m_inventory.find(words[1]);
            if (!table || table->kind == Kind::Global)
                fail("extend of '" + words[1] + "', which no singleton or class line above makes");
            openBlock(words[1], parseCount(words[2], where()));
        } else {
            fail("unknown line '" + keyword + "'");
        }
    }

    // The count is taken after a trailing "pending" was removed, so "global name pending" passes
    // with a count of 2. Every entry keyword except "registration" also needs a registration line
    // above it.
    void expectWords(const std::vector<std::string>& words, size_t count, const std::string& form) const
    {
        if (words.size() != count)
            fail("expected '" + form + "'");
        if (m_registration.empty() && words[0] != "registration")
            fail("an entry before any registration line");
    }

    void readTotals(const std::vector<std::string>& words)
    {
        // The keywords sit at positions 1, 2, 4, 6 and 8 and the numbers at 3, 5, 7 and 9. A
        // second totals line overwrites the first.
        if (words.size() != 10 || words[1] != "framework" || words[2] != "globals" || words[4] != "singletons" ||
            words[6] != "classes" || words[8] != "functions")
            fail("expected 'totals framework globals <n> singletons <n> classes <n> functions <n>'");
        m_inventory.frameworkGlobals = parseCount(words[3], where());
        m_inventory.frameworkSingletons = parseCount(words[5], where());
        m_inventory.frameworkClasses = parseCount(words[7], where());
        m_inventory.frameworkFunctions = parseCount(words[9], where());
        m_sawTotals = true;
        // Stored so that checkTotals reports the totals line rather than the file's last line.
        m_totalsLine = m_line;
    }

    void addTable(const std::string& name, Kind kind, const std::string& base, bool pending)
    {
        // A name may appear once across all kinds and registrations, and the error names the line
        // of the earlier entry.
        if (const Table* earlier = m_inventory.find(name))
            fail("'" + name + "' is made twice (line " + std::to_string(earlier->line) + ")");
        // File order is kept as creation order, which compareOrder compares against the code.
        m_inventory.tables.push_back(Table{name, kind, base, m_registration, pending, m_line, {}});
    }

    void openBlock(const std::string& table, int count)
    {
        m_blockTable = table;
        m_blockCount = count;
        m_blockSeen = 0;
        m_blockLine = m_line;
    }

    void closeBlock()
    {
        // An empty m_blockTable means no block is open. For example, "singleton g 3" followed by
        // two functions throws at the singleton line with "g says 3 functions, 2 follow".
        if (!m_blockTable.empty() && m_blockSeen != m_blockCount)
            throw std::runtime_error(m_fileName + ":" + std::to_string(m_blockLine) + ": " + m_blockTable + " says " +
                                     std::to_string(m_blockCount) + " functions, " + std::to_string(m_blockSeen) +
                                     " follow");
        m_blockTable.clear();
    }

    void readFunction(const std::vector<std::string>& words, bool pending)
    {
        if (m_blockTable.empty())
            fail("a function line without a singleton, class or extend line above it");
        if (words.size() != 1)
            fail("expected one function name, optionally followed by 'pending'");
        // The find result is dereferenced directly because the block was opened only after its
        // table was added or found.
        Table& table = *std::ranges::find(m_inventory.tables, m_blockTable, &Table::name);
        const auto earlier = std::ranges::find(table.functions, words[0], &Function::name);
        if (earlier != table.functions.end())
            fail(table.name + "." + words[0] + " is listed twice (line " + std::to_string(earlier->line) + ")");
        // The function takes the registration in force now, which for an extend block can differ
        // from the table's own.
        table.functions.push_back(Function{words[0], m_registration, pending, m_line});
        ++m_blockSeen;
    }

    // Globals, singletons and classes are counted only for tables of the "framework" registration,
    // but functions are counted by their own registration wherever they sit. Each framework global
    // also counts as one function, so 3 globals and 40 framework table functions must match
    // "functions 43". Pending entries count as well.
    void checkTotals() const
    {
        int globals = 0;
        int singletons = 0;
        int classes = 0;
        int functions = 0;
        for (const Table& table : m_inventory.tables) {
            if (table.registration == "framework") {
                globals += table.kind == Kind::Global;
                singletons += table.kind == Kind::Singleton;
                classes += table.kind == Kind::Class;
            }
            functions += static_cast<int>(std::ranges::count(table.functions, std::string("framework"),
                                                             &Function::registration));
        }
        functions += globals;
        const Inventory& inventory = m_inventory;
        if (globals != inventory.frameworkGlobals || singletons != inventory.frameworkSingletons ||
            classes != inventory.frameworkClasses || functions != inventory.frameworkFunctions)
            throw std::runtime_error(m_fileName + ":" + std::to_string(m_totalsLine) +
                                     ": the framework lines add up to globals " + std::to_string(globals) +
                                     " singletons " + std::to_string(singletons) + " classes " +
                                     std::to_string(classes) + " functions " + std::to_string(functions));
    }

    std::string m_fileName;
    // The 1-based number of the line being read; 0 before the first line.
    int m_line{0};
    Inventory m_inventory;
    std::string m_registration;
    bool m_sawTotals{false};
    int m_totalsLine{0};
    // Empty when no singleton, class or extend block is open.
    std::string m_blockTable;
    int m_blockCount{0};
    int m_blockSeen{0};
    int m_blockLine{0};
};

// Installs the hook before a registration: every new global's name is appended to a list kept outside _G.
constexpr std::string_view HookCode = R"lua(
local created = {}
rawset(_G, '__inventoryCreated', created)
rawset(_G, '__inventoryPreviousMetatable', getmetatable(_G))
setmetatable(_G, {__newindex = function(t, k, v)
  if type(k) == 'string' and not k:find('_fieldmethods$') and not k:find('_mt$') then
    created[#created + 1] = k
  end
  rawset(t, k, v)
end})
)lua";

// Removes the hook and returns the names, one a line.
constexpr std::string_view UnhookCode = R"lua(
setmetatable(_G, rawget(_G, '__inventoryPreviousMetatable'))
local created = rawget(_G, '__inventoryCreated')
rawset(_G, '__inventoryCreated', nil)
rawset(_G, '__inventoryPreviousMetatable', nil)
return table.concat(created, '\n')
)lua";

// Describes the named globals: "T name kind type base lookupOk", then "F name" per function and "O key" per
// other field, the fields sorted.
constexpr std::string_view DescribeCode = R"lua(
local names = ...
local out = {}
for name in names:gmatch('[^\n]+') do
  local value = rawget(_G, name)
  local kind, base, lookupOk = 'other', '-', 'true'
  if type(value) == 'function' then
    kind = 'global'
  elseif type(value) == 'table' then
    if rawget(value, '__name') == name then
      kind = 'class'
      base = tostring(rawget(value, '__baseName'))
      local mt = getmetatable(value)
      lookupOk = tostring(mt ~= nil and rawget(mt, '__index') == rawget(_G, base))
    elseif getmetatable(value) == nil then
      kind = 'singleton'
    end
  end
  out[#out + 1] = table.concat({'T', name, kind, type(value), base, lookupOk}, ' ')
  if type(value) == 'table' then
    local fields = {}
    for k, v in next, value do
      if not (kind == 'class' and (k == '__name' or k == '__baseName')) then
        fields[#fields + 1] = (type(v) == 'function' and 'F ' or 'O ') .. tostring(k)
      end
    end
    table.sort(fields)
    for _, field in ipairs(fields) do out[#out + 1] = field end
  end
end
return table.concat(out, '\n')
)lua";

// withArgument distinguishes an empty argument from none. The chunk receives the argument as its
// only parameter (the "..." of DescribeCode), and its single result is popped as a string.
std::string runChunk(std::string_view code, const std::string& argument = {}, bool withArgument = false)
{
    g_lua.loadBuffer(code, "=api inventory");
    if (withArgument)
        g_lua.pushString(argument);
    g_lua.safeCall(withArgument ? 1 : 0, 1);
    return g_lua.popString();
}

// Maps the kind words written by DescribeCode; "other" and any unknown word become Kind::Other.
Kind kindFromWord(const std::string& word)
{
    if (word == "global")
        return Kind::Global;
    if (word == "singleton")
        return Kind::Singleton;
    if (word == "class")
        return Kind::Class;
    return Kind::Other;
}

// Describes every name that any registration has created so far, not only the latest ones, so each
// call rebuilds all of their snapshot.tables entries. The names are joined with newlines to match
// the chunk's gmatch.
void describeGlobals(Snapshot& snapshot)
{
    std::string names;
    for (const auto& [registration, created] : snapshot.created)
        for (const std::string& name : created)
            names += name + "\n";
    std::istringstream in(runChunk(DescribeCode, names, true));
    BoundTable* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> words = splitWords(line);
        // Only these three line shapes are read, and F or O lines seen before any T line are
        // dropped because current is still null.
        if (words.size() == 6 && words[0] == "T") {
            // operator[] creates or resets the entry; the following F and O lines attach to it
            // until the next T line. A base of "-" means none.
            current = &snapshot.tables[words[1]];
            *current = BoundTable{kindFromWord(words[2]), words[3], words[4] == "-" ? "" : words[4],
                                  words[5] == "true", {}, {}};
        } else if (current && words.size() == 2 && words[0] == "F") {
            current->functions.push_back(words[1]);
        } else if (current && words.size() == 2 && words[0] == "O") {
            current->otherFields.push_back(words[1]);
        }
    }
}

bool contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::ranges::find(list, value) != list.end();
}

std::string lineOf(int line) { return "line " + std::to_string(line); }

// Holds references to its three inputs, so it must not outlive them. m_created flattens
// snapshot.created in the order the registrations are given, which is the order compareOrder
// treats as the code's.
class Comparison
{
public:
    Comparison(const Inventory& inventory, const Snapshot& snapshot, const std::vector<std::string>& registrations)
        : m_inventory(inventory), m_snapshot(snapshot), m_registrations(registrations)
    {
        for (const std::string& registration : registrations)
            if (const auto it = snapshot.created.find(registration); it != snapshot.created.end())
                for (const std::string& name : it->second)
                    m_created.push_back({name, registration});
    }

    // Problems are reported in this order: listed tables first, then unlisted or misplaced
    // globals, then the creation order, then the framework total, which is checked only when
    // "framework" is among the compared registrations.
    std::vector<std::string> run()
    {
        for (const Table& table : m_inventory.tables)
            if (compared(table.registration))
                compareTable(table);
        for (const auto& [name, registration] : m_created)
            compareCreated(name, registration);
        compareOrder();
        if (compared("framework"))
            compareFrameworkTotal();
        return std::move(m_problems);
    }

private:
    bool compared(const std::string& registration) const { return contains(m_registrations, registration); }

    // Gives the compared registration that made the global, or null. A global made only by a
    // registration outside the list counts as not made.
    const std::string* createdBy(const std::string& name) const
    {
        const auto it = std::ranges::find(m_created, name, &std::pair<std::string, std::string>::first);
        return it == m_created.end() ? nullptr : &it->second;
    }

    void report(std::string problem) { m_problems.push_back(std::move(problem)); }

    void compareTable(const Table& table)
    {
        const std::string* registration = createdBy(table.name);
        // A pending table is expected to be absent, and its functions are not checked at all.
        if (table.pending) {
            if (registration)
                report(table.name + ": bound now, but marked pending in the inventory (" + lineOf(table.line) +
                       "): drop the mark");
            return;
        }
        if (!registration) {
            report(table.name + ": missing, the " + table.registration + " registration does not make it (inventory " +
                   lineOf(table.line) + ")");
            return;
        }
        // A wrong registration is reported, but the comparison of kind and functions goes on.
        if (*registration != table.registration)
            report(table.name + ": made by the " + *registration + " registration, the inventory has it in the " +
                   table.registration + " one (" + lineOf(table.line) + ")");
        // at() throws if the snapshot holds no description of the name.
        const BoundTable& bound = m_snapshot.tables.at(table.name);
        // A kind mismatch stops the comparison because the base and functions would not be
        // comparable. An Other value is named by its Lua type, for example "a number in the code".
        if (bound.kind != table.kind) {
            report(table.name + ": a " + (bound.kind == Kind::Other ? bound.typeName : kindName(bound.kind)) +
                   " in the code, a " + kindName(table.kind) + " in the inventory (" + lineOf(table.line) + ")");
            return;
        }
        if (table.kind == Kind::Class) {
            // A base mismatch takes precedence, so the lookup check is reported only when the
            // bases agree.
            if (bound.base != table.base)
                report(table.name + ": Lua base " + bound.base + " in the code, " + table.base + " in the inventory (" +
                       lineOf(table.line) + ")");
            else if (!bound.baseLookupOk)
                report(table.name + ": lookups do not continue in the table of its base " + table.base);
        }
        compareFunctions(table, bound);
    }

    // First counts the listed functions of compared registrations and the non-pending ones among
    // them, then walks the bound side for extras. For example, 5 listed with 1 pending and 4 bound
    // gives no count message. If the pending one is bound as well, there are 5 bound against 4
    // expected, and both "drop the mark" and a count mismatch are reported.
    void compareFunctions(const Table& table, const BoundTable& bound)
    {
        size_t expected = 0;
        size_t listed = 0;
        for (const Function& function : table.functions) {
            if (!compared(function.registration))
                continue;
            ++listed;
            const bool isBound = contains(bound.functions, function.name);
            if (function.pending) {
                if (isBound)
                    report(table.name + "." + function.name + ": bound now, but marked pending in the inventory (" +
                           lineOf(function.line) + "): drop the mark");
                continue;
            }
            ++expected;
            if (!isBound)
                report(table.name + "." + function.name + ": missing (inventory " + lineOf(function.line) + ")");
        }
        for (const std::string& name : bound.functions) {
            const auto listedAt = std::ranges::find(table.functions, name, &Function::name);
            if (listedAt == table.functions.end())
                report(table.name + "." + name + ": bound, but not in the inventory");
            else if (!compared(listedAt->registration))
                report(table.name + "." + name + ": bound already, the inventory has it in the " +
                       listedAt->registration + " registration (" + lineOf(listedAt->line) + ")");
        }
        for (const std::string& field : bound.otherFields)
            report(table.name + "." + field + ": a field that is not a function");
        // The pending count is listed minus expected, which cannot wrap because expected only
        // grows alongside listed.
        if (bound.functions.size() != expected)
            report(table.name + ": " + std::to_string(bound.functions.size()) + " functions bound, " +
                   std::to_string(expected) + " expected (" + std::to_string(listed) + " listed, " +
                   std::to_string(listed - expected) + " of them pending)");
    }

    // Covers the direction compareTable cannot: globals the code made that the inventory lacks or
    // places in a registration that is not compared.
    void compareCreated(const std::string& name, const std::string& registration)
    {
        const Table* table = m_inventory.find(name);
        if (!table)
            report(name + ": made by the " + registration + " registration, but not in the inventory");
        else if (!compared(table->registration))
            report(name + ": made by the " + registration + " registration, the inventory has it in the " +
                   table->registration + " one (" + lineOf(table->line) + ")");
    }

    // The framework's functions all told: the global functions and those its tables hold.
    void compareFrameworkTotal()
    {
        // A framework global counts as bound when it was made; a table function counts when its
        // table was made and the snapshot lists the function. Every function of a pending table
        // counts as pending. For example, "functions 43" with 2 pending needs exactly 41 bound.
        int bound = 0;
        int pending = 0;
        for (const Table& table : m_inventory.tables) {
            const bool made = createdBy(table.name) != nullptr;
            if (table.kind == Kind::Global && table.registration == "framework") {
                bound += made;
                pending += table.pending;
                continue;
            }
            for (const Function& function : table.functions) {
                if (function.registration != "framework")
                    continue;
                pending += table.pending || function.pending;
                // at() finds the entry because made means the name is among the created globals
                // that describeGlobals read.
                if (made && contains(m_snapshot.tables.at(table.name).functions, function.name))
                    ++bound;
            }
        }
        if (bound != m_inventory.frameworkFunctions - pending)
            report("framework: " + std::to_string(bound) + " of its " + std::to_string(m_inventory.frameworkFunctions) +
                   " functions bound, " + std::to_string(m_inventory.frameworkFunctions - pending) +
                   " expected (the others pending)");
    }

    // The globals both sides know, in the code's order and in the inventory's.
    void compareOrder()
    {
        // actual is the code's creation order limited to names in the inventory, and expected is
        // the inventory's order limited to names that were made. Both hold the same set of names,
        // so only their order can differ, and only the first mismatch is reported.
        std::vector<std::string> actual;
        for (const auto& [name, registration] : m_created)
            if (m_inventory.find(name))
                actual.push_back(name);
        std::vector<std::string> expected;
        for (const Table& table : m_inventory.tables)
            if (createdBy(table.name))
                expected.push_back(table.name);
        const auto [a, e] = std::ranges::mismatch(actual, expected);
        if (a != actual.end())
            report("creation order: the code makes " + *a + " where the inventory expects " + *e + " (" +
                   lineOf(m_inventory.find(*e)->line) + ")");
    }

    const Inventory& m_inventory;
    const Snapshot& m_snapshot;
    const std::vector<std::string>& m_registrations;
    std::vector<std::pair<std::string, std::string>> m_created; // name, registration
    std::vector<std::string> m_problems;
};

} // namespace

// Gives the words used in the messages. Kind::Other, and any value outside the enumerators, falls
// through to "other value".
std::string kindName(Kind kind)
{
    switch (kind) {
        case Kind::Global:
            return "global function";
        case Kind::Singleton:
            return "singleton";
        case Kind::Class:
            return "class";
        case Kind::Other:
            break;
    }
    return "other value";
}

// A linear search over tables that returns the first match, or null when the name is absent.
const Table* Inventory::find(const std::string& name) const
{
    const auto it = std::ranges::find(tables, name, &Table::name);
    return it == tables.end() ? nullptr : &*it;
}

Inventory parseInventory(const std::string& text, const std::string& fileName)
{
    return InventoryReader(fileName).read(text);
}

// Binary mode keeps the "\r" of CRLF files, which splitWords skips as white space.
Inventory loadInventory(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the inventory " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return parseInventory(text.str(), path);
}

// The steps run in order: hook, run, unhook. The catch removes the hook before rethrowing, so _G
// gets its previous metatable back even when the registration throws.
void recordRegistration(Snapshot& snapshot, const std::string& registration, const std::function<void()>& run)
{
    // HookCode returns nothing, so the appended return '' gives runChunk a string to pop.
    runChunk(std::string(HookCode) + "\nreturn ''");
    try {
        run();
    } catch (...) {
        runChunk(UnhookCode);
        throw;
    }
    // The names are appended, so recording the same registration name twice accumulates both runs.
    std::vector<std::string>& created = snapshot.created[registration];
    std::istringstream names(runChunk(UnhookCode));
    for (std::string name; std::getline(names, name);)
        created.push_back(name);
    // This runs after the hook is removed, so describing the globals creates no entries of its
    // own.
    describeGlobals(snapshot);
}

std::vector<std::string> compare(const Inventory& inventory, const Snapshot& snapshot,
                                 const std::vector<std::string>& registrations)
{
    return Comparison(inventory, snapshot, registrations).run();
}

} // namespace apiinventory
