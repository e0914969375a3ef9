#include <AL/al.h>

#include <filesystem>
#include <fstream>

#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/exception.h"
#include "sound/sound_test_fixture.h"
#include "sound/damaged_ogg.h"

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class SoundFileTest : public SoundTest
{
protected:
    // A copy of a tone in the test's own work directory, which the test may change or delete.
    std::string ownCopy(const ToneSpec& spec, const std::string& name)
    {
        tone(spec);
        std::filesystem::copy_file(ToneLibrary::instance().folder() / spec.fileName(), dir.path() / name);
        return "/" + name;
    }

    void writeFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    }
};

TEST_F(SoundFileTest, OnlyDecodedSizesUpToTheLimitAreCached)
{
    // Mono 16-bit: 50,000 frames are 100,000 bytes.
    const std::string atLimit = tone({.frames = 50000});
    const std::string aboveLimit = tone({.frames = 50001});
    g_sounds.preload(atLimit);
    g_sounds.preload(aboveLimit);
    EXPECT_TRUE(g_sounds.isCached(atLimit));
    EXPECT_FALSE(g_sounds.isCached(aboveLimit));

    const SoundSourcePtr cached = g_sounds.play(atLimit, 0, 1, 1);
    const SoundSourcePtr streamed = g_sounds.play(aboveLimit, 0, 1, 1);
    EXPECT_EQ(cached->getKind(), SoundSource::Plain);
    EXPECT_EQ(streamed->getKind(), SoundSource::Streaming);
    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    ASSERT_EQ(snapshot.sources.size(), 2u);
    for (const SoundSourceDebug& source : snapshot.sources)
        EXPECT_EQ(source.streaming, source.name == aboveLimit) << source.name;
}

// A preloaded file holds what a stream of it plays, also when its last page declares fewer frames; one that
// decodes past the limit is left to streaming, which plays it whole.
TEST_F(SoundFileTest, PreloadDecodesPastAnUnderstatedLength)
{
    // Mono 16-bit: 40,000 frames are 80,000 bytes, 60,000 are 120,000; both last pages claim 1,000 frames.
    const std::string withinLimit = understatedTone(dir.path(), {.frames = 40000}, 1000);
    const std::string pastLimit = understatedTone(dir.path(), {.frames = 60000}, 1000);
    g_sounds.preload(withinLimit);
    g_sounds.preload(pastLimit);
    ASSERT_TRUE(g_sounds.isCached(withinLimit));
    EXPECT_FALSE(g_sounds.isCached(pastLimit));

    const SoundSourcePtr cached = g_sounds.play(withinLimit, 0, 1, 1);
    ASSERT_NE(cached, nullptr);
    ASSERT_EQ(cached->getKind(), SoundSource::Plain);
    ALint buffer = 0;
    alGetSourcei(cached->getSourceId(), AL_BUFFER, &buffer);
    ALint bytes = 0;
    alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &bytes);
    EXPECT_EQ(bytes, static_cast<ALint>(streamedSamples(openSoundFile(withinLimit)).size()));
    EXPECT_GT(bytes, 70000);
    const SoundSourcePtr streamed = g_sounds.play(pastLimit, 0, 1, 1);
    ASSERT_NE(streamed, nullptr);
    EXPECT_EQ(streamed->getKind(), SoundSource::Streaming);
}

TEST_F(SoundFileTest, PreloadAddsTheOggTypeAndLoadsAFileOnce)
{
    const std::string path = ownCopy({.frames = 1000}, "click.ogg");
    g_sounds.preload("/click");
    ASSERT_TRUE(g_sounds.isCached(path));
    // A second preload does not open the file again: it is gone now and nothing fails.
    std::filesystem::remove(dir.path() / "click.ogg");
    EXPECT_NO_THROW(g_sounds.preload("/click.ogg"));
    EXPECT_TRUE(g_sounds.isCached(path));
}

TEST_F(SoundFileTest, PreloadOfAMissingFileRaisesTheResourceError)
{
    try {
        g_sounds.preload("/missing");
        FAIL() << "no error";
    } catch (const stdext::exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("unable to open file '/missing.ogg': "));
    }
    EXPECT_FALSE(g_sounds.isCached("/missing.ogg"));
}

TEST_F(SoundFileTest, FilesThatAreNotOggVorbisAreRefused)
{
    writeFile("plain.ogg", "RIFF....WAVEfmt ");
    writeFile("empty.ogg", "");
    writeFile("broken.ogg", std::string("OggS") + std::string(200, '\x01'));
    EXPECT_THROW(openSoundFile("/plain.ogg"), stdext::exception);
    EXPECT_THROW(openSoundFile("/empty.ogg"), stdext::exception);
    EXPECT_EQ(openSoundFile("/broken.ogg"), nullptr);
    EXPECT_THAT(logged(Fw::LogError), Contains("Ogg file not supported: /broken.ogg"));
    // A valid Ogg Vorbis file without a single sample decodes to nothing worth a buffer or a stream.
    const std::string silent = tone({.frames = 0});
    EXPECT_EQ(openSoundFile(silent), nullptr);
    EXPECT_THAT(logged(Fw::LogError), Contains("Ogg file not supported: " + silent));

    // Played, the pool task logs the reason and the stream stops and goes at the next poll.
    const SoundSourcePtr source = g_sounds.play("/plain.ogg", 0, 1, 1);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->isPlaying());
    ASSERT_TRUE(pollUntil([] { return g_sounds.getPendingStreamCount() == 0; }));
    EXPECT_FALSE(source->isPlaying());
    EXPECT_THAT(g_sounds.getSources(), IsEmpty());
    EXPECT_THAT(logged(Fw::LogError), Contains("unknown sound file format /plain.ogg"));
}

TEST_F(SoundFileTest, ADecoderErrorEndsTheReadButTheBufferKeepsTheWholeSize)
{
    const std::string path = ownCopy({.frames = 200000}, "damaged.ogg");
    const auto file = dir.path() / "damaged.ogg";
    // Spoil bytes in a late audio page: its checksum fails and the decoder reports a hole there.
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = std::filesystem::file_size(file);
    bytes.seekp(static_cast<std::streamoff>(size * 3 / 4));
    bytes << std::string(64, '\x5a');
    bytes.close();

    const SoundFilePtr sound = openSoundFile(path);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getSize(), 400000);
    std::vector<char> samples(400000);
    const int decoded = sound->read(samples.data(), 400000);
    EXPECT_GT(decoded, 0);
    EXPECT_LT(decoded, 400000);

    sound->reset();
    SoundBuffer buffer;
    ASSERT_TRUE(buffer.fill(sound));
    ALint bufferSize = 0;
    alGetBufferi(buffer.getBufferId(), AL_SIZE, &bufferSize);
    EXPECT_EQ(bufferSize, 400000);
}

TEST_F(SoundFileTest, LayoutsOpenALCannotPlayAreNeitherCachedNorStreamed)
{
    const std::string surround = tone({.frames = 2000, .channels = 3});
    g_sounds.preload(surround);
    EXPECT_FALSE(g_sounds.isCached(surround));
    const SoundSourcePtr stream = g_sounds.play(surround, 0, 1, 1);
    ASSERT_TRUE(pollUntil([] { return g_sounds.getPendingStreamCount() == 0; }));
    EXPECT_FALSE(stream->isPlaying());
    workingPoll();
    EXPECT_THAT(g_sounds.getSources(), IsEmpty());
    // Once by the preload, once by the stream when its file arrives.
    const std::string refused = "Unable to determine sample format for '" + surround + "'";
    EXPECT_THAT(logged(Fw::LogError), ElementsAre(refused, refused));
}

TEST_F(SoundFileTest, CatalogSoundsLiveInTheProtocolVersionsFolder)
{
    g_gameConfig.setLastSupportedVersion(1340);
    g_game.setProtocolVersion(1340);
    EXPECT_EQ(g_sounds.withSoundsDir("a.ogg"), "/sounds/1340/a.ogg");
    g_game.setProtocolVersion(0);
    g_gameConfig.setLastSupportedVersion(740);
    EXPECT_EQ(g_sounds.withSoundsDir("a.ogg"), "a.ogg");
}

TEST_F(SoundFileTest, ReadsTheSampleLayoutOfTheFile)
{
    const SoundFilePtr stereo = openSoundFile(tone({.frames = 4800, .rate = 48000, .channels = 2}));
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(stereo->getChannels(), 2);
    EXPECT_EQ(stereo->getRate(), 48000);
    EXPECT_EQ(stereo->getBitsPerSample(), 16);
    EXPECT_EQ(stereo->getSize(), 4800 * 4);
    EXPECT_EQ(stereo->getSampleFormat(), AL_FORMAT_STEREO16);
    std::vector<char> samples(4800 * 4 + 10);
    EXPECT_EQ(stereo->read(samples.data(), static_cast<int>(samples.size())), 4800 * 4);
    EXPECT_EQ(stereo->reset(), 0);
    EXPECT_EQ(stereo->read(samples.data(), 100), 100);
}
