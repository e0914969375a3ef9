/*
 * Tests speech bubbles and rising texts handed to g_map, where the test clock and two dispatchers
 * decide when they expire. A bubble joins messages from the same speaker in the same mode, caps
 * their number and retimes on a drop. Numeric rising texts of one colour merge while young.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/graphical_application.h"
#include "client/map/map.h"
#include "client/map/map_fixture.h"
#include "support/log_history.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class MapTextsTest : public MapObjectTest
{
protected:
    void SetUp() override
    {
        MapObjectTest::SetUp();
        // Tests run with optimize off and restore it at teardown, after the map's texts are
        // cleaned.
        g_app.optimize(false);
        g_mapTextDispatcher.init(1);
    }

    void TearDown() override
    {
        g_map.cleanTexts();
        g_app.optimize(true);
        MapObjectTest::TearDown();
    }

    static StaticTextPtr said(const std::string& name, uint8_t mode, const std::string& text)
    {
        auto bubble = std::make_shared<StaticText>();
        EXPECT_TRUE(bubble->addMessage(name, mode, text));
        return bubble;
    }

    static void runDispatchersAt(int64_t millis)
    {
        // The clock is set before both dispatchers run, so events that are due by then fire in
        // this call.
        setClock(millis);
        g_dispatcher.poll();
        g_mapTextDispatcher.poll();
    }

    const Position here{100, 100, 7};
};

} // namespace

TEST_F(MapTextsTest, SpeechShowsItsHeaderAndLastsByLength)
{
    const StaticTextPtr bubble = said("Name", 1, "hi");
    EXPECT_EQ(bubble->getText(), "Name says:\nhi");
    EXPECT_EQ(bubble->getColor(), Color(239, 239, 0));
    g_map.addStaticText(bubble, here);
    ASSERT_THAT(g_map.getStaticTexts(), ElementsAre(bubble));

    // The two-letter message goes at 103000 and not a millisecond earlier.
    runDispatchersAt(102999);
    EXPECT_EQ(bubble->getMessageCount(), 1u);
    runDispatchersAt(103000);
    EXPECT_EQ(bubble->getMessageCount(), 0u);
    // The bubble left with no messages is also removed from the map.
    EXPECT_THAT(g_map.getStaticTexts(), IsEmpty());
}

TEST_F(MapTextsTest, LongAndYelledMessagesLastLonger)
{
    const std::string hundred(100, 'a');
    // A 100-letter message lasts 6000 ms as speech and twice as long when yelled (mode 3).
    const std::pair<uint8_t, int64_t> cases[] = {{1, 6000}, {3, 12000}};
    for (const auto& [mode, duration] : cases) {
        setClock(100000);
        const StaticTextPtr bubble = said("Name", mode, hundred);
        runDispatchersAt(100000 + duration - 1);
        EXPECT_EQ(bubble->getMessageCount(), 1u) << "mode " << int(mode);
        runDispatchersAt(100000 + duration);
        EXPECT_EQ(bubble->getMessageCount(), 0u) << "mode " << int(mode);
    }
}

TEST_F(MapTextsTest, MessagesJoinTheBubbleOfTheirSpeaker)
{
    g_map.addStaticText(said("Ann", 1, "one"), here);
    g_map.addStaticText(said("Ann", 1, "two"), here);
    g_map.addStaticText(said("Bob", 1, "three"), here);
    // The same speaker in another mode (a whisper) gets a bubble of its own.
    g_map.addStaticText(said("Ann", 2, "four"), here);
    ASSERT_EQ(g_map.getStaticTexts().size(), 3u);
    EXPECT_EQ(g_map.getStaticTexts()[0]->getText(), "Ann says:\none\ntwo");
    EXPECT_EQ(g_map.getStaticTexts()[1]->getText(), "Bob says:\nthree");
    EXPECT_EQ(g_map.getStaticTexts()[2]->getText(), "Ann whispers:\nfour");
}

TEST_F(MapTextsTest, TheTwelfthMessageDropsTheOldestAndRetimes)
{
    const StaticTextPtr bubble = said("Ann", 1, "m1");
    for (int i = 2; i <= 12; ++i) {
        setClock(100000 + i * 100);
        bubble->addMessage("Ann", 1, "m" + std::to_string(i));
    }
    // The twelfth message goes over MaxMessages, so m1 is dropped.
    EXPECT_EQ(bubble->getMessageCount(), StaticText::MaxMessages);
    EXPECT_EQ(bubble->getFirstMessage(), "m2");
    // m1 would have gone at 103000; m2 goes at 103200.
    runDispatchersAt(103100);
    EXPECT_EQ(bubble->getMessageCount(), 11u);
    runDispatchersAt(103200);
    EXPECT_EQ(bubble->getMessageCount(), 10u);
    EXPECT_EQ(bubble->getFirstMessage(), "m3");
}

TEST_F(MapTextsTest, UnknownModesWarnAndKeepTheColour)
{
    const LogMark mark;
    auto bubble = std::make_shared<StaticText>();
    bubble->setColor(Color(1, 2, 3));
    // Mode 99 adds the text without a header and leaves the colour set before.
    EXPECT_TRUE(bubble->addMessage("Ann", 99, "x"));
    EXPECT_EQ(bubble->getText(), "x");
    EXPECT_EQ(bubble->getColor(), Color(1, 2, 3));
    EXPECT_THAT(mark.texts(Fw::LogWarning), ElementsAre("Unknown speak type: 99"));
}

TEST_F(MapTextsTest, YoungNumbersOfOneColourMerge)
{
    const Color red(255, 0, 0);
    g_map.addAnimatedText(std::make_shared<AnimatedText>("10", red), here);
    setClock(100300);
    g_map.addAnimatedText(std::make_shared<AnimatedText>("15", red), here);
    ASSERT_EQ(g_map.getAnimatedTexts().size(), 1u);
    EXPECT_EQ(g_map.getAnimatedTexts()[0]->getText(), "25");

    // Neither a word nor a malformed number merges, so each gets its own text.
    const std::string apart[] = {"hit", "--5", "5-"};
    for (const auto& text : apart)
        g_map.addAnimatedText(std::make_shared<AnimatedText>(text, red), here);
    g_map.addAnimatedText(std::make_shared<AnimatedText>("-30", red), here);
    // A signed number merges too: 25 - 30 = -5, leaving the merged text and the three others.
    EXPECT_EQ(g_map.getAnimatedTexts()[0]->getText(), "-5");
    EXPECT_EQ(g_map.getAnimatedTexts().size(), 4u);

    setClock(100401); // older than 1000 / 2.5
    g_map.addAnimatedText(std::make_shared<AnimatedText>("1", red), here);
    // The merged text is now 401 ms old, past the 400 ms limit, so "1" stays separate.
    EXPECT_EQ(g_map.getAnimatedTexts().size(), 5u);
}

TEST_F(MapTextsTest, AnimatedTextsStackAndExpire)
{
    const auto first = std::make_shared<AnimatedText>("10", Color(255, 0, 0));
    g_map.addAnimatedText(first, here);
    setClock(100100);
    const auto second = std::make_shared<AnimatedText>("hit", Color(255, 0, 0));
    g_map.addAnimatedText(second, here);
    // The second text at the same square is offset from the first by 7 px in y.
    EXPECT_EQ(second->getOffset(), Point(0, 7));

    runDispatchersAt(100999);
    EXPECT_EQ(g_map.getAnimatedTexts().size(), 2u);
    runDispatchersAt(101000);
    // The first text expires 1000 ms after it was added; the second, added 100 ms later, stays.
    EXPECT_THAT(g_map.getAnimatedTexts(), ElementsAre(second));
}
