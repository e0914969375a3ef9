#include "lua/lua_object.h"

#include <atomic>
#include <typeinfo>

#include "core/demangle.h"
#include "core/logger.h"
#include "lua/lua_interface.h"

LuaEventKey::LuaEventKey(std::string_view name) : m_name(name)
{
    static std::atomic<unsigned> numbered{0};
    const unsigned number = numbered.fetch_add(1, std::memory_order_relaxed);
    m_bit = number < 64 ? uint64_t{1} << number : 0;
}

LuaObject::~LuaObject()
{
    releaseLuaFieldsTable();
}

LuaObject::FieldsTable::~FieldsTable()
{
    // The last holder may be on any thread (a network handler's copy, say); a closed state's ref is ignored.
    if (ref >= 0)
        g_lua.releaseRef(ref, generation);
}

bool LuaObject::hasLuaField(std::string_view key) const
{
    if (!m_fieldsTable)
        return false;
    g_lua.rawGeti(m_fieldsTable->ref);
    g_lua.getField(key);
    const bool present = !g_lua.isNil();
    g_lua.pop(2);
    return present;
}

void LuaObject::ensureLuaFieldsTable()
{
    if (m_fieldsTable)
        return;
    // Userdata pushed while there were no fields may look methods up without reading the fields.
    if (m_pushedWithoutFields)
        g_lua.useFullIndexFor(*this);
    g_lua.newTable();
    m_fieldsTable = std::make_shared<FieldsTable>(g_lua.newObjectRef(), g_lua.stateGeneration());
}

void LuaObject::shareLuaFieldsTable(LuaObject& source)
{
    if (&source == this)
        return;
    source.ensureLuaFieldsTable();
    // Like a table of its own: userdata pushed without fields must start reading them.
    if (!m_fieldsTable && m_pushedWithoutFields)
        g_lua.useFullIndexFor(*this);
    m_fieldsTable = source.m_fieldsTable;
    source.fieldCache().clear();
    m_fieldCache = source.m_fieldCache;
}

void LuaObject::setLuaField(std::string_view key)
{
    ensureLuaFieldsTable();
    g_lua.rawGeti(m_fieldsTable->ref);
    g_lua.insert(-2);
    g_lua.setField(key);
    g_lua.pop();
}

void LuaObject::clearLuaField(std::string_view key)
{
    // Storing nil under an absent key would still give the key a slot in the table.
    if (!hasLuaField(key))
        return;
    g_lua.pushNil();
    setLuaField(key);
}

void LuaObject::releaseLuaFieldsTable()
{
    // The cache described the shared table; a table of its own starts with a cache of its own.
    if (m_fieldCache && m_fieldCache.use_count() > 1)
        m_fieldCache.reset();
    m_fieldsTable.reset();
}

LuaObject::FieldCache& LuaObject::fieldCache()
{
    if (!m_fieldCache)
        m_fieldCache = std::make_shared<FieldCache>();
    return *m_fieldCache;
}

std::string LuaObject::getClassName() const
{
    return stdext::demangle_name(typeid(*this).name());
}

void LuaObject::getMetatable() const
{
    g_lua.pushClassMetatable(*this);
}

LuaObject::FieldLookup LuaObject::pushLuaFieldCall(std::string_view field, LuaObjectPtr& self)
{
    self = weak_from_this().lock();
    if (!self) {
        g_logger.warning("({}):luaCallLuaField: Calling lua during object construction is not allowed.",
                         getClassName());
        return FieldLookup::Missing;
    }

    // Without fields of its own the object answers from its class: when that surely holds nothing, no
    // userdata is made for the look-up.
    if (!m_fieldsTable && g_lua.classFieldIsAbsent(*this, field))
        return FieldLookup::Missing;

    g_lua.pushObject(self);
    try {
        // Getters and script metatables on the fields or class tables run here.
        g_lua.getField(field);
    } catch (const stdext::exception& e) {
        g_logger.error("Protected lua call failed: {}", e.what());
        return FieldLookup::Failed;
    }
    if (g_lua.isNil()) {
        g_lua.pop(2);
        return FieldLookup::Missing;
    }
    // The object becomes the handler's first argument (self).
    g_lua.insert(-2);
    return FieldLookup::Found;
}

void LuaObject::warnCallOutsideLuaThread(std::string_view field)
{
    g_logger.warning("LuaCallLuaField({}) is being called outside the context of the lua call.", field);
}
