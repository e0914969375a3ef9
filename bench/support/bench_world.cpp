/*
 * Prepares the map benchmarks' world in a fixed order: the temporary folder becomes a search path,
 * "things.dat" is written into it, both versions are set before the dat loads from "/things", and
 * the map and minimap start last.
 */
#include "support/bench_world.h"

#include "client/map/map.h"
#include "client/map/minimap.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/logger.h"
#include "core/resource_manager.h"

void startBenchWorld(const TempDir& dir, const Bytes& dat, const char* benchmarkName)
{
    g_resources.init(nullptr);
    g_resources.addSearchPath(dir.path().string(), true);
    dir.write("things.dat", dat.data());
    g_gameConfig.setLastSupportedVersion(1098);
    g_game.setClientVersion(860);
    if (!g_things.loadDat("/things"))
        g_logger.fatal(std::string(benchmarkName) + ": the dat did not load");
    g_map.init();
    g_minimap.init();
}
