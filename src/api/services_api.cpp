// g_crypt, g_clock and g_stats.
#include <cstdint>
#include <string>
#include <string_view>

#include "api/framework_api_parts.h"
#include "core/clock.h"
#include "core/crypt.h"
#include "core/stats.h"
#include "lua/lua_interface.h"

namespace frameworkapi {

// Builds the g_crypt table for scripts. The UUID and RSA key calls run on g_crypt. encrypt and
// decrypt are wrapped to fix their second argument. crc32 and sha256 are static.
void registerCrypt()
{
    g_lua.registerSingletonClass("g_crypt");
    g_lua.bindSingletonFunction("g_crypt", "genUUID", &Crypt::genUUID, &g_crypt);
    g_lua.bindSingletonFunction("g_crypt", "setMachineUUID", &Crypt::setMachineUUID, &g_crypt);
    g_lua.bindSingletonFunction("g_crypt", "getMachineUUID", &Crypt::getMachineUUID, &g_crypt);
    // Scripts always get the per-user protection of stored secrets.
    g_lua.bindClassStaticFunction("g_crypt", "encrypt",
                                  [](const std::string& text) { return g_crypt.encrypt(text, true); });
    // Uses the same true flag as encrypt, so text a script stored with g_crypt.encrypt is read
    // back under the same setting.
    g_lua.bindClassStaticFunction("g_crypt", "decrypt",
                                  [](const std::string& stored) { return g_crypt.decrypt(stored, true); });
    g_lua.bindSingletonFunction("g_crypt", "rsaSetPublicKey", &Crypt::rsaSetPublicKey, &g_crypt);
    g_lua.bindSingletonFunction("g_crypt", "rsaSetPrivateKey", &Crypt::rsaSetPrivateKey, &g_crypt);
    g_lua.bindSingletonFunction("g_crypt", "rsaGetSize", &Crypt::rsaGetSize, &g_crypt);
    // crc32 and sha256 are static members, called through lambdas with no instance. The script
    // chooses the upperCase flag for crc32.
    g_lua.bindClassStaticFunction("g_crypt", "crc32",
                                  [](std::string_view text, bool upperCase) { return Crypt::crc32(text, upperCase); });
    g_lua.bindClassStaticFunction("g_crypt", "sha256", [](std::string_view text) { return Crypt::sha256(text); });
}

// millis, micros and seconds are members called on g_clock. realMillis and realMicros are static
// functions of Clock, reached through lambdas with no instance.
void registerClock()
{
    g_lua.registerSingletonClass("g_clock");
    g_lua.bindSingletonFunction("g_clock", "micros", &Clock::micros, &g_clock);
    g_lua.bindSingletonFunction("g_clock", "millis", &Clock::millis, &g_clock);
    g_lua.bindSingletonFunction("g_clock", "seconds", &Clock::seconds, &g_clock);
    g_lua.bindClassStaticFunction("g_clock", "realMillis", [] { return Clock::realMillis(); });
    g_lua.bindClassStaticFunction("g_clock", "realMicros", [] { return Clock::realMicros(); });
}

// Builds the g_stats table for scripts; getSlow is the one entry that is wrapped.
void registerStats()
{
    g_lua.registerSingletonClass("g_stats");
    g_lua.bindSingletonFunction("g_stats", "types", &Stats::types, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "get", &Stats::get, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "clear", &Stats::clear, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "clearAll", &Stats::clearAll, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "pause", &Stats::pause, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "resume", &Stats::resume, &g_stats);
    // Scripts give the minimum time before the row limit.
    g_lua.bindClassStaticFunction("g_stats", "getSlow",
                                  [](int32_t type, uint32_t minMillis, int32_t limit, bool pretty) {
                                      // The lambda swaps the middle two arguments. A script's
                                      // g_stats.getSlow(1, 50, 10, true) becomes getSlow(1, 10,
                                      // 50, true), meaning limit 10 and minMillis 50.
                                      return g_stats.getSlow(type, limit, minMillis, pretty);
                                  });
    g_lua.bindSingletonFunction("g_stats", "clearSlow", &Stats::clearSlow, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "getSleepTime", &Stats::getSleepTime, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "resetSleepTime", &Stats::resetSleepTime, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "getWidgetsInfo", &Stats::getWidgetsInfo, &g_stats);
}

} // namespace frameworkapi
