// The binder: turns typed native callables into LuaNativeFunctions. The stack is made to hold exactly one
// value per parameter (extra arguments dropped, missing ones nil), the values are converted from the last
// to the first (a failed conversion throws LuaBadValueCastException), the callable runs and its result is
// pushed above them. Lua thread only.

// lua_interface.h includes this file at its end; including the interface first makes either order work.
#include "lua/lua_interface.h"

#ifndef MORLIXA_LUA_BINDER_H
#define MORLIXA_LUA_BINDER_H

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include <lua.h>

#include "lua/lua_native_call.h"

namespace luabinder {

// Logs "Lua warning: member function call skipped because the passed object is nil".
void warn_nil_object();

// Arguments are held by value for the call. A text view is held as an owned copy, so it stays valid for the
// whole call whatever the function does with the Lua stack.
template<typename T>
struct argument_holder
{
    using type = std::remove_cvref_t<T>;
};
template<>
struct argument_holder<std::string_view>
{
    using type = std::string;
};
template<typename T>
using holder_t = typename argument_holder<std::remove_cvref_t<T>>::type;

template<typename T>
struct object_pointer : std::false_type
{
};
template<class C>
    requires std::derived_from<C, LuaObject>
struct object_pointer<std::shared_ptr<C>> : std::true_type
{
    using object_type = C;
};

// An object argument: the userdata is checked once and its pointer shared without a second look-up; an
// object of another class gives the empty pointer, as the value cast does. Anything else goes to the cast.
template<class C>
bool cast_object_argument(LuaInterface* lua, int index, std::shared_ptr<C>& out)
{
    const LuaObjectPtr* holder = lua->toObjectHolder(index);
    if (!holder)
        return luavalue_cast(index, out);
    LuaObject* object = holder->get();
    C* typed = nullptr;
    if constexpr (std::is_same_v<C, LuaObject>) {
        typed = object;
    } else if (object) {
        if constexpr (requires { static_cast<C*>(object); })
            typed = typeid(*object) == typeid(C) ? static_cast<C*>(object) : dynamic_cast<C*>(object);
        else
            typed = dynamic_cast<C*>(object);
    }
    out = typed ? std::shared_ptr<C>(*holder, typed) : nullptr;
    return true;
}

// Converts the argument at `index` (1 for the first parameter). The values stay on the stack until the
// call returns; a text view is copied all the same, since the callee may empty its stack frame.
template<typename Param>
holder_t<Param> read_argument(LuaInterface* lua, int index)
{
    using Value = std::remove_cvref_t<Param>;
    if constexpr (std::is_same_v<Value, std::string>) {
        // The text value cast, inline and straight into the held string: never fails.
        size_t length = 0;
        const char* text = lua_tolstring(lua->binderState(), index, &length);
        return text ? std::string(text, length) : std::string();
    } else {
        bool ok;
        holder_t<Param> out;
        if constexpr (object_pointer<Value>::value) {
            ok = cast_object_argument(lua, index, out);
        } else if constexpr (LuaIntegerValue<Value>) {
            // The integer value cast, inline: nil gives 0, a text that is not a number fails.
            lua_State* L = lua->binderState();
            const lua_Number number = lua_tonumber(L, index);
            // An argument the caller left out (above the stack top) reads as nil.
            ok = number != 0 || lua_isnumber(L, index) || lua_type(L, index) <= LUA_TNIL;
            out = integerFromLuaNumber<Value>(number);
        } else if constexpr (std::is_same_v<Value, std::string_view>) {
            std::string_view view;
            ok = luavalue_cast(index, view);
            out.assign(view);
        } else {
            ok = luavalue_cast(index, out);
        }
        if (!ok)
            throw LuaBadValueCastException(lua->typeName(index), stdext::demangle_type<Value>());
        return out;
    }
}

// The held arguments of one call, each made in place from its stack slot. The later parameters are the
// members declared first, so the values convert from the last parameter to the first.
template<int Index, typename... Params>
struct HeldArguments
{
    explicit HeldArguments(LuaInterface*) {}
};
template<int Index, typename First, typename... Rest>
struct HeldArguments<Index, First, Rest...>
{
    explicit HeldArguments(LuaInterface* lua) : rest(lua), value(read_argument<First>(lua, Index)) {}

    template<size_t I>
    auto& get()
    {
        if constexpr (I == 0)
            return value;
        else
            return rest.template get<I - 1>();
    }

    HeldArguments<Index + 1, Rest...> rest;
    holder_t<First> value;
};

template<typename T>
struct is_tuple : std::false_type
{
};
template<typename... T>
struct is_tuple<std::tuple<T...>> : std::true_type
{
};

// A function's result: a tuple gives one Lua result per part (inside containers a tuple is one array).
template<typename R>
int push_result(LuaInterface* lua, R&& result)
{
    using Value = std::remove_cvref_t<R>;
    if constexpr (is_tuple<Value>::value) {
        return std::apply([](const auto&... parts) {
            int pushed = 0;
            ((pushed += push_luavalue(parts)), ...);
            return pushed;
        }, result);
    } else if constexpr (LuaIntegerValue<Value>) {
        if constexpr (pushesAsDouble<Value>())
            return push_luavalue(result);
        lua_pushinteger(lua->binderState(), static_cast<lua_Integer>(result));
        return 1;
    } else {
        return push_luavalue(result);
    }
}

// Parameters whose conversion reads a missing argument (above the stack top) as nil by itself.
template<typename T>
constexpr bool reads_missing_as_nil =
    LuaIntegerValue<T> || std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>;

template<typename R, typename... Args, typename F, size_t... I>
int call_from_stack(LuaInterface* lua, F& function, std::index_sequence<I...>)
{
    constexpr size_t N = sizeof...(Args);
    // Extra arguments lie below the results: only parameters that cannot read a missing one need the stack
    // cut to size.
    if constexpr (!(reads_missing_as_nil<std::remove_cvref_t<Args>> && ...))
        lua_settop(lua->binderState(), static_cast<int>(N));
    HeldArguments<1, Args...> arguments(lua);
    if constexpr (std::is_void_v<R>) {
        function(arguments.template get<I>()...);
        return 0;
    } else {
        return push_result(lua, function(arguments.template get<I>()...));
    }
}

// A bound callable small and plain enough to be copied as bytes (member function pointers with or without
// their object, function pointers, lambdas capturing such values): every one travels in this one type, so
// a binding unit makes the stack adapter of each signature and shares everything around it. Each signature
// also gets its own typed entry, so that a call from Lua runs one native frame around the callable: reached
// from a call thunk of its own (LuaCallThunks), or from the signature's trampoline when the thunks run out.
class BoundCall
{
public:
    static constexpr size_t Capacity = 32;
    template<typename F>
    static constexpr bool holds = sizeof(F) <= Capacity && alignof(F) <= alignof(std::max_align_t) &&
                                  std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>;

    template<typename R, typename... Args, typename F>
        requires holds<F>
    static BoundCall make(F function)
    {
        BoundCall call;
        ::new (static_cast<void*>(call.m_callable)) F(std::move(function));
        call.m_invoke = &invoke<R, F, Args...>;
        call.m_entry = &entry<R, F, Args...>;
        call.m_trampoline = &trampoline<R, F, Args...>;
        return call;
    }

    int operator()(LuaInterface* lua) { return m_invoke(lua, m_callable); }

    // The typed entry, to run with callable().
    LuaCallThunks::Entry entry() const { return m_entry; }
    unsigned char* callable() { return m_callable; }
    // The C function for a closure whose second upvalue is this call as light userdata; the call must stay
    // in place for as long as the closure exists.
    lua_CFunction trampoline() const { return m_trampoline; }
    // The call thunk slot this call holds while pushed as one, or LuaCallThunks::NoSlot.
    int thunkSlot() const { return m_thunkSlot; }
    void setThunkSlot(int slot) { m_thunkSlot = slot; }

private:
    template<typename R, typename F, typename... Args>
    [[gnu::always_inline]] static int invoke(LuaInterface* lua, unsigned char* callable)
    {
        return call_from_stack<R, Args...>(lua, *std::launder(reinterpret_cast<F*>(callable)),
                                           std::index_sequence_for<Args...>{});
    }

    // The stack adapter run inside the native call frame: invoke, inlined here.
    template<typename R, typename F, typename... Args>
    static int entry(lua_State* state, unsigned char* callable)
    {
        return LuaInterface::runNativeCall(state, [callable] { return invoke<R, F, Args...>(&g_lua, callable); });
    }

    template<typename R, typename F, typename... Args>
    static int trampoline(lua_State* state)
    {
        return entry<R, F, Args...>(state,
                                    static_cast<BoundCall*>(lua_touserdata(state, lua_upvalueindex(2)))->m_callable);
    }

    int (*m_invoke)(LuaInterface*, unsigned char*) = nullptr;
    LuaCallThunks::Entry m_entry = nullptr;
    lua_CFunction m_trampoline = nullptr;
    int m_thunkSlot = LuaCallThunks::NoSlot;
    alignas(std::max_align_t) unsigned char m_callable[Capacity] = {};
};

template<typename R, typename... Args, typename F>
LuaNativeFunction bind_callable(F function)
{
    if constexpr (BoundCall::holds<F>) {
        return BoundCall::make<R, Args...>(std::move(function));
    } else {
        return [function = std::move(function)](LuaInterface* lua) mutable -> int {
            return call_from_stack<R, Args...>(lua, function, std::index_sequence_for<Args...>{});
        };
    }
}

template<typename F, typename C, typename R, typename... Args>
LuaNativeFunction bind_lambda(F function, R (C::*)(Args...) const)
{
    return bind_callable<R, Args...>(std::move(function));
}
template<typename F, typename C, typename R, typename... Args>
LuaNativeFunction bind_lambda(F function, R (C::*)(Args...))
{
    return bind_callable<R, Args...>(std::move(function));
}

template<typename R, typename... Args>
LuaNativeFunction bind_fun_specializer(R (*function)(Args...))
{
    return bind_callable<R, Args...>(function);
}
template<typename R, typename... Args>
LuaNativeFunction bind_fun_specializer(std::function<R(Args...)> function)
{
    return bind_callable<R, Args...>(std::move(function));
}
// Lambdas and other callables with one call operator.
template<typename F>
    requires requires { &F::operator(); }
LuaNativeFunction bind_fun_specializer(F function)
{
    return bind_lambda(std::move(function), &F::operator());
}

// What a member call on nil returns: nothing, a value-initialised value (false, 0, "", an empty pointer), or
// for a reference result one process-wide default value of that type.
template<typename R>
R default_result()
{
    if constexpr (std::is_reference_v<R>) {
        static std::remove_cvref_t<R> value{};
        return value;
    } else if constexpr (!std::is_void_v<R>) {
        return R{};
    }
}

// A member function of C (possibly declared in a base FC) as a callable taking the object first. A nil
// object, or one of another class, skips the call with a warning.
template<class C, typename R, class FC, typename... Args>
auto make_mem_func(R (FC::*member)(Args...))
{
    return [member](const std::shared_ptr<C>& object, Args... args) -> R {
        if (!object) {
            warn_nil_object();
            return default_result<R>();
        }
        return ((*object).*member)(std::forward<Args>(args)...);
    };
}
template<class C, typename R, class FC, typename... Args>
auto make_mem_func(R (FC::*member)(Args...) const)
{
    return [member](const std::shared_ptr<C>& object, Args... args) -> R {
        if (!object) {
            warn_nil_object();
            return default_result<R>();
        }
        return ((*object).*member)(std::forward<Args>(args)...);
    };
}

// A member function bound to a fixed object: no object parameter.
template<typename R, class FC, typename... Args, class C>
auto make_mem_func_singleton(R (FC::*member)(Args...), C* object)
{
    return [member, object](Args... args) -> R { return (object->*member)(std::forward<Args>(args)...); };
}
template<typename R, class FC, typename... Args, class C>
auto make_mem_func_singleton(R (FC::*member)(Args...) const, C* object)
{
    return [member, object](Args... args) -> R { return (object->*member)(std::forward<Args>(args)...); };
}

// A member that reads the Lua stack itself; the first Lua argument is the object and is removed first.
template<class C, class FC>
LuaNativeFunction bind_mem_fun(int (FC::*member)(LuaInterface*))
{
    return [member](LuaInterface* lua) -> int {
        std::shared_ptr<C> object;
        if (!luavalue_cast(1, object))
            throw LuaBadValueCastException(lua->typeName(1), stdext::demangle_type<std::shared_ptr<C>>());
        lua->remove(1);
        if (!object) {
            warn_nil_object();
            return 0;
        }
        return ((*object).*member)(lua);
    };
}

} // namespace luabinder

// ---- LuaInterface binding templates ----

template<typename F>
    requires(!std::is_convertible_v<F, LuaNativeFunction>)
void LuaInterface::bindGlobalFunction(std::string_view name, F function)
{
    bindGlobalFunction(name, luabinder::bind_fun_specializer(std::move(function)));
}

template<class C, typename F>
void LuaInterface::bindClassStaticFunction(std::string_view name, F function)
{
    bindClassStaticFunction(getLuaClassName<C>(), name, function);
}

template<typename F>
    requires(!std::is_convertible_v<F, LuaNativeFunction>)
void LuaInterface::bindClassStaticFunction(std::string_view className, std::string_view name, F function)
{
    bindClassStaticFunction(className, name, luabinder::bind_fun_specializer(std::move(function)));
}

template<class C, typename F>
void LuaInterface::bindClassMemberFunction(std::string_view name, F memberFunction)
{
    if constexpr (std::is_convertible_v<decltype(memberFunction), int (C::*)(LuaInterface*)>)
        bindClassStaticFunction(getLuaClassName<C>(), name, luabinder::bind_mem_fun<C>(memberFunction));
    else
        bindClassStaticFunction(getLuaClassName<C>(), name,
                                luabinder::bind_fun_specializer(luabinder::make_mem_func<C>(memberFunction)));
}

template<typename F, class C>
void LuaInterface::bindSingletonFunction(std::string_view singleton, std::string_view name, F memberFunction,
                                         C* object)
{
    bindClassStaticFunction(singleton, name,
                            luabinder::bind_fun_specializer(luabinder::make_mem_func_singleton(memberFunction, object)));
}

#endif
