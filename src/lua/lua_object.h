// The base of every object scripts can see. Objects live in shared ownership; Lua holds them as userdata
// that own one shared pointer each. An object may carry its own Lua table of fields (made on first use)
// where scripts store values and event handlers, and a cache of which event fields exist, so that events
// without a handler cost one hash lookup and no Lua work.
//
// Everything that touches Lua (fields, call-outs, and the release of the fields table in the destructor)
// belongs to the Lua thread. The call-out templates are defined in lua/lua_interface.h: include that to
// call them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// The name of an event field called very often (a property setter's "on...Change"), numbered once so that
// an object knowing the field to be missing answers with one bit test instead of hashing the name. Made
// as a function-local static at the call site; any thread may make one. Past 64 keys the rest keep the
// hashed look-up.
class LuaEventKey
{
public:
    explicit LuaEventKey(std::string_view name);
    std::string_view name() const { return m_name; }
    // Zero for a key past the 64 numbered ones.
    uint64_t bit() const { return m_bit; }

private:
    std::string_view m_name;
    uint64_t m_bit;
};

class LuaObject : public std::enable_shared_from_this<LuaObject>
{
public:
    LuaObject() = default;
    // A copy is a new object for Lua: it shares neither the fields table nor the field cache.
    LuaObject(const LuaObject&) noexcept : enable_shared_from_this() {}
    LuaObject& operator=(const LuaObject&) noexcept { return *this; }
    virtual ~LuaObject();

    // Calls the field `field` of this object with the object as first argument. The form without a result
    // type skips fields known to be missing (the field cache); the form with one converts the last result
    // and returns R{} when there is none. Refused with a warning off the Lua thread. (The leading non-type
    // parameter keeps callLuaField<R>(...) from also matching the form without a result.)
    template<int = 0, typename... T>
    void callLuaField(std::string_view field, const T&... args);
    template<typename R, typename... T>
    R callLuaField(std::string_view field, const T&... args);
    // The form without a result for a numbered event name: the same call, with a cheaper known miss.
    template<int = 0, typename... T>
    void callLuaField(const LuaEventKey& key, const T&... args);
    // The number of results left on the stack; -1 when the field is nil or nothing owns the object yet;
    // 0 (nothing pushed) when called off the Lua thread or when looking the field up raised a Lua error.
    template<typename... T>
    int luaCallLuaField(std::string_view field, const T&... args);
    // luaCallLuaField for hooks called very often: a field the cache knows to be missing costs one hash
    // lookup and returns -1, and a first miss is remembered (setting an "on" field clears it again).
    template<typename... T>
    int luaCallCachedLuaField(std::string_view field, const T&... args);
    template<typename... T>
    int luaCallCachedLuaField(const LuaEventKey& key, const T&... args);

    // True when the field cache knows the numbered field to be missing: what a caller asking for every
    // record can test before making the call.
    bool isLuaFieldKnownMissing(const LuaEventKey& key) const
    {
        return m_fieldCache && (m_fieldCache->missingKeys & key.bit()) != 0;
    }
    bool hasLuaField(std::string_view key) const;
    // Stores the value on the stack top under `key` in the fields table (made when missing); pops it.
    void setLuaField(std::string_view key);
    // Sets the field to nil; nothing when there is no such field.
    void clearLuaField(std::string_view key);
    // Drops this object's hold on its fields table; the table goes when no object shares it any more.
    void releaseLuaFieldsTable();
    // Registry reference of the fields table, -1 while there is none.
    int getLuaFieldsTableRef() const { return m_fieldsTable ? m_fieldsTable->ref : -1; }
    // Scripts left something on the object: a fields table, a field cache, or userdata pushed without fields.
    bool hasScriptState() const { return m_fieldsTable || m_fieldCache || m_pushedWithoutFields; }
    // Makes this object use the fields table of `source` (made there first when missing), so that fields
    // set on either are seen by both. The field cache is shared with it too and starts over here.
    void shareLuaFieldsTable(LuaObject& source);

    // The Lua class name of the object's dynamic type.
    std::string getClassName() const;
    // Pushes the metatable of the object's class (nil when the class was never registered).
    void getMetatable() const;

    std::shared_ptr<LuaObject> asLuaObject() { return shared_from_this(); }

private:
    friend class LuaInterface;

    struct StringHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct FieldCache
    {
        std::unordered_map<std::string, bool, StringHash, std::equal_to<>> byName;
        // Bits of the numbered event keys known to be missing; a miss through a key sets only its bit.
        uint64_t missingKeys{0};
        void clear()
        {
            byName.clear();
            missingKeys = 0;
        }
    };

    // callLuaField(key, ...) past its inline known-miss test; out of line, so that test stays small enough
    // to inline into every setter.
    template<typename... T>
    [[gnu::noinline]] void callNumberedLuaField(const LuaEventKey& key, const T&... args);

    enum class FieldLookup { Found, Missing, Failed };
    // Pushes the field's value and the object (the value below it) and fills `self` with a strong
    // reference. Missing, with nothing pushed, when the object has no owner or the field is nil; Failed when
    // the look-up raised a Lua error (logged; the stack frame is then empty).
    FieldLookup pushLuaFieldCall(std::string_view field, std::shared_ptr<LuaObject>& self);
    void ensureLuaFieldsTable();
    static void warnCallOutsideLuaThread(std::string_view field);

    // One registry reference, released once when the last object sharing it lets go.
    struct FieldsTable
    {
        FieldsTable(int ref, uint32_t generation) : ref(ref), generation(generation) {}
        FieldsTable(const FieldsTable&) = delete;
        FieldsTable& operator=(const FieldsTable&) = delete;
        ~FieldsTable();
        const int ref;
        const uint32_t generation;
    };

    std::shared_ptr<FieldsTable> m_fieldsTable;
    // Pushed at least once without a fields table, so userdata whose lookups skip the fields may exist.
    bool m_pushedWithoutFields{false};
    // Field name -> true: call it; false: known missing, skip. Shared by the objects sharing one fields
    // table, so a handler set through any of them reaches all; made on first use.
    std::shared_ptr<FieldCache> m_fieldCache;
    FieldCache& fieldCache();
};

using LuaObjectPtr = std::shared_ptr<LuaObject>;
