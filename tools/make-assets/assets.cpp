/*
 * For each version profile, generateDatSet builds a catalog from its own seeded generator,
 * optionally applies the art plan, and writes that version's things.dat and things.spr. It returns
 * the set's manifest entry with the types a reader should decode. generateAssets then writes the
 * cwm file, the sprite sheets, the appearance set, the optional plain folder and the sound
 * catalog, collecting each one's manifest part. It writes the manifest last, after every other
 * file.
 */
#include "assets.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "appearance_writer.h"
#include "art_plan.h"
#include "cwm_writer.h"
#include "dat_writer.h"
#include "manifest.h"
#include "sheet_writer.h"
#include "sound_catalog_writer.h"
#include "sprite_rule.h"
#include "spr_writer.h"
#include "type_catalog.h"

namespace {

// Categories longer than this list a sample of their types in the manifest.
constexpr uint32_t FullListLimit = 1000;
constexpr uint32_t SampleFirst = 64;
constexpr uint32_t SampleEvery = 97;
// Sprites of the cwm file (64 x 64 pixels each).
constexpr uint32_t CwmSprites = 120;

// Items are numbered from 100, other categories from 1, and the category's count is its last id. A
// category of 5000 creatures lists ids 1 to 64, every multiple of 97 and 5000 itself; a category
// of 1000 or fewer types lists all of them.
bool isListed(const TypeSpec& type, const Catalog& catalog)
{
    const uint32_t first = type.category == 0 ? 100 : 1;
    const uint32_t last = catalog.counts[static_cast<size_t>(type.category)];
    if (last + 1 - first <= FullListLimit)
        return true;
    return type.id < first + SampleFirst || type.id % SampleEvery == 0 || type.id == last;
}

nlohmann::ordered_json generateDatSet(const VersionProfile& profile, const AssetOptions& options)
{
    // Each set has its own sequence, so one set does not change when another does.
    std::mt19937 rng(options.seed * 100003u + profile.version);
    // applyArt draws nothing from the generator, so turning art on or off leaves the catalog's
    // random choices unchanged.
    Catalog catalog = makeCatalog(profile, {options.itemTypes, options.sprites}, rng);
    std::optional<ArtPlan> art;
    if (options.art)
        art = applyArt(catalog, profile);
    const std::string folder = std::to_string(profile.version);
    writeFile(options.out / folder / "things.dat", writeDat(profile, catalog));

    // Drawn after makeCatalog, so the spr signature depends on how many numbers the catalog used.
    const auto sprSignature = static_cast<uint32_t>(rng());
    // With art, the spr holds exactly the plan's entries, empty ones included, and options.sprites
    // is ignored.
    const uint32_t regularSprites = art ? static_cast<uint32_t>(art->sprites.size()) : options.sprites;
    const SprFile spr = art ? writeSpr(profile, sprSignature, regularSprites,
                                       [&](uint32_t id) {
                                           // Spr ids are 1-based; an empty plan entry yields no
                                           // pixels.
                                           const std::optional<ArtSprite>& sprite = art->sprites[id - 1];
                                           return sprite ? drawArtSprite(*sprite) : std::vector<Rgba>();
                                       })
                            : writeSpr(profile, sprSignature, regularSprites);
    writeFile(options.out / folder / "things.spr", spr.bytes);

    nlohmann::ordered_json types = nlohmann::ordered_json::array();
    for (const TypeSpec& type : catalog.types) {
        if (!isListed(type, catalog))
            continue;
        // expectedType describes what a reader should decode for the type, after any art rewrite
        // of its sprites and attributes.
        types.push_back(expectedType(profile, type));
        // at() always finds the key, since applyArt recorded a kind for every catalog type.
        if (art)
            types.back()["art"] = artKindName(art->kinds.at({type.category, type.id}));
    }
    return {
        {"name", folder},
        {"version", profile.version},
        {"features", profile.features},
        {"spriteSize", SprSpriteSize},
        {"dat", folder + "/things.dat"},
        {"spr", folder + "/things.spr"},
        {"signature", catalog.signature},
        {"revision", catalog.signature & 0xFFFF},
        {"counts",
         {{"items", catalog.counts[0]},
          {"creatures", catalog.counts[1]},
          {"effects", catalog.counts[2]},
          {"missiles", catalog.counts[3]}}},
        {"sprites",
         {{"signature", sprSignature},
          {"count", spr.spritesCount},
          {"regular", regularSprites},
          {"alphaPixels", profile.has(FeatureAlphaPixels)},
          {"emptyEvery", EmptySpriteEvery},
          {"special", spr.special}}},
        {"types", types},
    };
}

} // namespace

void generateAssets(const AssetOptions& options)
{
    nlohmann::ordered_json sets = nlohmann::ordered_json::array();
    for (const VersionProfile& profile : versionProfiles())
        sets.push_back(generateDatSet(profile, options));

    // The cwm file takes no seed, so it is the same for every run.
    const CwmFile cwm = writeCwm(CwmSprites);
    writeFile(options.out / "cwm" / "things.cwm", cwm.bytes);

    nlohmann::ordered_json sheets = nlohmann::ordered_json::array();
    for (const SheetSpec& sheet : sheetSpecs()) {
        writeFile(options.out / sheet.file, writeSheet(sheet));
        const auto [width, height] = sheetCellSize(sheet.layout);
        sheets.push_back({{"file", sheet.file},
                          {"firstId", sheet.firstId},
                          {"lastId", sheet.lastId},
                          {"layout", sheet.layout},
                          {"cellWidth", width},
                          {"cellHeight", height},
                          {"endMarker", sheet.endMarker}});
    }

    const nlohmann::ordered_json appearances = writeAppearanceSet(options.out, sheetSpecs(), options.seed);
    if (options.plainAppearances > 0) {
        // The plain folder gets its own copy of the first sheet, so its catalog's sprite entry
        // resolves within that folder.
        const SheetSpec first = sheetSpecs().front();
        writeFile(options.out / "plain" / first.file, writeSheet(first));
        writeFile(options.out / "plain" / "appearances.dat", writePlainAppearances(options.plainAppearances));
        const nlohmann::ordered_json catalog = nlohmann::ordered_json::array(
            {{{"type", "sprite"}, {"file", first.file}, {"spritetype", first.layout}, {"firstspriteid", first.firstId},
              {"lastspriteid", first.lastId}},
             {{"type", "appearances"}, {"file", "appearances.dat"}}});
        writeFile(options.out / "plain" / "catalog-content.json", catalog.dump(2) + "\n");
    }

    std::vector<uint16_t> versions;
    for (const VersionProfile& profile : versionProfiles())
        versions.push_back(profile.version);
    const std::filesystem::path tones = options.tones.empty() ? options.out / "sounds" : options.tones;
    const nlohmann::ordered_json sounds = writeSoundCatalog(options.out, tones, versions, options.itemTypes);

    // Written last, so if any write above throws, no new manifest is written.
    writeManifest(options.out, {
                                   {"seed", options.seed},
                                   {"itemTypes", options.itemTypes},
                                   {"sets", sets},
                                   {"cwm", cwm.manifest},
                                   {"sheets", sheets},
                                   {"appearanceSet", appearances},
                                   {"sounds", sounds},
                               });
}
