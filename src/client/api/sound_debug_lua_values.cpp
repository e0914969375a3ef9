/*
 * Turns a SoundDebugSnapshot into nested Lua tables. Each helper creates one table on top of the
 * stack and fills it with setField. pushArray builds a 1-based array by calling such a helper once
 * per entry and storing each result with rawSeti. push_luavalue then stores every scalar and array
 * under its key in the outer table. Each step leaves exactly one new value, which the following
 * setField or rawSeti consumes.
 */
#include "client/api/sound_debug_lua_values.h"

#include "client/world/world_lua_values.h"
#include "lua/lua_interface.h"

namespace {

void pushChannelDebug(const SoundChannelDebug& channel)
{
    // The size hints match the keys each helper sets: 6 here, then 10, 7 and 11 in the next
    // helpers and 9 in the snapshot table.
    g_lua.createTable(0, 6);
    g_lua.pushInteger(channel.id);
    g_lua.setField("id");
    g_lua.pushString(channel.name);
    g_lua.setField("name");
    g_lua.pushNumber(channel.gain);
    g_lua.setField("gain");
    g_lua.pushBoolean(channel.enabled);
    g_lua.setField("enabled");
    g_lua.pushInteger(channel.activeSources);
    g_lua.setField("activeSources");
    g_lua.pushNumber(channel.activity);
    g_lua.setField("activity");
}

void pushSourceDebug(const SoundSourceDebug& source)
{
    g_lua.createTable(0, 10);
    g_lua.pushString(source.name);
    g_lua.setField("name");
    g_lua.pushString(source.channelName);
    g_lua.setField("channelName");
    g_lua.pushString(source.kind);
    g_lua.setField("kind");
    g_lua.pushInteger(source.channelId);
    g_lua.setField("channelId");
    g_lua.pushNumber(source.gain);
    g_lua.setField("gain");
    // Position uses the world value converter, which can push nil, so position may be absent from
    // a source table just as from an item table.
    push_luavalue(source.position);
    g_lua.setField("position");
    g_lua.pushBoolean(source.relative);
    g_lua.setField("relative");
    g_lua.pushBoolean(source.looping);
    g_lua.setField("looping");
    g_lua.pushBoolean(source.streaming);
    g_lua.setField("streaming");
    g_lua.pushBoolean(source.combined);
    g_lua.setField("combined");
}

void pushItemDebug(const SoundItemDebug& item)
{
    g_lua.createTable(0, 7);
    g_lua.pushInteger(item.itemId);
    g_lua.setField("itemId");
    g_lua.pushInteger(item.effectId);
    g_lua.setField("effectId");
    g_lua.pushInteger(item.audioFileId);
    g_lua.setField("audioFileId");
    g_lua.pushInteger(item.itemCount);
    g_lua.setField("itemCount");
    g_lua.pushNumber(item.distance);
    g_lua.setField("distance");
    // An invalid position pushes nil: the key is absent.
    push_luavalue(item.position);
    g_lua.setField("position");
    g_lua.pushString(item.fileName);
    g_lua.setField("fileName");
}

void pushSoundEvent(const SoundEvent& event)
{
    g_lua.createTable(0, 11);
    // Scripts see the effect id with the width the server sends it in.
    g_lua.pushInteger(static_cast<uint16_t>(event.soundEffectId));
    g_lua.setField("soundEffectId");
    g_lua.pushInteger(event.audioFileId);
    g_lua.setField("audioFileId");
    g_lua.pushInteger(event.soundSource);
    g_lua.setField("soundSource");
    g_lua.pushInteger(event.channelId);
    g_lua.setField("channelId");
    g_lua.pushNumber(event.gain);
    g_lua.setField("gain");
    g_lua.pushNumber(event.distance);
    g_lua.setField("distance");
    // The timestamp is pushed as a double, so values above 2^53 lose precision once they reach
    // Lua.
    g_lua.pushNumber(static_cast<double>(event.timestamp));
    g_lua.setField("timestamp");
    g_lua.pushInteger(event.ageMs);
    g_lua.setField("ageMs");
    g_lua.pushBoolean(event.secondary);
    g_lua.setField("secondary");
    push_luavalue(event.position);
    g_lua.setField("position");
    g_lua.pushString(event.fileName);
    g_lua.setField("fileName");
}

template<typename T, typename Push>
void pushArray(const std::vector<T>& entries, Push push)
{
    // For example, three entries give a table presized for 3 with keys 1, 2 and 3, and an empty
    // vector gives an empty table. rawSeti ignores metamethods and pops the entry that push left
    // on the stack.
    g_lua.createTable(static_cast<int>(entries.size()), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        push(entries[i]);
        g_lua.rawSeti(static_cast<int>(i + 1));
    }
}

} // namespace

int push_luavalue(const SoundDebugSnapshot& snapshot)
{
    g_lua.createTable(0, 9);
    g_lua.pushBoolean(snapshot.audioEnabled);
    g_lua.setField("audioEnabled");
    g_lua.pushBoolean(snapshot.debugMode);
    g_lua.setField("debugMode");
    g_lua.pushInteger(snapshot.masterVolume);
    g_lua.setField("masterVolume");
    g_lua.pushNumber(snapshot.masterActivity);
    g_lua.setField("masterActivity");
    g_lua.pushInteger(snapshot.totalSources);
    g_lua.setField("totalSources");
    pushArray(snapshot.channels, pushChannelDebug);
    g_lua.setField("channels");
    pushArray(snapshot.sources, pushSourceDebug);
    g_lua.setField("sources");
    pushArray(snapshot.items, pushItemDebug);
    g_lua.setField("items");
    pushArray(snapshot.events, pushSoundEvent);
    g_lua.setField("events");
    // One value, the snapshot table, is left for Lua.
    return 1;
}
