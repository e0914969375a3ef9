// The sample session: a recording of about a minute of game, as the client's packet player reads it
// ("< time hex" lines), written for client version 1098 and the game features of the generated 1098 set.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

struct SessionFiles
{
    // The record file's text.
    std::string record;
    // Where the scene's checkable squares are and which sprites they show (for the pixel tests).
    nlohmann::ordered_json description;
};

// `manifest`: the manifest.json of a generated asset folder. Throws std::runtime_error when the folder has no
// 1098 set or the set lacks a thing type the scene needs.
SessionFiles writeSession(const nlohmann::json& manifest);
