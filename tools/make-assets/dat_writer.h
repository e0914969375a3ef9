// Writes a catalog as a dat file in its version's layout, and states what a reader must make of each type.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "type_catalog.h"

// The byte that a dat of the version holds for an attribute number (after remapping); -1 when no byte of
// that version reads as it.
int fileByteOf(int attr, uint16_t version);

std::string writeDat(const VersionProfile& profile, const Catalog& catalog);

// The type as a reader sees it: flags, payloads, geometry, sprite ids after frame-group normalisation and
// animators (manifest form).
nlohmann::ordered_json expectedType(const VersionProfile& profile, const TypeSpec& type);
