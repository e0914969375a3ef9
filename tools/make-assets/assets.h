// Generates one consistent asset folder: per client version a dat and an spr file, and the manifest.
#pragma once

#include <cstdint>
#include <filesystem>

struct AssetOptions
{
    std::filesystem::path out;
    uint32_t seed = 1;
    uint32_t itemTypes = 300;
    uint32_t sprites = 600;
    // Plain items of the plain/ catalog (benchmarks); 0 writes no such folder.
    uint32_t plainAppearances = 0;
    // The dat and spr sets show the sample's art instead of the sprite rule.
    bool art = false;
    // Where the sounds catalog's tones go, one folder per version; empty: <out>/sounds.
    std::filesystem::path tones;
};

// Throws std::runtime_error on a file that cannot be written.
void generateAssets(const AssetOptions& options);
