// The game client's side of the application: its start-up and shutdown around the application's own, and
// the registration of the client scripting API. The program entry calls init after the application's init
// (before the HTTP module starts and "init.lua" runs) and terminate after the application's deinit.
// Main thread only, once each; they are defined with the scripting API (client/api). The one instance
// `g_client` also holds the opacities effects and missiles are drawn with, by the source of the effect;
// scripts set them, the logic thread reads them.
#pragma once

#include <array>
#include <cstdint>

class Client
{
public:
    // Effect sources, as the game protocol tells them.
    enum EffectSource : uint8_t
    {
        EffectSourceNone = 0,
        EffectSourceOwnSpell = 1,
        EffectSourceOtherPlayerSpell = 2,
        EffectSourceCreatureSpell = 3,
        EffectSourceBossArea = 4,
        EffectSourceCount = 5,
    };

    // Registers the client scripting API, loads the game configuration, resets the game session, makes room
    // for the sprite sheets and resets the thing types.
    static void init();
    // Resets the game session and drops its protocol, empties the thing types and drops the sprite files
    // and sheets.
    static void terminate();

    // Binds the client's singletons and classes into g_lua; stores functions only, calls no operation.
    // The framework API must be registered before.
    static void registerLuaFunctions();

    void setOwnSpellEffectAlpha(float alpha) { m_effectAlphas[EffectSourceOwnSpell] = alpha; }
    void setOtherPlayerSpellEffectAlpha(float alpha) { m_effectAlphas[EffectSourceOtherPlayerSpell] = alpha; }
    void setCreatureSpellEffectAlpha(float alpha) { m_effectAlphas[EffectSourceCreatureSpell] = alpha; }
    void setBossAreaCreatureEffectAlpha(float alpha) { m_effectAlphas[EffectSourceBossArea] = alpha; }
    void setMissileAlpha(float alpha) { m_missileAlpha = alpha; }
    // The source's opacity; 1.0 for sources beyond the known ones.
    float getEffectAlpha(uint8_t source) const { return source < EffectSourceCount ? m_effectAlphas[source] : 1.0f; }
    // Missiles without a source use their own opacity, the others that of their source.
    float getMissileAlpha(uint8_t source) const
    {
        return source == EffectSourceNone ? m_missileAlpha : getEffectAlpha(source);
    }

private:
    std::array<float, EffectSourceCount> m_effectAlphas{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_missileAlpha{1.0f};
};

extern Client g_client;
