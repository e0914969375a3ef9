// The game client's side of the application: its start-up and shutdown around the application's own, and
// the registration of the client scripting API. The program entry calls init after the application's init
// (before the HTTP module starts and "init.lua" runs) and terminate after the application's deinit.
// Main thread only, once each.
#pragma once

class Client
{
public:
    // Registers the client scripting API, loads the game configuration, makes room for the sprite sheets
    // and resets the thing types.
    static void init();
    // Empties the thing types and drops the sprite files and sheets.
    static void terminate();

    // Binds the client's singletons and classes into g_lua; stores functions only, calls no operation.
    // The framework API must be registered before.
    static void registerLuaFunctions();
};
