// Classes and objects in Lua: the three tables of each class, object userdata and their metatables, and the
// metamethods that give objects computed fields, per-object fields and methods.
#include "lua/lua_interface.h"

#include <lua.h>

#include "core/logger.h"

namespace {

// Key of a marker that only class metatables carry, so foreign userdata (io files, for example) are never
// read as objects.
char objectMetatableMarker;

// Leaves t[prefix .. key] of the metatable field `table` of the userdata at index 1 on the stack.
void pushMetatableEntry(LuaInterface* lua, std::string_view table, const std::string& name)
{
    if (!lua->getMetatable(1)) {
        lua->pushNil();
        return;
    }
    lua->getField(table);
    lua->remove(-2);
    if (lua->isTable()) {
        lua->getField(name);
        lua->remove(-2);
    } else {
        lua->pop();
        lua->pushNil();
    }
}

} // namespace

// __index: a getter "get_<key>" of the class, then the object's own fields, then the class's methods.
int LuaInterface::luaObjectGetEvent(LuaInterface* lua)
{
    const LuaObjectPtr object = lua->toObject(1);
    const std::string key = lua->toString(2);
    lua->pop();

    pushMetatableEntry(lua, "fieldmethods", "get_" + key);
    if (!lua->isNil()) {
        lua->pushValue(1);
        lua->signalCall(1, 1);
        return 1;
    }
    lua->pop();

    if (object && object->getLuaFieldsTableRef() != LuaInterface::NoRef) {
        lua->rawGeti(object->getLuaFieldsTableRef());
        lua->getField(key);
        lua->remove(-2);
        if (!lua->isNil())
            return 1;
    } else {
        lua->pushNil();
    }
    lua->pop();

    pushMetatableEntry(lua, "methods", key);
    return 1;
}

// __newindex: a setter "set_<key>" of the class, else the object's own fields. Keys of the "on" events mark
// the field as present, so a handler added after a missed call is called from then on.
int LuaInterface::luaObjectSetEvent(LuaInterface* lua)
{
    const LuaObjectPtr object = lua->toObject(1);
    const std::string key = lua->toString(2);
    lua->remove(2); // object, value

    if (object && key.size() > 1 && key.starts_with("on"))
        object->m_fieldCache.insert_or_assign(key, true);

    pushMetatableEntry(lua, "fieldmethods", "set_" + key);
    if (!lua->isNil()) {
        lua->pushValue(1);
        lua->pushValue(2);
        lua->signalCall(2, 0);
        return 0;
    }
    lua->pop();

    if (object) {
        lua->pushValue(2);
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

    // The base is looked up now: base classes are registered before derived ones.
    if (!name.empty() && name != "LuaObject") {
        newTable();
        getGlobal(base);
        setField("__index");
        setMetatable(-4);
        newTable();
        getGlobal(base + "_fieldmethods");
        setField("__index");
        setMetatable(-3);
    }
    pop(3);
}

void LuaInterface::pushClassMetatable(const LuaObject& object)
{
    const std::type_index type(typeid(object));
    auto it = m_metatableRefs.find(type);
    if (it == m_metatableRefs.end()) {
        getGlobal(object.getClassName() + "_mt");
        it = m_metatableRefs.emplace(type, ref()).first;
    }
    rawGeti(it->second);
}

void LuaInterface::pushObject(const LuaObjectPtr& object)
{
    new (lua_newuserdata(L, sizeof(LuaObjectPtr))) LuaObjectPtr(object);
    ++m_liveObjects;

    pushClassMetatable(*object);
    if (isNil())
        g_logger.fatal("Metatable for class '{}' not found, did you bind the C++ class?", object->getClassName());
    setMetatable();
}

bool LuaInterface::isObjectUserdata(int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(LuaObjectPtr))
        return false;
    if (!getMetatable(index))
        return false;
    pushLightUserdata(&objectMetatableMarker);
    rawGet();
    const bool isObject = toBoolean();
    pop(2);
    return isObject;
}

LuaObjectPtr LuaInterface::toObject(int index)
{
    if (!isObjectUserdata(index))
        return nullptr;
    return *static_cast<LuaObjectPtr*>(toUserdata(index));
}
