#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "sound/pattern_sound_file.h"
#include "sound/sound_test_fixture.h"

using testing::Contains;
using testing::Each;
using testing::IsEmpty;
using testing::Not;

namespace {

ALint sourceValue(const SoundSourcePtr& source, ALenum what)
{
    ALint value = -1;
    alGetSourcei(source->getSourceId(), what, &value);
    return value;
}

float sourceGain(const SoundSourcePtr& source)
{
    ALfloat gain = -1;
    alGetSourcef(source->getSourceId(), AL_GAIN, &gain);
    return gain;
}

// The sizes of the buffers queued on a stream's source, read by unqueueing the processed ones is not
// possible while playing: a fresh stream that has not been mixed yet has all four pending.
std::vector<ALint> queuedBufferSizes(const std::shared_ptr<StreamSoundSource>& stream)
{
    std::vector<ALint> sizes;
    const ALint queued = sourceValue(stream, AL_BUFFERS_QUEUED);
    alSourceStop(stream->getSourceId());
    for (ALint i = 0; i < queued; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(stream->getSourceId(), 1, &buffer);
        ALint size = 0;
        alGetBufferi(buffer, AL_SIZE, &size);
        sizes.push_back(size);
    }
    return sizes;
}

} // namespace

class SoundSourceTest : public LoopbackSoundTest
{
protected:
    // A stream of the file whose load has completed.
    std::shared_ptr<StreamSoundSource> loadedStream(const std::string& file, bool looping)
    {
        auto stream = std::dynamic_pointer_cast<StreamSoundSource>(g_sounds.createSoundSource(file));
        EXPECT_NE(stream, nullptr);
        if (!stream)
            return nullptr;
        stream->setLooping(looping);
        EXPECT_TRUE(pollUntil([] { return g_sounds.getPendingStreamCount() == 0; }));
        return stream;
    }

    // The decoding thread hands its first pieces over at the updates after a play: polls and updates (a
    // stream made without play() is not the poll's) until the source plays with this many buffers queued.
    static bool pollUntilStreaming(const SoundSourcePtr& stream, ALint buffers = 1)
    {
        return pollUntil([&] {
            stream->update();
            return sourceValue(stream, AL_SOURCE_STATE) == AL_PLAYING && sourceValue(stream, AL_BUFFERS_QUEUED) >= buffers;
        });
    }
};

TEST_F(SoundSourceTest, AStreamPlayedBeforeItsFileLoadsStartsWhenTheFileArrives)
{
    const auto stream = std::dynamic_pointer_cast<StreamSoundSource>(g_sounds.play(tone({.frames = 60000}), 0, 1, 1));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->isPlaying());
    EXPECT_EQ(stream->getSoundFile(), nullptr);
    ASSERT_TRUE(pollUntilStreaming(stream));
    EXPECT_TRUE(stream->isPlaying());
}

TEST_F(SoundSourceTest, AStreamStoppedWhileItsFileLoadsStaysSilent)
{
    const SoundSourcePtr stream = g_sounds.play(tone({.frames = 60000}), 0, 1, 1);
    stream->stop();
    EXPECT_FALSE(stream->isPlaying());
    ASSERT_TRUE(pollUntil([] { return g_sounds.getPendingStreamCount() == 0; }));
    EXPECT_NE(sourceValue(stream, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(sourceValue(stream, AL_BUFFERS_QUEUED), 0);
    EXPECT_THAT(g_sounds.getSources(), IsEmpty());
}

TEST_F(SoundSourceTest, ALoopingStreamOfAShortFileFillsEveryBufferByRewinding)
{
    // 1,000 mono frames are 2,000 bytes, far less than one buffer fill.
    const auto looping = loadedStream(tone({.frames = 1000}), true);
    looping->play();
    ASSERT_TRUE(pollUntilStreaming(looping, StreamSoundSource::StreamBuffers));
    EXPECT_EQ(sourceValue(looping, AL_LOOPING), AL_FALSE);
    EXPECT_THAT(queuedBufferSizes(looping),
                testing::ElementsAre(StreamSoundSource::StreamFragmentSize, StreamSoundSource::StreamFragmentSize,
                                     StreamSoundSource::StreamFragmentSize, StreamSoundSource::StreamFragmentSize));

    const auto once = loadedStream(tone({.frames = 1000}), false);
    once->play();
    ASSERT_TRUE(pollUntilStreaming(once));
    EXPECT_THAT(queuedBufferSizes(once), testing::ElementsAre(2000));
}

TEST_F(SoundSourceTest, AShortStreamEndsAfterItsLastBuffer)
{
    const auto stream = loadedStream(tone({.frames = 1000}), false);
    stream->play();
    ASSERT_TRUE(pollUntilStreaming(stream));
    playFor(200);
    stream->update();
    EXPECT_FALSE(stream->isPlaying());
    // A later play rewinds and starts over.
    stream->play();
    EXPECT_TRUE(stream->isPlaying());
    EXPECT_TRUE(pollUntilStreaming(stream));
}

TEST_F(SoundSourceTest, ALoopingStreamWhoseFileGivesNothingAfterARewindEnds)
{
    auto stream = std::make_shared<StreamSoundSource>();
    auto file = std::make_shared<PatternSoundFile>(1000, PatternSoundFile::Rewind::GivesNothing);
    stream->setSoundFile(file);
    stream->setLooping(true);
    stream->play();
    // The first fill rewinds once, finds nothing and queues what it had.
    EXPECT_EQ(file->rewinds(), 1);
    EXPECT_EQ(sourceValue(stream, AL_BUFFERS_QUEUED), 1);
    render(4800);
    stream->update();
    EXPECT_FALSE(stream->isPlaying());
    EXPECT_LE(file->rewinds(), 2);
}

TEST_F(SoundSourceTest, ALongStereoStreamPlaysToItsEndWithoutAGap)
{
    // 2.5 s of 48 kHz stereo need more than the four buffers' 2.13 s: the polls must refill in time. A file
    // of 6.25 s is too long to be decoded whole: the decoding thread decodes it piece by piece.
    for (const int millis : {2500, 6250}) {
        SCOPED_TRACE(millis);
        const int from = mixedMillis();
        const SoundSourcePtr stream =
            g_sounds.play(tone({.frames = static_cast<uint32_t>(48 * millis), .rate = 48000, .channels = 2}), 0, 1, 1);
        ASSERT_TRUE(pollUntilStreaming(stream, StreamSoundSource::StreamBuffers));
        playFor(millis + 500);
        EXPECT_THAT(logged(Fw::LogError), Not(Contains(testing::HasSubstr("audio buffer underrun"))));
        EXPECT_FALSE(stream->isPlaying());
        EXPECT_THAT(g_sounds.getSources(), IsEmpty());
        // Every 20 ms window of the tone carries it; the windows after its end are silent.
        for (int start = 0; start < millis - 20; start += 20)
            ASSERT_GT(rms(from + start, from + start + 20), 0.2) << "window at " << start << " ms";
        EXPECT_LT(rms(from + millis + 20, from + millis + 500), 0.001);
    }
}

TEST_F(SoundSourceTest, AStarvedStreamReportsTheUnderrunAndRestarts)
{
    const auto stream = loadedStream(tone({.frames = 480000, .rate = 48000, .channels = 2}), false);
    stream->play();
    ASSERT_TRUE(pollUntilStreaming(stream, StreamSoundSource::StreamBuffers));
    // Nothing refills for longer than the four buffers last.
    render(48000 * 3);
    g_sounds.waitForStreamDecoding();
    stream->update();
    EXPECT_THAT(logged(Fw::LogError), Contains(testing::HasSubstr("audio buffer underrun")));
    EXPECT_TRUE(stream->isPlaying());
    EXPECT_EQ(sourceValue(stream, AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(SoundSourceTest, FadesOfNoLengthCompleteAtTheNextUpdate)
{
    g_sounds.preload(tone());
    const SoundSourcePtr in = g_sounds.play(tone(), 0, 0.8f, 1);
    in->setFading(SoundSource::FadingOn, 0);
    EXPECT_EQ(in->getGain(), 0.0f);
    in->update();
    EXPECT_EQ(in->getGain(), 0.8f);
    EXPECT_EQ(sourceGain(in), 0.8f);
    EXPECT_EQ(in->getFadeState(), SoundSource::NoFading);

    const SoundSourcePtr out = g_sounds.play(tone(), 0, 0.6f, 1);
    out->setFading(SoundSource::FadingOff, 0);
    out->update();
    EXPECT_FALSE(out->isPlaying());
    EXPECT_EQ(out->getGain(), 0.6f);
}

TEST_F(SoundSourceTest, ALongFadeInStartsFromSilenceAndAFadeOutTurnsIt)
{
    g_sounds.preload(tone());
    const SoundSourcePtr source = g_sounds.play(tone(), 1000, 0.5f, 1);
    source->update();
    EXPECT_LT(source->getGain(), 0.01f);
    EXPECT_EQ(source->getFadeState(), SoundSource::FadingOn);
    // Almost nothing of the fade in is done, so almost all of the fade out is: it ends within a moment.
    source->setFading(SoundSource::FadingOff, 1000);
    source->update();
    EXPECT_LT(source->getGain(), 0.01f);
}

TEST_F(SoundSourceTest, AFadeTurnedHalfWayContinuesFromWhereTheRunningFadeWas)
{
    g_sounds.preload(tone());
    // Fades run on the real clock: let a quarter of a 0.4 s fade pass.
    const auto quarterOfAFade = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };

    // A fade out set while a fade in is a quarter done starts three quarters done.
    const SoundSourcePtr rising = g_sounds.play(tone(), 0.4f, 1, 1);
    quarterOfAFade();
    rising->update();
    // From gain 1 the gain reached is the share done (a quarter or a little more on a busy machine).
    const float reached = rising->getGain();
    ASSERT_GT(reached, 0.2f);
    ASSERT_LT(reached, 0.6f);
    rising->setFading(SoundSource::FadingOff, 0.4f);
    rising->update();
    // Three quarters of the fade out are behind it: what is left of the reached gain is the share done.
    EXPECT_NEAR(rising->getGain(), reached * reached, 0.02f);

    // A fade in set while a fade out is a quarter done starts a quarter done, from silence.
    const SoundSourcePtr falling = g_sounds.play(tone(), 0, 1, 1);
    falling->setFading(SoundSource::FadingOff, 0.4f);
    quarterOfAFade();
    falling->update();
    const float left = falling->getGain();
    ASSERT_GT(left, 0.4f);
    ASSERT_LT(left, 0.8f);
    falling->setFading(SoundSource::FadingOn, 0.4f);
    EXPECT_EQ(falling->getGain(), 0.0f);
    falling->update();
    EXPECT_NEAR(falling->getGain(), (1.0f - left) * left, 0.02f);
}

TEST_F(SoundSourceTest, AStreamsFadeInRisesWithItsSamplesHoweverLateThePollsCome)
{
    const SoundSourcePtr stream = g_sounds.play(tone({.frames = 48000 * 3, .rate = 48000, .channels = 2}), 1.0f, 1, 1);
    ASSERT_TRUE(pollUntilStreaming(stream, StreamSoundSource::StreamBuffers));
    EXPECT_EQ(stream->getFadeState(), SoundSource::FadingOn);
    // No poll while the whole fade is mixed.
    render(LoopbackRate * 6 / 5);
    const double full = rms(1050, 1200);
    EXPECT_NEAR(full, 0.5 / std::sqrt(2.0), 0.05);
    for (int start = 0; start < 1000; start += 100)
        EXPECT_NEAR(rms(start, start + 100) / full, (start + 50) / 1000.0, 0.03) << "window at " << start << " ms";

    // The poll that finds the fade done leaves the level as it is.
    ASSERT_TRUE(pollUntil([&] { return stream->getFadeState() == SoundSource::NoFading; }));
    EXPECT_EQ(stream->getGain(), 1.0f);
    render(LoopbackRate / 5);
    EXPECT_NEAR(rms(1200, 1400), full, 0.01);
}

TEST_F(SoundSourceTest, PlainSourcesKeepTheirSettings)
{
    const auto source = std::make_shared<SoundSource>();
    // Never played: its OpenAL state is initial, which counts as active.
    EXPECT_TRUE(source->isSourceActive());
    EXPECT_TRUE(source->isPlaying());
    source->setLooping(true);
    source->setRelative(true);
    source->setPosition(Point(5, 7));
    source->setVelocity(Point(-1, 2));
    source->setPitch(1.5f);
    source->setReferenceDistance(64);
    EXPECT_EQ(sourceValue(source, AL_LOOPING), AL_TRUE);
    EXPECT_EQ(sourceValue(source, AL_SOURCE_RELATIVE), AL_TRUE);
    EXPECT_TRUE(source->isLooping());
    EXPECT_EQ(source->getPosition(), Point(5, 7));
    ALfloat x = 0, y = 0, z = 1;
    alGetSource3f(source->getSourceId(), AL_POSITION, &x, &y, &z);
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(y, 7.0f);
    EXPECT_EQ(z, 0.0f);
}

TEST_F(SoundSourceTest, SourcesOfAnEndedContextMakeNoCalls)
{
    g_sounds.preload(tone());
    const SoundSourcePtr source = g_sounds.play(tone(), 0, 1, 1);
    g_sounds.terminate();
    EXPECT_FALSE(source->hasSource());
    EXPECT_FALSE(source->isPlaying());
    source->setGain(0.25f);
    source->play();
    EXPECT_EQ(source->getGain(), 0.25f);
}

TEST_F(SoundSourceTest, AStreamThatStopsLoopingEndsWithItsFileThoughPiecesWereDecodedAhead)
{
    // Declared first: the decoder outlives the stream.
    StreamDecoder decoder;
    auto stream = std::make_shared<StreamSoundSource>();
    stream->setDecoder(&decoder);
    stream->setLooping(true);
    stream->setSoundFile(std::make_shared<PatternSoundFile>(3000));
    // Decoded while looping: the pieces run on into the file's next pass.
    decoder.waitForIdle();
    stream->setLooping(false);
    stream->play();
    EXPECT_THAT(queuedBufferSizes(stream), testing::ElementsAre(3000));
}
