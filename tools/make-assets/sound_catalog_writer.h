// Writes the sounds catalog of an asset folder: the JSON index "catalog-sound.json", a sounds protobuf file
// encoded by hand from the schema's field numbers, and the tones it names, one folder per client version
// (the client plays catalog sounds from "/sounds/<protocol version>/", so a work directory's tones go to its
// sounds/ folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

// Writes the catalog into <out>/sounds/ and the tones into <tones>/<version>/; returns the manifest entry (ids,
// files, effects and streams). The last stream counts every item type from 104 below 100 + itemTypes.
nlohmann::ordered_json writeSoundCatalog(const std::filesystem::path& out, const std::filesystem::path& tones,
                                         const std::vector<uint16_t>& versions, uint32_t itemTypes);
