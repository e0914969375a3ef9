// The manifest of a generated asset folder, written twice: "manifest.json" for programs and
// "manifest.lua" (a chunk returning the same data as a table) for scripts; and "sets.lua", the sets
// without their thing types, for scripts that only choose a set.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

// The value as a Lua expression: objects become tables with named fields (null members are left out),
// arrays become sequences.
std::string toLua(const nlohmann::ordered_json& value, int depth = 0);

// Throws std::runtime_error when a file cannot be written.
void writeManifest(const std::filesystem::path& folder, const nlohmann::ordered_json& manifest);
void writeFile(const std::filesystem::path& file, const std::string& bytes);
