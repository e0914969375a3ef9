// The ambience: counted items around the local player make their streams play looping sounds on channel 2.
#include <random>

#include "sound/sound_catalog_fixture.h"

using testing::IsEmpty;
using testing::SizeIs;

namespace {

// Appearances counted by the test catalog's streams.
constexpr uint32_t Fountain = 500;
// Any other appearance, such as the 42 in the random test, is counted by no stream.
constexpr uint32_t Brazier = 600;
constexpr uint32_t Torch = 700;
constexpr uint32_t FountainStream = 1;
constexpr uint32_t BrazierStream = 2;
constexpr uint32_t TorchStream = 3;

// at() offsets from Centre on its floor, so every item built with it lies on the listener's floor.
const Position Centre(200, 200, 7);

Position at(int dx, int dy) { return Position(Centre.x + dx, Centre.y + dy, Centre.z); }

} // namespace

class AmbienceTest : public SoundCatalogTest
{
protected:
    void SetUp() override
    {
        SoundCatalogTest::SetUp();
        // Ids 1 to 3 get tones of different pitch, so each sound id names a file of its own.
        for (uint32_t id = 1; id <= 3; ++id) {
            files[id] = tone({.hz = 200.0 * id, .frames = 22050});
            g_sounds.preload(files[id]);
        }
        // reach bounds which tiles the ambience reads; StepsGiveTheSameStateAsARebuild shows steps
        // keeping to it too.
        world->listener = Centre;
        world->reach = 20;
    }

    // The catalog: fountains sound 1 from one item and 2 from three, within 8 tiles (the default); braziers
    // sound 3 within 4 tiles; torches sound 1 within `torchDistance`.
    void loadStreams(uint32_t torchDistance = 3)
    {
        soundproto::Sounds sounds;
        for (const auto& [id, file] : files)
            addSound(sounds, id, file);
        // The pairs map an item count to a sound id, and the last argument is the stream distance,
        // where 0 stands for the default.
        addStream(sounds, FountainStream, {Fountain}, {{1, 1}, {3, 2}}, 0);
        addStream(sounds, BrazierStream, {Brazier}, {{1, 3}}, 4);
        addStream(sounds, TorchStream, {Torch}, {{1, 1}}, torchDistance);
        ASSERT_TRUE(loadCatalog(sounds));
    }

    // The tile gets one more item; the map would tell the manager.
    void addItem(const Position& position, uint32_t id)
    {
        // Without markAmbienceDirty the manager would not see the new item until the next poll
        // rebuilds or a step reads the tile.
        world->tiles[position].push_back(id);
        g_sounds.markAmbienceDirty(position);
    }

    // The player moves; the creature would tell the manager.
    void moveTo(const Position& position)
    {
        // The old position goes with the new one, so the manager can tell a one-tile step from a
        // larger move.
        const Position old = *world->listener;
        world->listener = position;
        g_sounds.updateAmbience(position, old);
    }

    static uint32_t itemCount(uint32_t stream)
    {
        const auto& totals = g_sounds.getStreamTotals();
        const auto it = totals.find(stream);
        // A stream with no counted items has no totals entry, which reads as 0 here.
        return it == totals.end() ? 0 : it->second.itemCount;
    }

    std::map<uint32_t, std::string> files;
};

TEST_F(AmbienceTest, WithoutObjectStreamsNothingIsBuilt)
{
    soundproto::Sounds sounds;
    addSound(sounds, 1, files[1]);
    ASSERT_TRUE(loadCatalog(sounds));
    // The tile is set without marking it dirty; with no object streams there is nothing to build
    // anyway.
    world->tiles[at(1, 0)] = {Fountain};
    workingPoll();
    EXPECT_FALSE(g_sounds.isAmbienceActive());
    moveTo(at(5, 5));
    EXPECT_FALSE(g_sounds.isAmbienceRebuildPending());
    EXPECT_THAT(g_sounds.getStreamTotals(), IsEmpty());
}

TEST_F(AmbienceTest, TheCountOfItemsChoosesTheLoop)
{
    loadStreams();
    addItem(at(2, 0), Fountain);
    workingPoll();
    ASSERT_TRUE(g_sounds.isAmbienceActive());
    const SoundSourcePtr one = g_sounds.getAmbienceSource(FountainStream);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getName(), g_sounds.resolveSoundFile(files[1]));
    EXPECT_TRUE(one->isLooping());
    EXPECT_TRUE(one->isRelative());
    EXPECT_EQ(one->getChannelId(), SoundManager::AmbientChannel);
    // The ambience loop is the only source, so it is first in the snapshot.
    EXPECT_EQ(g_sounds.getDebugSnapshot().sources.at(0).kind, "item-ambient");

    // Two items still select sound 1, so the same source object is kept rather than recreated.
    addItem(at(-3, 1), Fountain);
    workingPoll();
    EXPECT_EQ(g_sounds.getAmbienceSource(FountainStream), one) << "two items keep the same loop";
    EXPECT_EQ(itemCount(FountainStream), 2u);

    // The third fountain makes the count 3, which selects sound 2: a new source replaces the old
    // one, and the old one stops.
    addItem(at(-3, 1), Fountain);
    workingPoll();
    const SoundSourcePtr three = g_sounds.getAmbienceSource(FountainStream);
    ASSERT_NE(three, nullptr);
    EXPECT_NE(three, one);
    EXPECT_EQ(three->getName(), g_sounds.resolveSoundFile(files[2]));
    EXPECT_FALSE(one->isPlaying());

    // The debug view lists the stream by its nearest item.
    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    ASSERT_THAT(snapshot.items, SizeIs(1));
    EXPECT_EQ(snapshot.items[0].itemId, Fountain);
    EXPECT_EQ(snapshot.items[0].itemCount, 3u);
    EXPECT_EQ(snapshot.items[0].audioFileId, 2u);
    // at(2, 0) is 2 tiles away and at(-3, 1) is sqrt(10), about 3.16, so the nearer tile is
    // reported.
    EXPECT_EQ(snapshot.items[0].position, at(2, 0));
    EXPECT_FLOAT_EQ(snapshot.items[0].distance, 2.0f);

    // Both emptied tiles are marked, so the poll finds no fountain, drops the source and stops it.
    world->tiles.clear();
    g_sounds.markAmbienceDirty(at(2, 0));
    g_sounds.markAmbienceDirty(at(-3, 1));
    workingPoll();
    EXPECT_EQ(g_sounds.getAmbienceSource(FountainStream), nullptr);
    EXPECT_FALSE(three->isPlaying());
}

TEST_F(AmbienceTest, TheNearestItemSetsGainAndPan)
{
    loadStreams();
    // The channel gain 0.5 multiplies into every source gain on it.
    g_sounds.getChannel(SoundManager::AmbientChannel)->setGain(0.5f);
    world->tiles[at(8, 0)] = {Fountain};
    world->tiles[at(-2, 0)] = {Brazier};
    world->tiles[at(0, 5)] = {Brazier}; // beyond the braziers' 4 tiles
    workingPoll();

    const SoundSourcePtr fountain = g_sounds.getAmbienceSource(FountainStream);
    ASSERT_NE(fountain, nullptr);
    // The fountain sits at the edge of its 8 tiles, 8 to the right: its gain is 0.1 before the
    // channel's factor, and its pan is fully right.
    EXPECT_FLOAT_EQ(fountain->getGain(), 0.1f * 0.5f);
    EXPECT_FLOAT_EQ(fountain->getPan(), 1.0f);
    const SoundSourcePtr brazier = g_sounds.getAmbienceSource(BrazierStream);
    ASSERT_NE(brazier, nullptr);
    // The brazier is 2 tiles left of the player within its 4 tiles: pan -0.5, i.e. -2 / 4, and
    // gain 0.5 before the channel's factor.
    EXPECT_FLOAT_EQ(brazier->getGain(), 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(brazier->getPan(), -0.5f);
    // The brazier at (0, 5) is 5 tiles away, beyond 4, so only one is counted.
    EXPECT_EQ(itemCount(BrazierStream), 1u);
}

TEST_F(AmbienceTest, ItemsBeyondTheirStreamsDistancePlayNothing)
{
    loadStreams();
    world->tiles[at(0, 5)] = {Brazier};
    workingPoll();
    // Active means the ambience was built, even though no stream counts anything.
    EXPECT_TRUE(g_sounds.isAmbienceActive());
    EXPECT_THAT(g_sounds.getStreamTotals(), IsEmpty());
    EXPECT_EQ(g_sounds.getAmbienceSource(BrazierStream), nullptr);
}

TEST_F(AmbienceTest, ADisabledAmbientChannelOrAudioSilencesIt)
{
    loadStreams();
    world->tiles[at(1, 1)] = {Fountain};
    workingPoll();
    const SoundSourcePtr source = g_sounds.getAmbienceSource(FountainStream);
    ASSERT_NE(source, nullptr);

    // Once the channel is disabled, the next poll drops the stream's source and stops the one that
    // played.
    g_sounds.getChannel(SoundManager::AmbientChannel)->disable();
    addItem(at(2, 2), Fountain);
    workingPoll();
    EXPECT_EQ(g_sounds.getAmbienceSource(FountainStream), nullptr);
    EXPECT_FALSE(source->isPlaying());

    g_sounds.getChannel(SoundManager::AmbientChannel)->enable();
    addItem(at(2, 3), Fountain);
    workingPoll();
    ASSERT_NE(g_sounds.getAmbienceSource(FountainStream), nullptr);

    // Disabling audio deactivates the ambience at once; enabling it only schedules a rebuild,
    // which the poll carries out with all three fountains counted.
    g_sounds.disableAudio();
    EXPECT_FALSE(g_sounds.isAmbienceActive());
    g_sounds.enableAudio();
    EXPECT_TRUE(g_sounds.isAmbienceRebuildPending());
    workingPoll();
    EXPECT_NE(g_sounds.getAmbienceSource(FountainStream), nullptr);
    EXPECT_EQ(itemCount(FountainStream), 3u);

    // Stopping every channel but 1 stops the ambient channel too, which deactivates the ambience
    // and drops its sources.
    g_sounds.stopAllChannelsExcept(1);
    EXPECT_FALSE(g_sounds.isAmbienceActive());
    EXPECT_EQ(g_sounds.getAmbienceSource(FountainStream), nullptr);
}

TEST_F(AmbienceTest, OneStepIsFollowedTileByTileAndLargerMovesRebuild)
{
    loadStreams();
    world->tiles[at(8, 0)] = {Fountain};
    world->tiles[at(9, 1)] = {Fountain};
    workingPoll();
    // at(9, 1) is sqrt(82) away, beyond 8, so only at(8, 0) counts at first.
    ASSERT_EQ(itemCount(FountainStream), 1u);

    // From at(1, 1), at(9, 1) is exactly 8 away and counts; the nearest, at(8, 0), is sqrt(7² +
    // 1²) = sqrt(50).
    moveTo(at(1, 1)); // diagonal
    EXPECT_FALSE(g_sounds.isAmbienceRebuildPending());
    EXPECT_EQ(g_sounds.getAmbienceCentre(), at(1, 1));
    EXPECT_EQ(itemCount(FountainStream), 2u);
    EXPECT_NEAR(g_sounds.getStreamTotals().at(FountainStream).nearestDistance, std::sqrt(50.0), 1e-9);

    // A two-tile move is not followed step by step: a rebuild is pending, and the centre stays put
    // until the poll.
    moveTo(at(3, 1)); // two tiles
    EXPECT_TRUE(g_sounds.isAmbienceRebuildPending());
    EXPECT_EQ(g_sounds.getAmbienceCentre(), at(1, 1));
    workingPoll();
    EXPECT_EQ(g_sounds.getAmbienceCentre(), at(3, 1));
    EXPECT_FALSE(g_sounds.isAmbienceRebuildPending());

    // A change of floor also schedules a rebuild; the items on floor 7 are not counted from floor
    // 8.
    const Position below(at(3, 1).x, at(3, 1).y, 8);
    moveTo(below);
    EXPECT_TRUE(g_sounds.isAmbienceRebuildPending());
    workingPoll();
    EXPECT_EQ(g_sounds.getAmbienceCentre(), below);
    EXPECT_THAT(g_sounds.getStreamTotals(), IsEmpty());

    // Moving to a default-constructed Position deactivates the ambience.
    moveTo(Position());
    EXPECT_FALSE(g_sounds.isAmbienceActive());
}

TEST_F(AmbienceTest, StepsGiveTheSameStateAsARebuild)
{
    loadStreams();
    // Tiles lie beyond the reach the loops keep to as well: steps must leave them out as a rebuild does.
    world->reach = 6;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> offsetOf(-14, 14);
    const uint32_t kinds[] = {Fountain, Brazier, Torch, 42};
    for (int i = 0; i < 150; ++i)
        world->tiles[at(offsetOf(random), offsetOf(random))].push_back(kinds[random() % 4]);
    workingPoll();

    using State = std::map<uint32_t, std::tuple<uint32_t, double, Position>>;
    // Captures the count, nearest distance and nearest position of each stream, so a stepped state
    // and a rebuilt one can be compared whole.
    const auto state = [] {
        State totals;
        for (const auto& [stream, total] : g_sounds.getStreamTotals())
            totals[stream] = {total.itemCount, total.nearestDistance, total.nearestPosition};
        return totals;
    };
    std::uniform_int_distribution<int> stepOf(-1, 1);
    std::uniform_int_distribution<int> walkOf(1, 6);
    std::uniform_int_distribution<int> nearOf(-8, 8);
    bool sawSound = false;
    for (int round = 0; round < 40; ++round) {
        // Several steps in a row, diagonal ones among them; between some of them a tile near the player
        // changes and waits for the poll, as the map's changes do.
        const int steps = walkOf(random);
        for (int step = 0; step < steps; ++step) {
            if (random() % 2 == 0) {
                const Position near(world->listener->x + nearOf(random), world->listener->y + nearOf(random), Centre.z);
                addItem(near, kinds[random() % 4]);
            }
            // Each axis moves by -1, 0 or 1, so a step is at most diagonal and may also stay put.
            const Position next =
                at(world->listener->x - Centre.x + stepOf(random), world->listener->y - Centre.y + stepOf(random));
            moveTo(next);
            // Every such step must be followed tile by tile, never by scheduling a rebuild.
            ASSERT_FALSE(g_sounds.isAmbienceRebuildPending());
        }
        // The poll applies the items added between steps before the state is read.
        workingPoll();
        const State stepped = state();
        sawSound = sawSound || !stepped.empty();
        // rebuildAmbience recomputes everything from scratch, so any drift in the stepped state
        // shows up as a difference.
        g_sounds.rebuildAmbience();
        // The ties of equally near tiles go the same way too: the pan follows the nearest tile.
        EXPECT_EQ(stepped, state()) << "round " << round;
    }
    // At least one round must have counted something, or the comparisons would have proved
    // nothing.
    EXPECT_TRUE(sawSound);
}

TEST_F(AmbienceTest, AStepReadsATileWhoseThingsChangedBeforeThePoll)
{
    loadStreams();
    // at(9, 0) is 9 tiles away, beyond the fountains' 8.
    world->tiles[at(9, 0)] = {Fountain};
    workingPoll();
    EXPECT_EQ(itemCount(FountainStream), 0u);

    // The step brings the tile within the fountains' 8 tiles before the poll has seen its second fountain.
    addItem(at(9, 0), Fountain);
    // The tile is still only marked dirty; the step must read its two current fountains, now
    // exactly 8 away.
    moveTo(at(1, 0));
    EXPECT_EQ(itemCount(FountainStream), 2u);
    // And back out of reach: nothing of it stays counted.
    moveTo(Centre);
    // Back at Centre the tile is 9 away again, and its count must go entirely, not stay partly
    // counted.
    EXPECT_EQ(itemCount(FountainStream), 0u);
}

TEST_F(AmbienceTest, AHugeStreamDistanceVisitsOnlyTheTilesThatCanExist)
{
    // A stream distance of 4000000000 tiles; the tiles visited must still stay within reach 10, at
    // most 21 × 21 = (2 × 10 + 1)².
    loadStreams(4000000000u);
    world->reach = 10;
    world->tiles[at(10, 10)] = {Torch};
    const uint64_t before = g_sounds.getAmbienceTilesComputed();
    workingPoll();
    EXPECT_LE(g_sounds.getAmbienceTilesComputed() - before, 21u * 21u);
    EXPECT_EQ(itemCount(TorchStream), 1u);
    const SoundSourcePtr torch = g_sounds.getAmbienceSource(TorchStream);
    ASSERT_NE(torch, nullptr);
    // With so large a distance, a torch 14 tiles away plays at full gain.
    EXPECT_FLOAT_EQ(torch->getGain(), 1.0f);

    // A step at the far edge of the positions stays bounded too.
    world->listener = Position(0, 0, 7);
    // A rebuild at the corner position (0, 0), then a diagonal step from it, must also stay
    // bounded.
    g_sounds.requestAmbienceRebuild();
    workingPoll();
    moveTo(Position(1, 1, 7));
    EXPECT_TRUE(g_sounds.isAmbienceActive());
}

TEST_F(AmbienceTest, WhereNoCountQualifiesTheStreamIsSilentEvenWithACatalogSoundOfIdZero)
{
    soundproto::Sounds sounds;
    addSound(sounds, 0, files[1]);
    addSound(sounds, 2, files[2]);
    // The only count that selects a sound is 3, so one fountain selects nothing.
    addStream(sounds, FountainStream, {Fountain}, {{3, 2}}, 0);
    ASSERT_TRUE(loadCatalog(sounds));
    addItem(at(2, 0), Fountain);
    workingPoll();
    ASSERT_EQ(itemCount(FountainStream), 1u);
    // The catalog's sound 0 must not be played as a fallback: there is no source at all.
    EXPECT_EQ(g_sounds.getAmbienceSource(FountainStream), nullptr);
    EXPECT_THAT(g_sounds.getSources(), IsEmpty());
}
