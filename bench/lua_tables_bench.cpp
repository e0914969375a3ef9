// Protocol records becoming Lua tables: a sequence of 10,000 unsigned 32-bit values and a sequence of 1,000
// tuples (u32, bool, string, u16) through push_luavalue, against the same tables built by hand with
// lua_createtable and lua_rawseti. BM_PushSequence and BM_PushTuples also run their reference in the same
// loop and report "time_vs_reference"; the BM_Reference* cases time the hand-built tables alone.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "against_reference.h"
#include "lua/lua_interface.h"

namespace {

using RewardEntry = std::tuple<uint32_t, bool, std::string, uint16_t>;

// These counts also feed SetItemsProcessed, so throughput counts single values in the sequence
// cases and whole tuples in the tuple cases.
constexpr int SequenceLength = 10000;
constexpr int TupleCount = 1000;

// Built once through tables() and shared by all four cases; they read its data and never change
// it.
struct TablesBench
{
    TablesBench()
    {
        g_lua.init();
        // The hand-built references push onto this state; every method pops its table again, so
        // repeated iterations leave the stack at its former height.
        L = g_lua.binderState();
        for (int i = 0; i < SequenceLength; ++i)
            sequence.push_back(4000000000u + static_cast<uint32_t>(i));
        for (int i = 0; i < TupleCount; ++i)
            tuples.emplace_back(4000000000u + static_cast<uint32_t>(i), i % 2 == 0, "reward " + std::to_string(i),
                                static_cast<uint16_t>(i));
    }

    void pushSequence()
    {
        push_luavalue(sequence);
        lua_pop(L, 1);
    }

    void referencePushSequence()
    {
        // Sizing the array part up front lets rawseti fill indexes 1 to n without the table
        // growing.
        lua_createtable(L, static_cast<int>(sequence.size()), 0);
        int n = 0;
        for (const uint32_t value : sequence) {
            // As a lua_Number, each value above the signed 32-bit range is held exactly.
            lua_pushnumber(L, static_cast<lua_Number>(value));
            lua_rawseti(L, -2, ++n);
        }
        lua_pop(L, 1);
    }

    void pushTuples()
    {
        push_luavalue(tuples);
        lua_pop(L, 1);
    }

    void referencePushTuples()
    {
        lua_createtable(L, static_cast<int>(tuples.size()), 0);
        int n = 0;
        for (const auto& [id, claimed, text, count] : tuples) {
            // Each tuple becomes a four-slot array in the tuple's own order.
            lua_createtable(L, 4, 0);
            lua_pushnumber(L, static_cast<lua_Number>(id));
            lua_rawseti(L, -2, 1);
            lua_pushboolean(L, claimed);
            lua_rawseti(L, -2, 2);
            lua_pushlstring(L, text.data(), text.size());
            lua_rawseti(L, -2, 3);
            lua_pushinteger(L, count);
            lua_rawseti(L, -2, 4);
            // This store pops the inner table, which leaves the outer one on top for the next
            // tuple.
            lua_rawseti(L, -2, ++n);
        }
        lua_pop(L, 1);
    }

    lua_State* L;
    std::vector<uint32_t> sequence;
    std::vector<RewardEntry> tuples;
};

TablesBench& tables()
{
    // A function-local static is built on first use, so g_lua.init runs once, whichever case runs
    // first.
    static TablesBench instance;
    return instance;
}

void BM_PushSequence(benchmark::State& state)
{
    TablesBench& bench = tables();
    bench::runAgainstReference(state, [&] { bench.pushSequence(); }, [&] { bench.referencePushSequence(); });
    state.SetItemsProcessed(state.iterations() * SequenceLength);
}

void BM_ReferencePushSequence(benchmark::State& state)
{
    TablesBench& bench = tables();
    // There is no manual time here, so the framework times this loop itself.
    for (auto _ : state)
        bench.referencePushSequence();
    state.SetItemsProcessed(state.iterations() * SequenceLength);
}

void BM_PushTuples(benchmark::State& state)
{
    TablesBench& bench = tables();
    bench::runAgainstReference(state, [&] { bench.pushTuples(); }, [&] { bench.referencePushTuples(); });
    state.SetItemsProcessed(state.iterations() * TupleCount);
}

void BM_ReferencePushTuples(benchmark::State& state)
{
    TablesBench& bench = tables();
    for (auto _ : state)
        bench.referencePushTuples();
    state.SetItemsProcessed(state.iterations() * TupleCount);
}

} // namespace

BENCHMARK(BM_PushSequence)->UseManualTime();
BENCHMARK(BM_ReferencePushSequence);
BENCHMARK(BM_PushTuples)->UseManualTime();
BENCHMARK(BM_ReferencePushTuples);
