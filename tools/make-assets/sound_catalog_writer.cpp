/*
 * Writes a fixed sound catalog: a hand-encoded protobuf sounds.dat, a JSON index naming it, one
 * tone file per sound for each client version, and a manifest entry. The tone, effect and stream
 * tables feed both soundsFile, which encodes them by field number, and writeSoundCatalog, which
 * repeats them as JSON. catalogStreams builds the streams once from the item type count and passes
 * them to both, so the two outputs agree.
 */
#include "sound_catalog_writer.h"

#include <string>

#include "manifest.h"
#include "proto_writer.h"
#include "tone_writer.h"

namespace {

// One sound file: its catalog id, file name, pitch in hertz and length in frames. 6615 frames at
// 22,050 Hz are 0.3 seconds.
struct CatalogTone
{
    uint32_t id;
    const char* file;
    double hz;
    uint32_t frames;
};

// Short one-shot sounds and one-second loops, mono at 22,050 Hz.
const CatalogTone Tones[] = {
    {101, "shot-440.ogg", 440.0, 6615},  {102, "shot-550.ogg", 550.0, 6615},  {103, "shot-660.ogg", 660.0, 6615},
    {201, "loop-220.ogg", 220.0, 22050}, {202, "loop-330.ogg", 330.0, 22050}, {203, "loop-495.ogg", 495.0, 22050},
};

// An effect with simpleSoundId 0 leaves out protobuf field 5, and an empty random list leaves out
// field 6.
struct CatalogEffect
{
    uint32_t id;
    uint32_t type; // numeric sound type
    uint32_t simpleSoundId;
    std::vector<uint32_t> randomSoundIds;
};

const CatalogEffect Effects[] = {
    {1, 1, 101, {}},             // spell attack, one sound
    {2, 5, 0, {101, 102, 103}},  // creature noise, one of three
    {3, 12, 103, {}},            // interface
    {4, 9, 0, {102}},            // food, a random list of one
};

// The item ids the stream counts, count thresholds paired with looping sound ids, and a distance
// that is left out of the protobuf when it is 0.
struct CatalogStream
{
    uint32_t id;
    std::vector<uint32_t> countedAppearances;
    std::vector<std::pair<uint32_t, uint32_t>> countSounds; // (count, looping sound id)
    uint32_t maxSoundDistance;  // 0: the client's default
};

// The first item type; the sets' item ids run on from it.
constexpr uint32_t FirstItemId = 100;

// Three streams of their own items, and one that every other item type counts for: the scenery of any
// scene built from the sets hums.
std::vector<CatalogStream> catalogStreams(uint32_t itemTypes)
{
    std::vector<CatalogStream> streams = {
        {1, {100, 101}, {{1, 201}, {3, 202}}, 6},
        {2, {102}, {{1, 203}}, 12},
        {3, {103}, {{0, 201}}, 0},
        {4, {}, {{1, 202}}, 0},
    };
    // Stream 4 counts ids 104 to 99 + itemTypes. With 10 item types that is 104 to 109; with 4 or
    // fewer it counts none, since ids 100 to 103 belong to streams 1 to 3.
    for (uint32_t id = 104; id < FirstItemId + itemTypes; ++id)
        streams.back().countedAppearances.push_back(id);
    return streams;
}

// Field 1 holds each tone (id, file), field 2 each effect and field 4 each stream. Repeated ids
// are written as one field each, not packed.
std::string soundsFile(const std::vector<CatalogStream>& streams)
{
    ProtoWriter sounds;
    for (const CatalogTone& tone : Tones)
        sounds.message(1, ProtoWriter().varint(1, tone.id).bytes(2, tone.file));
    for (const CatalogEffect& effect : Effects) {
        ProtoWriter record;
        record.varint(1, effect.id).varint(2, effect.type);
        if (effect.simpleSoundId != 0)
            record.message(5, ProtoWriter().varint(1, effect.simpleSoundId));
        if (!effect.randomSoundIds.empty()) {
            ProtoWriter random;
            for (const uint32_t id : effect.randomSoundIds)
                random.varint(1, id);
            record.message(6, random);
        }
        sounds.message(2, record);
    }
    // An ambience stream and a music template: read with the message, used by nobody.
    sounds.message(3, ProtoWriter().varint(1, 9).varint(2, 201));
    for (const CatalogStream& stream : streams) {
        ProtoWriter record;
        record.varint(1, stream.id);
        for (const uint32_t appearance : stream.countedAppearances)
            record.varint(2, appearance);
        for (const auto& [count, soundId] : stream.countSounds)
            record.message(3, ProtoWriter().varint(1, count).varint(2, soundId));
        if (stream.maxSoundDistance != 0)
            record.varint(4, stream.maxSoundDistance);
        sounds.message(4, record);
    }
    sounds.message(5, ProtoWriter().varint(1, 1).varint(2, 202).varint(3, 1));
    return sounds.data();
}

} // namespace

// Writes sounds.dat and catalog-sound.json into out/sounds, writes the tones for every version,
// and returns the manifest entry. The index also names appearances.dat, which this function does
// not write.
nlohmann::ordered_json writeSoundCatalog(const std::filesystem::path& out, const std::filesystem::path& tones,
                                         const std::vector<uint16_t>& versions, uint32_t itemTypes)
{
    const std::vector<CatalogStream> streams = catalogStreams(itemTypes);
    const std::filesystem::path folder = out / "sounds";
    writeFile(folder / "sounds.dat", soundsFile(streams));
    const nlohmann::ordered_json index = nlohmann::ordered_json::array(
        {{{"type", "appearances"}, {"file", "appearances.dat"}}, {{"type", "sounds"}, {"file", "sounds.dat"}}});
    writeFile(folder / "catalog-sound.json", index.dump(2) + "\n");

    nlohmann::ordered_json files = nlohmann::ordered_json::object();
    // Every version gets the same six tones, each written after its folder is created.
    for (const uint16_t version : versions) {
        for (const CatalogTone& tone : Tones) {
            ToneOptions options;
            options.out = tones / std::to_string(version) / tone.file;
            options.hz = tone.hz;
            options.frames = tone.frames;
            std::filesystem::create_directories(options.out.parent_path());
            writeTone(options);
        }
    }
    // The manifest maps each sound id, as a string key, to its file name.
    for (const CatalogTone& tone : Tones)
        files[std::to_string(tone.id)] = tone.file;
    nlohmann::ordered_json effects = nlohmann::ordered_json::array();
    for (const CatalogEffect& effect : Effects)
        effects.push_back({{"id", effect.id},
                           {"type", effect.type},
                           {"simpleSoundId", effect.simpleSoundId},
                           {"randomSoundIds", effect.randomSoundIds}});
    nlohmann::ordered_json streamList = nlohmann::ordered_json::array();
    // A stored distance of 0 is reported as 8 in the manifest.
    for (const CatalogStream& stream : streams)
        streamList.push_back({{"id", stream.id},
                           {"countedAppearances", stream.countedAppearances},
                           {"countSounds", stream.countSounds},
                           {"maxSoundDistance", stream.maxSoundDistance == 0 ? 8 : stream.maxSoundDistance}});
    return {{"dir", "sounds/"}, {"files", files}, {"effects", effects}, {"ambienceStreams", streamList}};
}
