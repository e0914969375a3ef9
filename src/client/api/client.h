// The client object belongs to the game world; its start-up and script bindings live in this folder.
#pragma once

#include "client/world/client.h"
