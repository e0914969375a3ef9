// The start-up that the map benchmarks share: the resources on a temporary folder holding "things.dat" of the
// given bytes, the client at version 860, the dat loaded (a failure ends the program, naming the benchmark),
// the map and minimap initialised. Benchmarks only, main thread.
#pragma once

#include "client/things/bytes.h"
#include "support/temp_dir.h"

void startBenchWorld(const TempDir& dir, const Bytes& dat, const char* benchmarkName);
