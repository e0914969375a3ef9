#include "client/world/client.h"

// Defined here so the game world's drawing can read the opacities without the scripting API.
Client g_client;
