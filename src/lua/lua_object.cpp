#include "lua/lua_object.h"

#include <typeinfo>

#include "core/demangle.h"
#include "core/logger.h"
#include "lua/lua_interface.h"

LuaObject::~LuaObject()
{
    releaseLuaFieldsTable();
}

bool LuaObject::hasLuaField(std::string_view key) const
{
    if (m_fieldsTableRef == LuaInterface::NoRef)
        return false;
    g_lua.rawGeti(m_fieldsTableRef);
    g_lua.getField(key);
    const bool present = !g_lua.isNil();
    g_lua.pop(2);
    return present;
}

void LuaObject::ensureLuaFieldsTable()
{
    if (m_fieldsTableRef != LuaInterface::NoRef)
        return;
    // Userdata pushed while there were no fields may look methods up without reading the fields.
    if (m_pushedWithoutFields)
        g_lua.useFullIndexFor(*this);
    g_lua.newTable();
    m_fieldsTableRef = g_lua.ref();
}

void LuaObject::setLuaField(std::string_view key)
{
    ensureLuaFieldsTable();
    g_lua.rawGeti(m_fieldsTableRef);
    g_lua.insert(-2);
    g_lua.setField(key);
    g_lua.pop();
}

void LuaObject::clearLuaField(std::string_view key)
{
    g_lua.pushNil();
    setLuaField(key);
}

void LuaObject::releaseLuaFieldsTable()
{
    // Once the state is closed there is nothing left to release.
    if (m_fieldsTableRef >= 0 && g_lua.hasState())
        g_lua.unref(m_fieldsTableRef);
    m_fieldsTableRef = LuaInterface::NoRef;
}

std::string LuaObject::getClassName() const
{
    return stdext::demangle_name(typeid(*this).name());
}

void LuaObject::getMetatable() const
{
    g_lua.pushClassMetatable(*this);
}

bool LuaObject::pushLuaFieldCall(std::string_view field, LuaObjectPtr& self)
{
    self = weak_from_this().lock();
    if (!self) {
        g_logger.warning("({}):luaCallLuaField: Calling lua during object construction is not allowed.",
                         getClassName());
        return false;
    }

    g_lua.pushObject(self);
    g_lua.getField(field);
    if (g_lua.isNil()) {
        g_lua.pop(2);
        return false;
    }
    // The object becomes the handler's first argument (self).
    g_lua.insert(-2);
    return true;
}

void LuaObject::warnCallOutsideLuaThread(std::string_view field)
{
    g_logger.warning("LuaCallLuaField({}) is being called outside the context of the lua call.", field);
}
