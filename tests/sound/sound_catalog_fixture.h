// The sound manager with a sounds catalog written by the test and a small game world of its own: a local
// player position, items on tiles and how far tiles reach. Catalog sounds play the tones of the tone
// library (protocol version 0: the catalog names the tones' own paths).
#pragma once

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/world/game.h"
#include "sound/sound_test_fixture.h"
#include "sound/fake_sound_world.h"
#include "sounds.pb.h"

namespace soundproto = vantor::protobuf::sounds;

// Builders of catalog records.
inline void addSound(soundproto::Sounds& sounds, uint32_t id, const std::string& file)
{
    auto* sound = sounds.add_sound();
    sound->set_id(id);
    sound->set_filename(file);
}

inline void addSimpleEffect(soundproto::Sounds& sounds, uint32_t id, uint32_t type, uint32_t soundId)
{
    auto* effect = sounds.add_numeric_sound_effect();
    effect->set_id(id);
    effect->set_numeric_sound_type(static_cast<soundproto::ENumericSoundType>(type));
    effect->mutable_simple_sound_effect()->set_sound_id(soundId);
}

inline void addRandomEffect(soundproto::Sounds& sounds, uint32_t id, uint32_t type, const std::vector<uint32_t>& ids)
{
    auto* effect = sounds.add_numeric_sound_effect();
    effect->set_id(id);
    effect->set_numeric_sound_type(static_cast<soundproto::ENumericSoundType>(type));
    for (const uint32_t soundId : ids)
        effect->mutable_random_sound_effect()->add_random_sound_id(soundId);
}

inline void addStream(soundproto::Sounds& sounds, uint32_t id, const std::vector<uint32_t>& appearances,
                      const std::vector<std::pair<uint32_t, uint32_t>>& countSounds, uint32_t maxDistance)
{
    auto* stream = sounds.add_ambience_object_stream();
    stream->set_id(id);
    for (const uint32_t appearance : appearances)
        stream->add_counted_appearance_types(appearance);
    for (const auto& [count, soundId] : countSounds) {
        auto* pair = stream->add_sound_effects();
        pair->set_count(count);
        pair->set_looping_sound_id(soundId);
    }
    stream->set_max_sound_distance(maxDistance);
}

class SoundCatalogTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        world = std::make_shared<FakeSoundWorld>();
        g_sounds.setWorld(world);
        g_game.setProtocolVersion(0);
    }

    void TearDown() override
    {
        g_sounds.clearAmbience();
        g_sounds.setWorld(nullptr);
        SoundTest::TearDown();
    }

    // Writes a file of the work directory.
    void writeFile(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream out(dir / name, std::ios::binary);
        out << bytes;
    }

    // "/<folder>/catalog-sound.json" naming one sounds file, and that file; then loads the folder.
    bool loadCatalog(const soundproto::Sounds& sounds, const std::string& folder = "assets")
    {
        writeFile(folder + "/sounds.dat", sounds.SerializeAsString());
        writeFile(folder + "/catalog-sound.json", R"([{"type": "sounds", "file": "sounds.dat"}])");
        return g_sounds.loadClientFiles("/" + folder + "/");
    }

    std::shared_ptr<FakeSoundWorld> world;
};
