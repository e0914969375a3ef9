// Writes the newer asset set next to the sprite sheets: the asset catalog ("catalog-content.json") with its
// odd cases, "assets.json.sha256", the protobuf appearances and static data (bytes written from the field
// numbers, not from any schema code), a proficiencies file and a corrupt sheet; returns what readers must
// make of them (manifest form).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "sheet_writer.h"

nlohmann::ordered_json writeAppearanceSet(const std::filesystem::path& out, const std::vector<SheetSpec>& sheets,
                                          uint32_t seed);

// Only the appearances file: `count` plain one-sprite items over the first sheet, ids from 100 (benchmarks).
std::string writePlainAppearances(uint32_t count);
