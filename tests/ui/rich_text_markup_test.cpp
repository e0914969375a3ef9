// The markup scanners: the matches the two patterns give, found in one linear pass.
#include "ui/rich_text_markup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using richtext::findColoredRun;
using richtext::findTextEvent;

namespace {

struct RunCase
{
    std::string text;
    bool found;
    std::string runText;
    std::string color;
    size_t begin{0};
};

} // namespace

TEST(RichTextMarkup, ColoredRunsFollowThePattern)
{
    const std::vector<RunCase> cases = {
        {"Hello {world, red}!", true, "world", "red", 6},
        // The run's text reaches the last comma; blanks after it are skipped.
        {"{a, b, #00ff00}", true, "a, b", "#00ff00", 0},
        {"{x,   blue}", true, "x", "blue", 0},
        // A comma right before the brace leaves no colour: the comma before it is taken.
        {"{a,b,}", true, "a", "b,", 0},
        // Blanks only: the last one is the colour.
        {"{a,  }", true, "a", " ", 0},
        {"{a,}", false, "", "", 0},
        {"{,a}", false, "", "", 0},
        {"{a, red", false, "", "", 0},
        {"no runs", false, "", "", 0},
        // A brace without a comma does not match; the next run does.
        {"{plain} and {y, blue}", true, "y", "blue", 12},
        // A "{" inside the braces belongs to the run's text.
        {"{{a, red}", true, "{a", "red", 0},
        {"x {a, {b, green}", true, "a, {b", "green", 2},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto match = findColoredRun(c.text);
        ASSERT_EQ(match.has_value(), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(match->text, c.runText);
        EXPECT_EQ(match->color, c.color);
        EXPECT_EQ(match->begin, c.begin);
        EXPECT_EQ(c.text[match->end - 1], '}');
    }
}

TEST(RichTextMarkup, TextEventsAreShortestAndStayOnOneLine)
{
    const std::string text = "Buy [text-event]sword[/text-event] or [text-event]a\nb[/text-event] "
                             "[text-event]shield[/text-event][/text-event]";
    auto match = findTextEvent(text);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->content, "sword");
    EXPECT_EQ(match->begin, 4u);
    // The region with a line break is passed over.
    match = findTextEvent(text, match->end);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->content, "shield");

    EXPECT_FALSE(findTextEvent("[text-event]open only").has_value());
    const auto carriageReturn = findTextEvent("[text-event]a\r[/text-event]");
    EXPECT_FALSE(carriageReturn.has_value());
    const auto nested = findTextEvent("[text-event][text-event]a[/text-event]");
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(nested->content, "[text-event]a");
}

TEST(RichTextMarkup, StrippingMapsPositionsIntoTheStrippedText)
{
    const std::string text = "[text-event]a[/text-event] and [text-event]\x01go[/text-event]!";
    const richtext::StrippedMarkup stripped = richtext::stripMarkup(text);
    EXPECT_EQ(stripped.text, "a and go!");
    EXPECT_EQ(stripped.outputPosition(12), 0u);     // "a"
    EXPECT_EQ(stripped.outputPosition(text.find("go")), 6u);
    EXPECT_EQ(stripped.outputPosition(text.size()), stripped.text.size());
    // An opening marker without a closing one stays.
    EXPECT_EQ(richtext::stripMarkup("x [text-event]y").text, "x [text-event]y");
    EXPECT_TRUE(richtext::regionText("\x01go").noUnderline);
    EXPECT_EQ(richtext::regionText("\x01go").text, "go");
}

TEST(RichTextMarkup, HugeTextsAreScannedInOnePass)
{
    // Many braces without a comma and many openings cut by line breaks: each is passed over once.
    std::string braces;
    for (int i = 0; i < 100'000; ++i)
        braces += "{ab}";
    braces += "{x, red}";
    const auto run = findColoredRun(braces);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->begin, 400'000u);
    EXPECT_FALSE(findColoredRun(std::string(1 << 20, '{')).has_value());

    std::string openings;
    for (int i = 0; i < 50'000; ++i)
        openings += "[text-event]\n";
    openings += "[text-event]z[/text-event]";
    const auto region = findTextEvent(openings);
    ASSERT_TRUE(region.has_value());
    EXPECT_EQ(region->content, "z");
    EXPECT_FALSE(findTextEvent(std::string(1 << 20, '[')).has_value());
}
