// Classes and objects in Lua: the three tables of each class, object userdata and their metatables, and the
// metamethods that give objects computed fields, per-object fields and methods.
//
// Method lookups are the hot path: `obj:m()` on an object without fields of its own, in a class whose
// field-methods (and its bases') hold no getter, can only find the method. Such objects get the class
// metatable's twin, whose __index is the plain methods table, so Lua resolves the method through its own
// tables without calling native code. The twin answers getmetatable with the class metatable and shares its
// metamethods, so scripts see no difference. Once an object that has such userdata gets fields, the twin's
// __index becomes the class metatable's.
//
// Field reads are the next hottest: while no getter exists along a class's field-methods, the class
// metatable's __index is a plain C function that reads the object's fields and then its methods. Once a
// getter appears in the field-methods of a class or of one of its bases (noticed on assignment, not through
// rawset), the class metatable and its twin take the full __index, the bound luaObjectGetEvent, for good.
#include "lua/lua_interface.h"

#include <lua.h>

#include <array>
#include <cstring>

#include "core/logger.h"

namespace {

// Key of a marker that only class metatables carry, so foreign userdata (io files, for example) are never
// read as objects.
char objectMetatableMarker;
// In a class metatable: its twin; in a twin: its class metatable.
char twinKey;
// What the twin copies from the class metatable (its __index is its own).
constexpr const char* TwinFields[] = {"__newindex", "__eq", "__gc", "methods", "fieldmethods", "__name", "__baseName"};
// Slots of the shared __newindex of field-methods and of methods tables in the registry's list of twins
// (twins are at 1, 2, ...).
constexpr int WatcherSlot = 0;
constexpr int MethodsWatcherSlot = -1;
// Key under which a class metatable keeps its own full __index, to recognise it later.
char fullIndexKey;
// Key of a twin whose class (or a base) has had a getter: set when the twin stops skipping getters for
// that reason, as opposed to objects gaining fields.
char getterKey;
// Key under which a class metatable keeps its lookup for classes without getters (see objectFieldIndex).
char fieldsIndexKey;
// Levels of __index a table read follows before Lua gives up with an error.
constexpr int MaxIndexChain = 100;

// The key as the field metamethods read it: strings as they are, numbers as their text (converted in
// place at index 2), anything else the empty text, which then replaces it at index 2.
std::string_view keyText(lua_State* L)
{
    const int type = lua_type(L, 2);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        lua_pushliteral(L, "");
        lua_replace(L, 2);
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, 2, &length);
    return {text, length};
}

// Pushes prefix .. key without a heap allocation for the usual short keys.
void pushPrefixed(lua_State* L, std::string_view prefix, std::string_view key)
{
    std::array<char, 128> buffer;
    if (prefix.size() + key.size() > buffer.size()) {
        std::string name(prefix);
        name += key;
        lua_pushlstring(L, name.data(), name.size());
        return;
    }
    std::memcpy(buffer.data(), prefix.data(), prefix.size());
    std::memcpy(buffer.data() + prefix.size(), key.data(), key.size());
    lua_pushlstring(L, buffer.data(), prefix.size() + key.size());
}

// Leaves t[name] of the metatable field `table` of the value at index 1 on the stack (nil when missing);
// the name is the value on the stack top, which is replaced.
void pushMetatableEntry(lua_State* L, const char* table)
{
    if (!lua_getmetatable(L, 1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    lua_getfield(L, -1, table);
    lua_remove(L, -2);
    if (lua_istable(L, -1)) {
        lua_insert(L, -2);
        lua_gettable(L, -2);
        lua_remove(L, -2);
    } else {
        lua_pop(L, 2);
        lua_pushnil(L);
    }
}

// True when the field-methods table at `index`, or one it falls through to, holds a "get_" key.
bool chainHasGetter(lua_State* L, int index)
{
    lua_pushvalue(L, index);
    while (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            lua_pop(L, 1);
            size_t length = 0;
            const char* key = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
            if (key && std::string_view(key, length).starts_with("get_")) {
                lua_pop(L, 2);
                return true;
            }
        }
        if (!lua_getmetatable(L, -1)) {
            lua_pushnil(L);
        } else {
            lua_getfield(L, -1, "__index");
            lua_remove(L, -2);
        }
        lua_remove(L, -2);
    }
    lua_pop(L, 1);
    return false;
}

enum class RawLookup { Absent, Present, Unknown };

// Reads the key on the stack top from the table at `index` as lua_gettable would, but with raw reads only,
// following __index (its name is the string at `indexName`) while it names a table; pops the key. Unknown
// when an __index is anything else (a function may answer anything) or the chain is too long.
RawLookup rawLookupThroughChain(lua_State* L, int index, int indexName)
{
    const int key = lua_gettop(L);
    lua_pushvalue(L, index);
    for (int level = 0; level < MaxIndexChain && lua_istable(L, -1); ++level) {
        lua_pushvalue(L, key);
        lua_rawget(L, -2);
        const bool found = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (found) {
            lua_pop(L, 2);
            return RawLookup::Present;
        }
        if (!lua_getmetatable(L, -1)) {
            lua_pop(L, 2);
            return RawLookup::Absent;
        }
        lua_pushvalue(L, indexName);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        lua_remove(L, -2);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 2);
            return RawLookup::Absent;
        }
    }
    lua_pop(L, 2);
    return RawLookup::Unknown;
}

// Points the twin at `index` at the full __index of its class metatable.
void useFullIndex(lua_State* L, int index)
{
    lua_pushvalue(L, index);
    lua_pushlightuserdata(L, &twinKey);
    lua_rawget(L, -2);
    lua_getfield(L, -1, "__index");
    lua_setfield(L, -3, "__index");
    lua_pop(L, 2);
}

// The object userdata at `index` of `L` (a full userdata of our size whose metatable carries the marker),
// or null for any other value.
const LuaObjectPtr* objectHolderAt(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(LuaObjectPtr) ||
        !lua_getmetatable(L, index))
        return nullptr;
    lua_pushlightuserdata(L, &objectMetatableMarker);
    lua_rawget(L, -2);
    const bool isObject = lua_toboolean(L, -1);
    lua_pop(L, 2);
    return isObject ? static_cast<const LuaObjectPtr*>(lua_touserdata(L, index)) : nullptr;
}

// __index of a class whose field-methods chain holds no getter: the object's own fields, then the class's
// methods, as the full lookup gives them when there is no getter. A plain C function rather than a bound
// one: it runs on the calling state, throws nothing and logs nothing, so the trampoline would only add its
// cost to every field read. Upvalues: the name "methods" (read without hashing it again), the class
// metatable and its twin.
int objectFieldIndex(lua_State* L)
{
    // Lua passes the object and a key; other arguments come from scripts calling the metamethod themselves.
    if (lua_type(L, 2) != LUA_TSTRING) {
        lua_settop(L, 2);
        keyText(L);
    }
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    // The userdata at index 1 holds the object for the whole lookup. The class's metatable makes it an
    // object userdata (the check every read makes, cheaper than the marker's): of the other values with
    // that metatable, tables have no userdata address and light userdata no length.
    const LuaObjectPtr* object = nullptr;
    if ((lua_rawequal(L, -1, lua_upvalueindex(3)) || lua_rawequal(L, -1, lua_upvalueindex(2))) &&
        lua_objlen(L, 1) == sizeof(LuaObjectPtr))
        object = static_cast<const LuaObjectPtr*>(lua_touserdata(L, 1));
    else
        object = objectHolderAt(L, 1);
    if (object && *object) {
        if (const int fields = (*object)->getLuaFieldsTableRef(); fields != LuaInterface::NoRef) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, fields);
            lua_pushvalue(L, 2);
            lua_gettable(L, -2);
            if (!lua_isnil(L, -1))
                return 1;
            lua_pop(L, 2);
        }
    }
    // The metatable is on top.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_gettable(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);
    return 1;
}

// Gives the class metatable at `index` and its twin at `twin` the full __index: a getter has appeared.
void useGetterIndex(lua_State* L, int index, int twin)
{
    lua_pushlightuserdata(L, &fullIndexKey);
    lua_rawget(L, index);
    lua_setfield(L, index, "__index");
    useFullIndex(L, twin);
    lua_pushlightuserdata(L, &getterKey);
    lua_pushboolean(L, 1);
    lua_rawset(L, twin);
}

// Equal bytes, compared in words without a library call: kept names are short, and this runs per record.
bool sameKeptBytes(const char* a, const char* b, size_t size)
{
    const auto word = [](const char* bytes, auto width) {
        decltype(width) value = 0;
        std::memcpy(&value, bytes, sizeof(value));
        return value;
    };
    if (size >= 8) {
        // Whole words, then the last eight bytes, which may overlap the words before them.
        for (size_t i = 0; i + 8 < size; i += 8) {
            if (word(a + i, uint64_t{}) != word(b + i, uint64_t{}))
                return false;
        }
        return word(a + size - 8, uint64_t{}) == word(b + size - 8, uint64_t{});
    }
    if (size >= 4)
        return word(a, uint32_t{}) == word(b, uint32_t{}) &&
               word(a + size - 4, uint32_t{}) == word(b + size - 4, uint32_t{});
    for (size_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace

// __index: a getter "get_<key>" of the class, then the object's own fields, then the class's methods.
int LuaInterface::luaObjectGetEvent(LuaInterface* lua)
{
    lua_State* L = lua->L;
    lua_settop(L, 2);
    const std::string_view key = keyText(L);

    pushPrefixed(L, "get_", key);
    pushMetatableEntry(L, "fieldmethods");
    if (!lua_isnil(L, -1)) {
        lua_pushvalue(L, 1);
        lua->signalCall(1, 1);
        return 1;
    }
    lua_pop(L, 1);

    // The userdata at index 1 holds the object for the whole lookup.
    if (const LuaObjectPtr* object = lua->toObjectHolder(1);
        object && *object && (*object)->getLuaFieldsTableRef() != NoRef) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, (*object)->getLuaFieldsTableRef());
        lua_pushvalue(L, 2);
        lua_gettable(L, -2);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 2);
    }

    lua_pushvalue(L, 2);
    pushMetatableEntry(L, "methods");
    return 1;
}

// __newindex: a setter "set_<key>" of the class, else the object's own fields. Keys of the "on" events mark
// the field as present, so a handler added after a missed call is called from then on.
int LuaInterface::luaObjectSetEvent(LuaInterface* lua)
{
    lua_State* L = lua->L;
    lua_settop(L, 3);
    const LuaObjectPtr object = lua->toObject(1);
    // Stays at index 2 (the object at 1, the value at 3) while the view is used.
    const std::string_view key = keyText(L);

    if (object && key.size() > 1 && key.starts_with("on")) {
        // The numbered keys' bits are dropped wholesale; the next miss of each sets its bit again.
        LuaObject::FieldCache& cache = object->fieldCache();
        cache.byName.insert_or_assign(std::string(key), true);
        cache.missingKeys = 0;
    }

    pushPrefixed(L, "set_", key);
    pushMetatableEntry(L, "fieldmethods");
    if (!lua_isnil(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua->signalCall(2, 0);
        return 0;
    }
    lua_pop(L, 1);

    if (object) {
        lua_pushvalue(L, 3);
        object->setLuaField(key);
    }
    return 0;
}

// __eq: the same object.
int LuaInterface::luaObjectEqualEvent(LuaInterface* lua)
{
    bool equal = false;
    if (lua->isObjectUserdata(1) && lua->isObjectUserdata(2)) {
        const auto* first = static_cast<LuaObjectPtr*>(lua->toUserdata(1));
        const auto* second = static_cast<LuaObjectPtr*>(lua->toUserdata(2));
        equal = first->get() == second->get();
    }
    lua->pushBoolean(equal);
    return 1;
}

// __gc: drops the userdata's reference; the object goes when no other owner is left.
int LuaInterface::luaObjectCollectEvent(LuaInterface* lua)
{
    LuaObjectPtr* object = lua->isObjectUserdata(1) ? static_cast<LuaObjectPtr*>(lua->toUserdata(1)) : nullptr;
    lua->pop();
    if (object && *object) {
        object->reset();
        --lua->m_liveObjects;
    }
    return 0;
}

void LuaInterface::registerClass(std::string_view className, std::string_view baseClass)
{
    const std::string name(className);
    const std::string base(baseClass);

    const auto newClassTable = [&](const std::string& global) {
        newTable();
        pushValue(-1);
        setGlobal(global);
        pushString(name);
        setField("__name");
        pushString(base);
        setField("__baseName");
    };
    newClassTable(name);                   // methods
    newClassTable(name + "_fieldmethods"); // methods, fieldmethods
    newClassTable(name + "_mt");           // methods, fieldmethods, metatable

    pushNativeFunction(&luaObjectGetEvent);
    setField("__index");
    pushLightUserdata(&fullIndexKey);
    getField("__index", -2);
    rawSet();
    pushNativeFunction(&luaObjectSetEvent);
    setField("__newindex");
    pushNativeFunction(&luaObjectEqualEvent);
    setField("__eq");
    pushNativeFunction(&luaObjectCollectEvent);
    setField("__gc");
    pushValue(-3);
    setField("methods");
    pushValue(-2);
    setField("fieldmethods");
    pushLightUserdata(&objectMetatableMarker);
    pushBoolean(true);
    rawSet();

    // The list of twins, with the watchers of field-methods and methods tables that all classes share.
    if (m_methodTableTwinsRef == NoRef) {
        newTable();
        pushNativeFunction(&luaFieldMethodsNewIndex);
        rawSeti(WatcherSlot);
        pushNativeFunction(&luaMethodsNewIndex);
        rawSeti(MethodsWatcherSlot);
        m_methodTableTwinsRef = ref();
    }
    ++m_classTablesGeneration;

    // The base is looked up now: base classes are registered before derived ones.
    if (!name.empty() && name != "LuaObject") {
        newTable();
        getGlobal(base);
        setField("__index");
        pushClassTableWatcher(MethodsWatcherSlot);
        setField("__newindex");
        setMetatable(-4);
        newTable();
        getGlobal(base + "_fieldmethods");
        setField("__index");
        pushClassTableWatcher(WatcherSlot);
        setField("__newindex");
        setMetatable(-3);
    } else {
        // Nothing to fall through to; only keys added later are watched.
        newTable();
        pushClassTableWatcher(MethodsWatcherSlot);
        setField("__newindex");
        setMetatable(-4);
        newTable();
        pushClassTableWatcher(WatcherSlot);
        setField("__newindex");
        setMetatable(-3);
    }

    // The twin: the class metatable's fields and a lookup straight into the methods table, unless a getter
    // already exists for objects of this class.
    newTable(); // methods, fieldmethods, metatable, twin
    for (const char* field : TwinFields) {
        getField(field, -2);
        setField(field);
    }
    pushLightUserdata(&objectMetatableMarker);
    pushBoolean(true);
    rawSet();
    pushValue(-2);
    setField("__metatable");
    pushLightUserdata(&twinKey);
    pushValue(-3);
    rawSet();
    // The class metatable's own lookup skips getters while its classes have none.
    lua_pushliteral(L, "methods");
    pushValue(-3);
    pushValue(-3);
    lua_pushcclosure(L, &objectFieldIndex, 3);
    pushLightUserdata(&fieldsIndexKey);
    pushValue(-2);
    rawSet(-5);
    if (chainHasGetter(L, -4)) {
        pop();
        pushLightUserdata(&getterKey);
        pushBoolean(true);
        rawSet();
        getField("__index", -2);
    } else {
        setField("__index", -3);
        pushValue(-4);
    }
    setField("__index");
    pushLightUserdata(&twinKey);
    pushValue(-2);
    rawSet(-4);
    rawGeti(m_methodTableTwinsRef);
    insert(-2);
    rawSeti(static_cast<int>(lua_objlen(L, -2)) + 1);
    pop(4);
}

// Field-methods tables' __newindex: stores the entry; a getter sends the lookups of every class below the
// table through the full __index.
int LuaInterface::luaFieldMethodsNewIndex(LuaInterface* lua)
{
    lua_State* L = lua->L;
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, 1);
    ++lua->m_classTablesGeneration;
    size_t length = 0;
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &length) : nullptr;
    if (key && !lua_isnil(L, 3) && std::string_view(key, length).starts_with("get_"))
        lua->useFullIndexBelow(1);
    return 0;
}

// Methods tables' __newindex: stores the entry; what classes were known to lack may now be there.
int LuaInterface::luaMethodsNewIndex(LuaInterface* lua)
{
    lua_State* L = lua->L;
    lua_settop(L, 3);
    lua_rawset(L, 1);
    ++lua->m_classTablesGeneration;
    return 0;
}

void LuaInterface::pushClassTableWatcher(int slot)
{
    rawGeti(m_methodTableTwinsRef);
    lua_rawgeti(L, -1, slot);
    remove(-2);
}

bool LuaInterface::isWatchedMethodsTable(int index)
{
    if (m_methodTableTwinsRef == NoRef || !lua_istable(L, index) || !lua_getmetatable(L, index))
        return false;
    lua_pushliteral(L, "__newindex");
    lua_rawget(L, -2);
    pushClassTableWatcher(MethodsWatcherSlot);
    const bool watched = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 3);
    return watched;
}

void LuaInterface::useFullIndexBelow(int fieldMethodsIndex)
{
    ++m_classTablesGeneration;
    const int target = absoluteIndex(fieldMethodsIndex);
    rawGeti(m_methodTableTwinsRef);
    const int twins = stackSize();
    for (int i = 1; lua_rawgeti(L, twins, i), lua_istable(L, -1); ++i) {
        lua_getfield(L, -1, "fieldmethods");
        while (lua_istable(L, -1) && !lua_rawequal(L, -1, target)) {
            if (!lua_getmetatable(L, -1)) {
                lua_pushnil(L);
            } else {
                lua_getfield(L, -1, "__index");
                lua_remove(L, -2);
            }
            lua_remove(L, -2);
        }
        if (lua_istable(L, -1)) {
            const int twin = lua_gettop(L) - 1;
            lua_pushlightuserdata(L, &twinKey);
            lua_rawget(L, twin);
            useGetterIndex(L, lua_gettop(L), twin);
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
    }
    lua_pop(L, 2);
}

void LuaInterface::useFullIndexFor(const LuaObject& object)
{
    const int twin = classMetatableRefs(object).methodTableTwin;
    if (twin == NoRef)
        return;
    ++m_classTablesGeneration;
    rawGeti(twin);
    useFullIndex(L, -1);
    pop();
}

bool LuaInterface::classFieldIsAbsent(const LuaObject& object, std::string_view field)
{
    ClassMetatableRefs& refs = classMetatableRefs(object);
    if (refs.metatable == NoRef)
        return false;
    if (refs.absentGeneration != m_classTablesGeneration) {
        refs.absentFields.clear();
        refs.absentGeneration = m_classTablesGeneration;
    }
    if (refs.absentFields.contains(field))
        return true;
    if (!walkClassFieldIsAbsent(refs, field))
        return false;
    refs.absentFields.emplace(field);
    return true;
}

bool LuaInterface::walkClassFieldIsAbsent(const ClassMetatableRefs& refs, std::string_view field)
{
    const int top = lua_gettop(L);
    pushKeptString(m_indexNameRef, "__index");
    const int indexName = top + 1;
    // The metatable pushObject gives an object without fields.
    rawGeti(refs.methodTableTwin != NoRef ? refs.methodTableTwin : refs.metatable);
    const int metatable = top + 2;
    rawGeti(refs.metatable);
    const int classMetatable = top + 3;

    // The key read from the metatable's entry `entry`, as pushMetatableEntry reads it.
    const auto lookUpIn = [&](int& entryRef, const char* entry, std::string_view key) {
        pushKeptString(entryRef, entry);
        lua_rawget(L, metatable);
        const int table = lua_gettop(L);
        RawLookup result = RawLookup::Absent;
        if (lua_istable(L, table)) {
            pushKeptString(key);
            result = rawLookupThroughChain(L, table, indexName);
        }
        lua_settop(L, table - 1);
        return result;
    };

    bool absent = false;
    if (lua_istable(L, metatable) && lua_istable(L, classMetatable) && !lua_getmetatable(L, metatable)) {
        lua_pushvalue(L, indexName);
        lua_rawget(L, metatable);
        const int index = lua_gettop(L);
        lua_pushlightuserdata(L, &fullIndexKey);
        lua_rawget(L, classMetatable);
        const bool fullIndex = lua_isfunction(L, -1) && lua_rawequal(L, index, -1);
        lua_pop(L, 1);
        lua_pushlightuserdata(L, &fieldsIndexKey);
        lua_rawget(L, classMetatable);
        const bool fieldsIndex = lua_isfunction(L, -1) && lua_rawequal(L, index, -1);
        lua_pop(L, 1);
        std::array<char, 128> getter;
        constexpr std::string_view GetterPrefix = "get_";
        if (lua_istable(L, index)) {
            pushKeptString(field);
            absent = rawLookupThroughChain(L, index, indexName) == RawLookup::Absent;
        } else if (fieldsIndex) {
            // Without a fields table that lookup reads the methods alone.
            absent = lookUpIn(m_methodsNameRef, "methods", field) == RawLookup::Absent;
        } else if (fullIndex && GetterPrefix.size() + field.size() <= getter.size()) {
            // As luaObjectGetEvent without a fields table: a getter first, then the methods. A twin that
            // took the full __index only because objects gained fields knows of no getter, as when it
            // skips them.
            lua_pushlightuserdata(L, &getterKey);
            lua_rawget(L, metatable);
            const bool mayHaveGetter = refs.methodTableTwin == NoRef || !lua_isnil(L, -1);
            lua_pop(L, 1);
            bool noGetter = true;
            if (mayHaveGetter) {
                std::memcpy(getter.data(), GetterPrefix.data(), GetterPrefix.size());
                std::memcpy(getter.data() + GetterPrefix.size(), field.data(), field.size());
                const std::string_view getterName(getter.data(), GetterPrefix.size() + field.size());
                noGetter = lookUpIn(m_fieldMethodsNameRef, "fieldmethods", getterName) == RawLookup::Absent;
            }
            absent = noGetter && lookUpIn(m_methodsNameRef, "methods", field) == RawLookup::Absent;
        }
    }
    lua_settop(L, top);
    return absent;
}

void LuaInterface::pushKeptString(int& ref, const char* text)
{
    if (ref == NoRef) {
        lua_pushstring(L, text);
        ref = this->ref();
    }
    rawGeti(ref);
}

void LuaInterface::pushKeptString(std::string_view text)
{
    KeptStringSlot& slot = m_keptStringSlots[(reinterpret_cast<uintptr_t>(text.data()) >> 3) % KeptStringSlots];
    if (slot.address == text.data() && slot.size == text.size() && slot.ref != NoRef &&
        sameKeptBytes(slot.bytes, text.data(), text.size())) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, slot.ref);
        return;
    }
    // Out of line, so that the hit above stays a leaf's worth of work.
    [this, text, &slot]() __attribute__((noinline)) {
        int keptRef = NoRef;
        if (const auto it = m_keptStrings.find(text); it != m_keptStrings.end()) {
            keptRef = it->second;
            rawGeti(keptRef);
        } else {
            lua_pushlstring(L, text.data(), text.size());
            if (m_keptStrings.size() >= MaxKeptStrings)
                return;
            lua_pushvalue(L, -1);
            keptRef = ref();
            m_keptStrings.emplace(std::string(text), keptRef);
        }
        if (!text.empty())
            slot = KeptStringSlot{text.data(), text.size(), lua_tostring(L, -1), keptRef};
    }();
}

LuaInterface::ClassMetatableRefs& LuaInterface::classMetatableRefs(const LuaObject& object)
{
    const std::type_index type(typeid(object));
    auto it = m_metatableRefs.find(type);
    if (it == m_metatableRefs.end()) {
        ClassMetatableRefs refs;
        getGlobal(object.getClassName() + "_mt");
        if (isTable()) {
            pushLightUserdata(&twinKey);
            rawGet();
            refs.methodTableTwin = isTable() ? ref() : (pop(), NoRef);
        }
        refs.metatable = ref();
        it = m_metatableRefs.emplace(type, refs).first;
    }
    return it->second;
}

void LuaInterface::pushClassMetatable(const LuaObject& object)
{
    rawGeti(classMetatableRefs(object).metatable);
}

void LuaInterface::pushObject(const LuaObjectPtr& object)
{
    new (lua_newuserdata(L, sizeof(LuaObjectPtr))) LuaObjectPtr(object);
    ++m_liveObjects;

    const ClassMetatableRefs& refs = classMetatableRefs(*object);
    if (refs.metatable == NoRef)
        g_logger.fatal("Metatable for class '{}' not found, did you bind the C++ class?", object->getClassName());
    // Without fields of its own, the object's lookups may skip them.
    if (object->getLuaFieldsTableRef() == NoRef && refs.methodTableTwin != NoRef) {
        object->m_pushedWithoutFields = true;
        rawGeti(refs.methodTableTwin);
    } else {
        rawGeti(refs.metatable);
    }
    setMetatable();
}

const LuaObjectPtr* LuaInterface::toObjectHolder(int index)
{
    return objectHolderAt(L, index);
}

bool LuaInterface::isObjectUserdata(int index)
{
    return toObjectHolder(index) != nullptr;
}

LuaObjectPtr LuaInterface::toObject(int index)
{
    const LuaObjectPtr* holder = toObjectHolder(index);
    return holder ? *holder : nullptr;
}
