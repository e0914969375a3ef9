// The one Lua 5.1 interpreter of the client (`g_lua`): its state and stack, script loading through the
// resource manager, sandboxes, classes and objects, native functions, protected calls and the call-outs
// from the core into script fields.
//
// The application creates the state (init) and closes it (closeLuaState) on the main thread. In between the
// state belongs to one thread: the logic loop's, named by `g_luaThreadId` while it runs, and the main
// thread during start-up and shutdown. Call-outs and getCurrentSourcePath check the calling thread; the
// other operations trust their caller. Only releaseWeakRef and releaseRef may be called from any thread.
//
// Table reads and writes that can run a metamethod, and table traversals, run protected: a Lua error
// raised there comes back as LuaException instead of ending the process.
//
// This header is the entry to the whole engine: it brings the value conversions and the binder along.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/demangle.h"
#include "core/thread_number.h"
#include "lua/lua_call_thunks.h"
#include "lua/lua_exception.h"
#include "lua/lua_object.h"

struct lua_State;
class LuaInterface;
namespace luabinder {
class BoundCall;
}

// A native function as Lua calls it: reads its arguments from the stack, leaves its results on top and
// returns how many.
using LuaNativeFunction = std::function<int(LuaInterface*)>;

// The small thread number of the thread allowed to run Lua; 0xFFFF (negative as int16_t) while unset, and
// then no thread is checked.
extern std::atomic<uint16_t> g_luaThreadId;

class LuaInterface
{
public:
    static constexpr int NoRef = -1;

    // Life cycle (main thread).
    void init();
    void closeLuaState();
    // Two full collections; a request made while one runs (from a finaliser) returns at once.
    void collectGarbage();
    bool hasState() const { return L != nullptr; }

    // True when the calling thread may run Lua now. Inline: every call-out and hook check asks.
    static bool isInLuaThread()
    {
        const auto luaThread = static_cast<int16_t>(g_luaThreadId.load(std::memory_order_relaxed));
        return luaThread < 0 || luaThread == stdext::threadNumber();
    }

    // Script loading; each leaves its result on the stack top. Compile errors throw LuaException, read errors
    // the resource manager's exception.
    // A relative name is taken relative to the running script's directory; ".lua" is added when missing.
    void loadScript(const std::string& fileName);
    void loadBuffer(std::string_view buffer, const std::string& chunkName);
    // Code starting with "function" is that function; other code becomes the body of function(self).
    // Empty code pushes nil.
    void loadFunction(std::string_view code, const std::string& chunkName = "lua function buffer");
    // Pushes the expression's value; an empty expression pushes nil.
    void evaluateExpression(std::string_view expression, const std::string& chunkName = "lua expression");
    // Loads and runs a script; false, with the error logged, when that fails.
    bool safeRunScript(const std::string& fileName);
    // Runs every ".lua" file of the directory whose name contains `contains`. Raises Lua errors: call it
    // only from Lua (the global dofiles).
    void loadFiles(const std::string& directory, bool recursive = false, const std::string& contains = "");

    // Source positions.
    // Directory of the nearest running script from `level` up, without a trailing "/"; empty when none, and
    // off the Lua thread (with a warning).
    std::string getCurrentSourcePath(int level = 0);
    // Directory of the Lua function on the stack top (popped).
    std::string getFunctionSourcePath();
    // "<short source>:<current line>" of the function at the level; ":0" when there is none.
    std::string getSource(int level);

    // Sandboxes: environments that keep their own globals and read the rest from the real ones.
    int newSandbox();
    void setGlobalEnvironment(int envRef);
    int getGlobalEnvironment() const { return m_globalEnvironmentRef; }
    // setfenv of the value at `index` to the table on top (popped).
    void setEnv(int index);
    // Removes every key of the table at `index`; its metatable stays.
    void clearTable(int index);

    // Classes and objects.
    void registerClass(std::string_view className, std::string_view baseClass = "LuaObject");
    template<class C, class B = LuaObject>
    void registerClass() { registerClass(getLuaClassName<C>(), getLuaClassName<B>()); }
    template<class C>
    static std::string getLuaClassName() { return stdext::demangle_type<C>(); }
    void pushObject(const LuaObjectPtr& object);
    // The object held by the object userdata at `index`; empty for any other value.
    LuaObjectPtr toObject(int index);
    // The shared pointer inside the object userdata at `index` (valid while that userdata lives), or null for
    // any other value: the one check a bound member call makes, without copying the pointer.
    const LuaObjectPtr* toObjectHolder(int index);
    // Pushes the metatable of the object's dynamic class, looked up once per class (nil when unregistered).
    void pushClassMetatable(const LuaObject& object);

    // Native functions.
    void pushNativeFunction(LuaNativeFunction function);
    // The state the binder reads arguments from and pushes results to inline (Lua thread only).
    lua_State* binderState() const { return L; }
    void bindGlobalFunction(std::string_view name, LuaNativeFunction function);
    void bindClassStaticFunction(std::string_view className, std::string_view name, LuaNativeFunction function);
    void registerSingletonClass(std::string_view name);
    // Typed forms: the binder adapts the stack to the callable's parameters and pushes its result.
    template<typename F>
        requires(!std::is_convertible_v<F, LuaNativeFunction>)
    void bindGlobalFunction(std::string_view name, F function);
    template<class C, typename F>
    void bindClassStaticFunction(std::string_view name, F function);
    template<typename F>
        requires(!std::is_convertible_v<F, LuaNativeFunction>)
    void bindClassStaticFunction(std::string_view className, std::string_view name, F function);
    // A member function (called obj:name(...)), or a member taking the interface that reads the stack itself.
    template<class C, typename F>
    void bindClassMemberFunction(std::string_view name, F memberFunction);
    // A member function called on `object` (called g_x.name(...)).
    template<typename F, class C>
    void bindSingletonFunction(std::string_view singleton, std::string_view name, F memberFunction, C* object);

    // Lua functions held by native code, weakly: the script must keep its own reference.
    int weakRef();
    void getWeakRef(int key);
    // Gives the slot of `key` back (any thread): it is emptied on the Lua thread at the next weakRef.
    // `generation` is the state's generation when the key was taken; keys of a closed state are ignored.
    void releaseWeakRef(int key, uint32_t generation);
    // Frees the registry reference `ref` of the state of `generation` (any thread): at once on the Lua
    // thread, else at the Lua thread's next newObjectRef or weakRef. Refs of a closed state are ignored.
    void releaseRef(int ref, uint32_t generation);
    // ref() for a reference that may be released from any thread (releaseRef); frees what was released first.
    int newObjectRef();
    // Counts the states made by init: a weak key belongs to the generation it was taken in.
    uint32_t stateGeneration() const { return m_stateGeneration.load(std::memory_order_relaxed); }

    // Protected calls (Lua thread).
    // Calls the function below the arguments; a script error is logged and thrown as LuaException. With
    // `numRets` given, pads with nil or drops to that many results. Returns the number left on the stack.
    int safeCall(int numArgs = 0, int numRets = -1);
    // Calls a function, every function of a table (until one returns true; one boolean result), or nothing
    // for nil. Never throws a stdext::exception: failures are logged and give no results.
    int signalCall(int numArgs = 0, int numRets = -1);
    // debug.traceback(message, level), called protected; the bare message when it is unavailable.
    std::string traceback(std::string_view message, int level = 0);

    // Call-outs from the core (refused with a warning off the Lua thread).
    // Calls global.field(args...); the form with a result type converts the last result (R{} when none).
    // The leading non-type parameter keeps callGlobalField<R>(...) from also matching the form without one.
    template<int = 0, typename... T>
    void callGlobalField(std::string_view global, std::string_view field, const T&... args);
    template<typename R, typename... T>
    R callGlobalField(std::string_view global, std::string_view field, const T&... args);
    // The number of results left on the stack; 0 when the field is nil.
    template<typename... T>
    int luaCallGlobalField(std::string_view global, std::string_view field, const T&... args);

    // Counters.
    int getNativeCallDepth() const { return m_nativeCallDepth; }
    int getLiveObjectCount() const { return m_liveObjects; }
    int getLiveFunctionCount() const { return m_liveFunctions; }
    // Typed bindings alive as thunks of their own (the others run through the upvalue trampoline).
    int getCallThunkCount() const { return m_callThunks.claimedCount(); }

    // Stack and registry. Indices follow the Lua API.
    // getField, setField, their global forms and next throw LuaException (the stack frame emptied) when a
    // metamethod or the traversal raises a Lua error.
    void createTable(int arraySize, int recordSize);
    void newTable() { createTable(0, 0); }
    void getField(std::string_view key, int index = -1);
    void setField(std::string_view key, int index = -2); // table[key] = top value (popped)
    void getGlobal(std::string_view name);
    void setGlobal(std::string_view name);
    // Pushes global.field; nil when the global is neither a table nor a userdata.
    void getGlobalField(std::string_view global, std::string_view field);
    void rawGet(int index = -2);
    void rawGeti(int ref); // pushes registry[ref]
    void rawSet(int index = -3);
    void rawSeti(int n, int index = -2);
    int ref(); // pops the top value into the registry
    void unref(int ref);
    void insert(int index);
    void remove(int index);
    void pushValue(int index);
    void pushNil();
    void pushBoolean(bool value);
    void pushInteger(int64_t value);
    void pushNumber(double value);
    void pushString(std::string_view text);
    void pushLightUserdata(void* pointer);
    void pushThread();
    void pop(int n = 1);
    bool popBoolean();
    int64_t popInteger();
    std::string popString();
    int stackSize();
    void setStackSize(int size);
    // Pops every value of the current stack frame.
    void clearStack();
    bool next(int index = -2);
    bool getMetatable(int index); // pushes it; false (nothing pushed) when none
    void setMetatable(int index = -2);

    bool isNil(int index = -1);
    bool isBoolean(int index = -1);
    bool isNumber(int index = -1);
    bool isString(int index = -1);
    bool isTable(int index = -1);
    bool isFunction(int index = -1);
    bool isCFunction(int index = -1);
    bool isUserdata(int index = -1);
    bool toBoolean(int index = -1);
    // Truncated toward zero; a number beyond 64 bits reads as the nearest end, NaN as 0.
    int64_t toInteger(int index = -1);
    double toNumber(int index = -1);
    std::string toString(int index = -1);
    std::string_view toStringView(int index = -1);
    void* toUserdata(int index = -1);
    std::string typeName(int index = -1);

private:
    friend class StateSwitch;
    friend class LuaObject;
    friend class luabinder::BoundCall;
    friend class LuaCallThunks;

    // Entry points called by the interpreter.
    static int luaNativeFunctionCallback(lua_State* state);
    // What every trampoline does around the call: the state switch, the depth count and the Lua error
    // (lua_native_call.h; typed bindings make their own trampolines, see BoundCall).
    template<typename Call>
    static int runNativeCall(lua_State* state, Call call);
    // The failure path of runNativeCall. Inside its handler: keeps the message of the exception being
    // handled (a Lua error passes on untouched). After it: raises the kept message with its traceback.
    static void keepNativeCallFailure();
    static int raiseNativeCallFailure(lua_State* state);
    static int luaCollectNativeFunction(lua_State* state);
    static int luaErrorHandler(lua_State* state);
    static int luaDoFile(lua_State* state);
    static int luaLoadFile(lua_State* state);
    static int luaDoFiles(lua_State* state);
    static int luaScriptLoader(lua_State* state);
    static int luaObjectGetEvent(LuaInterface* lua);
    static int luaObjectSetEvent(LuaInterface* lua);
    static int luaObjectEqualEvent(LuaInterface* lua);
    static int luaObjectCollectEvent(LuaInterface* lua);
    static int luaFieldMethodsNewIndex(LuaInterface* lua);
    static int luaMethodsNewIndex(LuaInterface* lua);

    // A userdata made by pushObject (not merely any userdata).
    bool isObjectUserdata(int index);
    // Class metatables of an object's dynamic class, looked up once per class: the one scripts see and its
    // method-table twin (see lua_classes.cpp).
    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct ClassMetatableRefs
    {
        int metatable = NoRef;
        int methodTableTwin = NoRef;
        // Fields classFieldIsAbsent found absent, valid while m_classTablesGeneration equals
        // absentGeneration.
        std::unordered_set<std::string, NameHash, std::equal_to<>> absentFields;
        uint64_t absentGeneration = 0;
    };
    ClassMetatableRefs& classMetatableRefs(const LuaObject& object);
    // True when reading `field` from the object, which has no fields table, surely gives nil without running
    // script code: no getter and no method of that name along plain tables. False when unsure; the stack
    // is left as it was. An absent field is remembered per class until a class table gains a key through
    // an assignment (the watchers of methods and field-methods tables), a class is registered or lookups
    // change to the full __index: every new object of the class then skips the walk. Keys stored with
    // rawset, or class tables given another metatable, are not noticed.
    bool classFieldIsAbsent(const LuaObject& object, std::string_view field);
    bool walkClassFieldIsAbsent(const ClassMetatableRefs& refs, std::string_view field);
    // Pushes the shared __newindex of methods or field-methods tables kept in `slot` of the list of twins.
    void pushClassTableWatcher(int slot);
    // Whether the value at `index` is a class's methods table with its watcher in place.
    bool isWatchedMethodsTable(int index);
    // Pushes the text as a Lua string the registry keeps, so that pushing it again reads a slot instead of
    // making (and later collecting) a string: for the few names look-ups use again and again.
    void pushKeptString(std::string_view text);
    // As pushKeptString for a name whose registry reference `ref` holds (made on first use).
    void pushKeptString(int& ref, const char* text);
    // Sends lookups on objects of the object's class (or of every class below `fieldMethods`) through the
    // full __index, for good.
    void useFullIndexFor(const LuaObject& object);
    void useFullIndexBelow(int fieldMethodsIndex);

    void pushCFunction(int (*function)(lua_State*));
    int absoluteIndex(int index);
    // Stores the access helpers and their error handler in the registry (init).
    void createAccessHelpers();
    // Whether the value at `index` has a metatable with the field `event`.
    bool hasMetamethod(int index, const char* event);
    // Calls the access helper stored under `helperRef` with the `numArgs` values on top, protected, and
    // leaves `numResults` results. A Lua error becomes LuaException with its traceback.
    void callAccessHelper(int helperRef, int numArgs, int numResults);
    // Empties the slots that released holders gave back, and frees the references released off the Lua thread.
    void dropReleasedWeakRefs();
    // Pushes global.field for a call-out; false, with nothing left, when it is nil or the look-up raised a
    // Lua error (logged; the stack frame is then empty).
    bool pushGlobalFieldCall(std::string_view global, std::string_view field);
    static void warnGlobalCallOutsideLuaThread(std::string_view global, std::string_view field);
    template<typename R>
    R castResultAndPop(int numResults);

    lua_State* L = nullptr;
    int m_weakTableRef = NoRef;
    // Registry references of the protected access helpers and of the error handler they run with.
    int m_getTableRef = NoRef;
    int m_setTableRef = NoRef;
    int m_nextRef = NoRef;
    int m_errorHandlerRef = NoRef;
    int m_nativeCallDepth = 0;
    // The message of a failed native call, between its handler and the Lua error raised with it.
    std::string m_nativeCallFailure;
    int m_liveObjects = 0;
    int m_liveFunctions = 0;
    // The distinct native functions that typed bindings are pushed as.
    LuaCallThunks m_callThunks;
    int m_globalEnvironmentRef = NoRef;
    int m_weakKeyCounter = 0;
    bool m_collecting = false;
    // Class metatables by dynamic type; registry references of the current state.
    // Hashed by the address of the type's name: every object call-out looks its class up, and the library's
    // hash reads the whole name. (A type whose name lies at two addresses gets two equal entries.)
    struct TypeNameAddressHash
    {
        size_t operator()(std::type_index type) const { return std::hash<const void*>{}(type.name()); }
    };
    std::unordered_map<std::type_index, ClassMetatableRefs, TypeNameAddressHash> m_metatableRefs;
    // Registry reference of the list of every class's method-table twin.
    int m_methodTableTwinsRef = NoRef;
    // Changes whenever what classFieldIsAbsent reads may have changed.
    uint64_t m_classTablesGeneration = 0;
    // Strings of pushKeptString by text, registry references of the current state. Bounded: past the
    // bound a text is pushed afresh.
    static constexpr size_t MaxKeptStrings = 256;
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> m_keptStrings;
    // In front of m_keptStrings: the kept strings last pushed from each text address, so that a name given
    // as the same literal again skips hashing it. An entry counts only while the bytes there still match.
    struct KeptStringSlot
    {
        const char* address = nullptr;
        size_t size = 0;
        // The kept Lua string's own bytes, alive as long as its registry reference.
        const char* bytes = nullptr;
        int ref = NoRef;
    };
    static constexpr size_t KeptStringSlots = 64;
    std::array<KeptStringSlot, KeptStringSlots> m_keptStringSlots{};
    // Kept strings of the names every object field look-up reads.
    int m_indexNameRef = NoRef;
    int m_methodsNameRef = NoRef;
    int m_fieldMethodsNameRef = NoRef;

    std::atomic<uint32_t> m_stateGeneration{0};
    std::mutex m_releasedWeakKeysMutex;
    // Weak keys whose holders are gone, guarded by m_releasedWeakKeysMutex.
    std::vector<int> m_releasedWeakKeys;
    // Registry references released off the Lua thread, guarded by m_releasedWeakKeysMutex.
    std::vector<int> m_releasedRefs;
};

extern LuaInterface g_lua;

#include "lua/lua_value_casts.h"
#include "lua/lua_binder.h"
#include "lua/lua_call_outs.h"
