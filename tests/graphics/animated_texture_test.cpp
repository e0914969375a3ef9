// Animated textures on a headless GL context, stepped by a pinned clock.
#include "graphics/animated_texture.h"

#include <sstream>
#include <thread>

#include "graphics/image_builders.h"
#include "graphics/support/graphics_fixture.h"
#include "graphics/texture_manager.h"

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// A 4 x 4 four-channel image with every byte, alpha included, set to the one value, so frames
// built from different values have different pixels.
ImagePtr solidImage(uint8_t red)
{
    const std::vector<uint8_t> pixels(4 * 4 * 4, red);
    return std::make_shared<Image>(Size(4, 4), 4, pixels.data());
}

// One 4 x 4 APNG frame lasting delayTenths/10 s, opaque white except its red channel; the
// durations checked below show that 1 tenth loads as 100 ms.
test_images::ApngFrame apngFrame(uint16_t delayTenths, uint8_t red)
{
    test_images::ApngFrame frame{4, 4};
    frame.delayNum = delayTenths;
    frame.delayDen = 10;
    frame.pixels.assign(4 * 4 * 4, 255);
    for (size_t i = 0; i < frame.pixels.size(); i += 4)
        frame.pixels[i] = red;
    return frame;
}

class AnimatedTextureTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // Every test starts from the same clock reading, and advanceClock then moves it by exact
        // milliseconds, which decide the frame shown.
        g_clock.setMicros(1'000'000'000);
    }

    // Frame i is filled with value i, one frame per entry of durations.
    static AnimatedTexturePtr makeAnimation(std::vector<uint16_t> durations, uint16_t loops)
    {
        std::vector<ImagePtr> frames;
        for (size_t i = 0; i < durations.size(); ++i)
            frames.push_back(solidImage(static_cast<uint8_t>(i)));
        return std::make_shared<AnimatedTexture>(Size(4, 4), frames, std::move(durations), loops, false);
    }

    // The frame index the animated texture's GL name belongs to; -1 for none.
    static int shownFrame(const AnimatedTexture& animation, const std::vector<GLuint>& names)
    {
        // getId is the GL name of the frame currently shown, so its position among the frames'
        // names is that frame's index.
        const auto it = std::find(names.begin(), names.end(), animation.getId());
        return it == names.end() ? -1 : static_cast<int>(it - names.begin());
    }

    // Reads each frame's GL name through get with a fresh timer; with no elapsed time get returns
    // the frame at the given index. Only useful after create(), since names are 0 before it.
    static std::vector<GLuint> frameNames(const AnimatedTexture& animation)
    {
        std::vector<GLuint> names;
        uint32_t index = 0;
        Timer timer;
        for (size_t i = 0; i < animation.getFramesCount(); ++i) {
            index = static_cast<uint32_t>(i);
            names.push_back(animation.get(index, timer)->getId());
        }
        return names;
    }
};

} // namespace

TEST_F(AnimatedTextureTest, AnAnimatedPngOfTwoLoopsPlaysTwiceAndRestsOnItsFirstFrame)
{
    // Delays of 1, 2 and 1 tenths become 100, 200 and 100 ms, and the animation plays twice.
    const auto bytes = test_images::encodeApng(4, 4, 2, {apngFrame(1, 10), apngFrame(2, 20), apngFrame(1, 30)});
    writeFile("anim.png", std::string(bytes.begin(), bytes.end()));
    const auto animation = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("/anim"));
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->getFramesCount(), 3u);
    EXPECT_THAT(animation->getDurations(), ElementsAre(100, 200, 100));
    EXPECT_EQ(animation->getLoops(), 2u);

    animation->create();
    const std::vector<GLuint> names = frameNames(*animation);
    std::vector<int> shown;
    // poll steps the loaded animations, as update does for one.
    g_textures.poll();
    shown.push_back(shownFrame(*animation, names));
    // Trace: 100 ms ends frame 0, 200 ends 1, and 100 ends 2 and starts the second play at 0; the
    // next 100, 200 and 100 end that play, so it rests on 0 and the last 100, 200 and 1000 change
    // nothing.
    for (const int step : {100, 200, 100, 100, 200, 100, 100, 200, 1000}) {
        advanceClock(step);
        g_textures.poll();
        shown.push_back(shownFrame(*animation, names));
    }
    EXPECT_THAT(shown, ElementsAre(0, 1, 2, 0, 1, 2, 0, 0, 0, 0));
    EXPECT_TRUE(animation->isFinished());

    // restart clears the finished state and starts from frame 0 again, so 100 ms later frame 0 has
    // ended.
    animation->restart();
    EXPECT_FALSE(animation->isFinished());
    advanceClock(100);
    animation->update();
    EXPECT_EQ(shownFrame(*animation, names), 1);
}

TEST_F(AnimatedTextureTest, WithoutLoopsItCyclesForEver)
{
    const auto animation = makeAnimation({50, 50}, 0);
    animation->create();
    const std::vector<GLuint> names = frameNames(*animation);
    // The first update after create shows frame 0 (see the next test), so from here each 50 ms
    // step moves to the other frame, and with zero loops this never finishes.
    animation->update();
    std::vector<int> shown;
    for (int i = 0; i < 7; ++i) {
        advanceClock(50);
        animation->update();
        shown.push_back(shownFrame(*animation, names));
    }
    EXPECT_THAT(shown, ElementsAre(1, 0, 1, 0, 1, 0, 1));
    EXPECT_FALSE(animation->isFinished());
}

TEST_F(AnimatedTextureTest, FramesNotCreatedYetKeepNoNameAndTheFirstStepAfterCreationShowsFrameZero)
{
    const auto animation = makeAnimation({100, 100}, 0);
    // Before create no frame has a GL name, so stepping leaves getId at 0 even though 500 ms is
    // longer than both frames together.
    advanceClock(500);
    animation->update();
    EXPECT_EQ(animation->getId(), 0u);

    animation->create();
    const std::vector<GLuint> names = frameNames(*animation);
    // The first update after create shows frame 0, whatever time has passed.
    animation->update();
    EXPECT_EQ(shownFrame(*animation, names), 0);
    // The timer has run since construction, longer than frame 0 lasts.
    animation->update();
    EXPECT_EQ(shownFrame(*animation, names), 1);
}

TEST_F(AnimatedTextureTest, CreateDoesNothingOnceTheCurrentFrameHasAName)
{
    const auto animation = makeAnimation({100, 100}, 0);
    // Only the current frame gets a name, yet create() then skips frame 1, which keeps name 0.
    animation->getCurrentFrame()->create();
    animation->create();
    uint32_t index = 1;
    Timer timer;
    EXPECT_EQ(animation->get(index, timer)->getId(), 0u);
}

TEST_F(AnimatedTextureTest, CallerDrivenFramesWrapAndIgnoreTheOwnAnimation)
{
    // get takes the index by reference and steps it against the caller's timer; a loop count of 1
    // does not stop it from wrapping.
    const auto animation = makeAnimation({100, 200, 300}, 1);
    uint32_t index = 2;
    Timer timer;
    EXPECT_EQ(animation->get(index, timer), animation->get(index, timer));
    EXPECT_EQ(index, 2u);
    // 300 ms is frame 2's whole duration, so get moves past the last frame, wraps the index to 0
    // and restarts the caller's timer.
    advanceClock(300);
    const TexturePtr frame = animation->get(index, timer);
    EXPECT_EQ(index, 0u);
    uint32_t first = 0;
    EXPECT_EQ(frame, animation->get(first, timer));
    EXPECT_EQ(timer.ticksElapsed(), 0);
}

TEST_F(AnimatedTextureTest, ARefusedSizeLeavesNoFrames)
{
    // A width one past the largest texture the graphics allows leaves the constructor with no
    // frames; update, create and get must then cope with nothing to show.
    AnimatedTexture animation(Size(g_graphics.getMaxTextureSize() + 1, 1), {solidImage(1)}, {100}, 0, false);
    EXPECT_EQ(animation.getFramesCount(), 0u);
    animation.update();
    animation.create();
    EXPECT_EQ(animation.getCurrentFrame(), nullptr);
    uint32_t index = 0;
    Timer timer;
    EXPECT_EQ(animation.get(index, timer), nullptr);
}

TEST_F(AnimatedTextureTest, PostedFrameWorkOutlivesTheAnimatedTexture)
{
    auto animation = makeAnimation({100, 100}, 0);
    animation->create();
    std::vector<TexturePtr> frames;
    uint32_t index = 0;
    Timer timer;
    frames.push_back(animation->get(index, timer));
    index = 1;
    frames.push_back(animation->get(index, timer));

    // setSmooth and setRepeat are called from another thread and do not change the frames at once,
    // as checked below. Their posted work runs in pollRender after the animated texture is gone,
    // and the frames survive through the pointers held here.
    std::thread([&animation] {
        animation->setSmooth(true);
        animation->setRepeat(true);
        animation.reset();
    }).join();
    EXPECT_FALSE(frames[0]->isSmooth());
    pollRender();
    for (const TexturePtr& frame : frames) {
        EXPECT_TRUE(frame->isSmooth());
        EXPECT_TRUE(frame->isRepeat());
    }
}

TEST_F(AnimatedTextureTest, TwoThreadsMayStepOneAnimationAtOnce)
{
    // Zero-length frames move on at every update, so two threads stepping 2000 times each race on
    // the index, which must stay below the frame count of 3.
    const auto animation = makeAnimation({0, 0, 0}, 0);
    animation->create();
    auto stepper = [&animation] {
        for (int i = 0; i < 2000; ++i)
            animation->update();
    };
    std::thread other(stepper);
    stepper();
    other.join();
    EXPECT_LT(animation->getCurrentFrameIndex(), 3u);
}
