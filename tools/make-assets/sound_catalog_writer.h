// Writes the sounds catalog of an asset folder: the JSON index "catalog-sound.json", a sounds protobuf file
// encoded by hand from the schema's field numbers, and the tones it names, one folder per client version
// (the client plays catalog sounds from "/sounds/<protocol version>/").
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

// Writes <out>/sounds/ and returns its manifest entry (ids, files, effects and streams).
nlohmann::ordered_json writeSoundCatalog(const std::filesystem::path& out, const std::vector<uint16_t>& versions);
