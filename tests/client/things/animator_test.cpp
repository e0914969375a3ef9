/*
 * Checks how Animator reads an animation description and how it moves through phases as the global
 * clock advances. Each test builds a dat-style byte description or an appearance message and reads
 * it with unserialize or unserializeAppearance. It then sets the clock and checks the phase, the
 * time remaining, completion and the narrowed fields the animator keeps. The fixture's read parses
 * one buffer from a stream. readMany writes the bytes to a file once and reopens it for every
 * animator, so each read draws its own random start. The clock is shared global state, so TearDown
 * puts it back to 0.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "appearances.pb.h"
#include "client/things/animator.h"
#include "client/things/bytes.h"
#include "client/things/vfs_files.h"
#include "core/clock.h"
#include "core/exception.h"
#include "core/timer.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// One phase's minimum and maximum duration in milliseconds, written as two unsigned 32-bit fields.
struct Phase
{
    uint32_t minimum;
    uint32_t maximum;
};

// A dat animation description: async byte (0 async), loop count, start byte, then each phase's durations.
Bytes description(bool async, int32_t loopCount, uint8_t start, const std::vector<Phase>& phases)
{
    Bytes bytes;
    // The header takes 6 bytes (u8, i32, u8), so a description of n phases is 6 + 8n bytes. For
    // example, three phases give 30 bytes.
    bytes.u8(async ? 0 : 1).i32(loopCount).u8(start);
    for (const Phase& phase : phases)
        bytes.u32(phase.minimum).u32(phase.maximum);
    return bytes;
}

class AnimatorTest : public VfsFilesTest
{
protected:
    void TearDown() override
    {
        // Tests move the clock as far as 100000 ms, and the next test's animators would start from
        // that reading if it were not reset here.
        setClock(0);
        VfsFilesTest::TearDown();
    }

    Animator read(const Bytes& bytes, int phaseCount)
    {
        Animator animator;
        // The phase count comes from the caller, not from the bytes, so it must match the number
        // of pairs written. A buffer with fewer pairs throws, as AShortDescriptionFailsToRead
        // expects.
        animator.unserialize(phaseCount, *streamOf(bytes.data()));
        return animator;
    }

    // Reads the same description `count` times (each read draws its own random start).
    std::vector<Animator> readMany(const Bytes& bytes, int phaseCount, int count)
    {
        // The bytes are written once; each animator below opens its own stream on the file, so
        // every read starts at byte 0.
        const std::string path = writeFile("animation.bin", bytes.data());
        std::vector<Animator> animators(static_cast<size_t>(count));
        for (Animator& animator : animators) {
            const FileStreamPtr stream = g_resources.openFile(path);
            stream->cache();
            animator.unserialize(phaseCount, *stream);
        }
        return animators;
    }

    Animator fixed(bool async, int32_t loopCount, int phaseCount, uint32_t duration = 100)
    {
        // The start byte is 0 and every phase has minimum equal to maximum, so timing is exact.
        // Three phases of 100 ms make a 300 ms cycle.
        return read(description(async, loopCount, 0, std::vector<Phase>(phaseCount, {duration, duration})),
                    phaseCount);
    }

    // The clock keeps microseconds, so setClock(10250) stores 10,250,000.
    static void setClock(int64_t millis) { g_clock.setMicros(millis * 1000); }

    // The phase shown at each clock reading, in order.
    static std::vector<int> phasesAt(Animator& animator, const std::vector<int64_t>& times)
    {
        std::vector<int> phases;
        for (const int64_t time : times) {
            // Readings are taken in the given order because an async animator advances from its
            // previous reading, so reordering the times changes the result.
            setClock(time);
            phases.push_back(animator.getPhase());
        }
        return phases;
    }
};

// Readings one millisecond after the start and then once per 100 ms phase: each reading steps one phase.
const std::vector<int64_t> EveryPhase = {0, 1, 100, 200, 300, 400, 500, 600, 700, 800};

} // namespace

TEST_F(AnimatorTest, LoopModesStepThroughThePhases)
{
    // Loop count -1 plays forwards and back (0,1,2,1,0), 0 repeats forever, and a positive count
    // plays that many rounds.
    Animator pingPong = fixed(true, -1, 3);
    EXPECT_THAT(phasesAt(pingPong, EveryPhase), ElementsAre(0, 1, 2, 1, 0, 1, 2, 1, 0, 1));

    Animator endless = fixed(true, 0, 3);
    EXPECT_THAT(phasesAt(endless, EveryPhase), ElementsAre(0, 1, 2, 0, 1, 2, 0, 1, 2, 0));
    EXPECT_FALSE(endless.isComplete());

    // Two rounds of three 100 ms phases end after 600 ms. From the reading at 500 on, the animator
    // stays on the last phase, 2.
    Animator twoRounds = fixed(true, 2, 3);
    EXPECT_THAT(phasesAt(twoRounds, EveryPhase), ElementsAre(0, 1, 2, 0, 1, 2, 2, 2, 2, 2));
    EXPECT_TRUE(twoRounds.isComplete());
    setClock(100000);
    EXPECT_EQ(twoRounds.getPhase(), 2) << "a finished animation never restarts by itself";
}

TEST_F(AnimatorTest, ALateFrameResynchronisesOnlyASynchronousAnimator)
{
    Animator synchronous = fixed(false, 0, 3);
    EXPECT_THAT(phasesAt(synchronous, {0, 1}), ElementsAre(0, 1));
    // One millisecond after the start the synchronous animator is already on phase 1, with 99 of
    // its 100 ms left.
    EXPECT_EQ(synchronous.getRemaining(), 99);
    // 10250 ms into a 300 ms cycle is 50 ms into phase 0.
    setClock(10250);
    EXPECT_EQ(synchronous.getPhase(), 0);
    EXPECT_EQ(synchronous.getRemaining(), 50);

    // Unlike the synchronous case, the async animator ignores the 10 s gap: it moves only from
    // phase 1 to 2 and reports nothing remaining.
    Animator async = fixed(true, 0, 3);
    EXPECT_THAT(phasesAt(async, {0, 1}), ElementsAre(0, 1));
    setClock(10250);
    EXPECT_EQ(async.getPhase(), 2) << "an async animator steps one phase";
    EXPECT_EQ(async.getRemaining(), 0);
}

TEST_F(AnimatorTest, SynchronousPlacementWithoutAnyDurationKeepsThePhase)
{
    // With every duration 0 the cycle is 0 ms long. The test expects calculateSynchronous at 5000
    // ms to keep start phase 1 and report 0 remaining.
    Animator animator = read(description(false, 0, 1, {{0, 0}, {0, 0}, {0, 0}}), 3);
    setClock(5000);
    animator.calculateSynchronous();
    EXPECT_EQ(animator.getCurrentPhase(), 1);
    EXPECT_EQ(animator.getRemaining(), 0);
}

TEST_F(AnimatorTest, PhaseAtACallersTimerScalesTheMaximaBySpeed)
{
    // At speed 2.0 each 100 ms maximum counts as 50 ms, so the cycle is 150 ms. A timer started at
    // 1000 and read at 1120 has 120 ms elapsed, which falls in phase 2 (100 to 150).
    const Animator animator = fixed(false, 0, 3);
    setClock(1000);
    Timer timer;
    setClock(1120);
    EXPECT_EQ(animator.getPhaseAt(timer, 2.0f), 2);
    EXPECT_EQ(timer.startTicks(), 1000) << "not past the end: the timer runs on";

    // At 1200 the elapsed 200 ms passes the 150 ms cycle, so the timer restarts at 1200. Ten
    // milliseconds later it reads phase 0.
    setClock(1200);
    EXPECT_EQ(animator.getPhaseAt(timer, 2.0f), 2);
    EXPECT_EQ(timer.startTicks(), 1200) << "past the end: the timer restarts";
    setClock(1210);
    EXPECT_EQ(animator.getPhaseAt(timer, 2.0f), 0);
}

TEST_F(AnimatorTest, TotalDurationSumsTheMaximaPerRound)
{
    struct Case
    {
        int32_t loopCount;
        std::vector<Phase> phases;
        int expected;
    };
    // Each round sums the maxima, 100 + 200 = 300. Loop counts 0 and -1 count one round and 3
    // counts three rounds (900). In the last case 65535 + 2 = 65537 wraps in 16 bits to 1.
    const std::vector<Case> cases = {
        {0, {{50, 100}, {200, 200}}, 300},
        {-1, {{50, 100}, {200, 200}}, 300},
        {3, {{50, 100}, {200, 200}}, 900},
        // Summed in 16 bits.
        {0, {{1, 65535}, {1, 2}}, 1},
    };
    for (const Case& c : cases) {
        const Animator animator = read(description(false, c.loopCount, 0, c.phases), static_cast<int>(c.phases.size()));
        EXPECT_EQ(animator.getTotalDuration(), c.expected) << "loop count " << c.loopCount;
    }
}

TEST_F(AnimatorTest, ReadsADatDescriptionWithItsNarrowings)
{
    // The loop count 258 is 256 + 2, so only 2 is kept. The maximum 70000 is 65536 + 4464, so 4464
    // is kept.
    const Animator animator = read(description(true, 258, 2, {{0, 70000}, {50, 60}, {30, 40}, {70, 80}}), 4);
    EXPECT_TRUE(animator.isAsync());
    EXPECT_EQ(animator.getLoopCount(), 2) << "the loop count keeps its low 8 bits";
    EXPECT_EQ(animator.getStartPhase(), 2);
    EXPECT_EQ(animator.getCurrentPhase(), 2);
    EXPECT_EQ(animator.getAnimationPhases(), 4);
    EXPECT_THAT(animator.getPhaseDurations(),
                ElementsAreArray(std::vector<Animator::PhaseDuration>{{0, 4464}, {50, 60}, {30, 40}, {70, 80}}));
    // The expected 30 is the smallest minimum once phase 0's minimum of 0 is passed over: 50, 30
    // and 70 give 30.
    EXPECT_EQ(animator.getMinDuration(), 30) << "a minimum of 0 gives way to the next phase's";

    const Animator synchronous = read(description(false, -1, 0, {{10, 10}, {5, 5}}), 2);
    EXPECT_FALSE(synchronous.isAsync());
    EXPECT_EQ(synchronous.getLoopCount(), -1);
}

TEST_F(AnimatorTest, AnAppearanceAnimationHoldsItsDurationsAndStartToTheirBounds)
{
    vantor::protobuf::appearances::SpriteAnimation animation;
    // The second phase sits exactly at the 16-bit limit, and the last two pass it from 65536 up to
    // the largest unsigned 32-bit value.
    const Phase phases[] = {{100, 200}, {65535, 65535}, {65536, 70000}, {0x80000000u, UINT_MAX}};
    for (const Phase& phase : phases) {
        auto* timing = animation.add_sprite_phase();
        timing->set_duration_min(phase.minimum);
        timing->set_duration_max(phase.maximum);
    }
    // Values past 16 bits are clamped, not wrapped to short or empty phases.
    Animator animator;
    animator.unserializeAppearance(animation);
    EXPECT_THAT(animator.getPhaseDurations(), ElementsAreArray(std::vector<Animator::PhaseDuration>{
                                                  {100, 200}, {65535, 65535}, {65535, 65535}, {65535, 65535}}));

    // From 128 on the start is random, past 8 bits too.
    const std::pair<uint32_t, int> starts[] = {{0, 0},     {3, 3},       {127, 127},    {128, -128},
                                               {255, -1},  {256, -1},    {65539, -1},   {UINT_MAX, -1}};
    for (const auto& [start, expected] : starts) {
        animation.set_default_start_phase(start);
        animator.unserializeAppearance(animation);
        EXPECT_EQ(animator.getStartPhase(), expected) << start;
    }
}

TEST_F(AnimatorTest, ANegativeStartPhaseStartsAnywhereUpToThePhaseCount)
{
    std::vector<bool> seen(4, false);
    // The start byte 200 reads as 200 - 256 = -56. Across 200 reads the current phase must reach
    // each of 0 to 3, so a random start can equal the phase count 3.
    for (const Animator& animator : readMany(description(false, 0, 200, std::vector<Phase>(3, {100, 100})), 3, 200)) {
        EXPECT_EQ(animator.getStartPhase(), 200 - 256);
        // ASSERT rather than EXPECT, so a phase above 3 stops the test before it indexes past the
        // four entries of seen.
        ASSERT_LE(animator.getCurrentPhase(), 3);
        seen[animator.getCurrentPhase()] = true;
    }
    EXPECT_THAT(seen, ElementsAre(true, true, true, true));
}

TEST_F(AnimatorTest, ACountedLoopThatStartedPastTheLastPhaseEndsOnTheLastPhase)
{
    // A random start can be the phase count itself; the animation must not end on a phase that does not exist.
    for (Animator& animator : readMany(description(true, 1, 255, std::vector<Phase>(2, {100, 100})), 2, 100)) {
        // Ten readings 100 ms apart cover well past one round of two 100 ms phases, wherever the
        // random start put the animator.
        for (int64_t time = 1; time < 1000; time += 100) {
            setClock(time);
            ASSERT_LT(animator.getPhase(), 2) << "started on " << animator.getStartPhase();
        }
        EXPECT_TRUE(animator.isComplete());
    }
}

TEST_F(AnimatorTest, AShortDescriptionFailsToRead)
{
    Animator animator;
    // The count says three phases but only two pairs follow, so the stream runs out during the
    // read and unserialize throws.
    EXPECT_THROW(animator.unserialize(3, *streamOf(description(true, 0, 0, {{1, 1}, {2, 2}}).data())),
                 stdext::exception);
}
