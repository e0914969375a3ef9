/*
 * Tests the flex layout on widgets built in code: each test makes containers and items through the
 * fixture, runs LayoutFlex::update on the outer container and checks the rectangles it leaves.
 * Other tests feed style keys through a Style node to pin how flex values are parsed, clamped or
 * refused, and call computeFlexIntrinsicSize directly for content sizes. Two tests cover runs that
 * meet a nesting limit or a script that drops a sibling mid-run. Every widget from make is
 * recorded so TearDown can destroy whatever a test left alive before the base fixture tears down.
 */
#include "ui/ui_test_fixture.h"

#include "support/log_history.h"
#include "ui/flex_examples.h"
#include "ui/ui_flex_layout.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class FlexLayout : public UiTest
{
protected:
    // Widgets already destroyed are skipped, so this loop calls destroy at most once on each, and
    // it runs before UiTest::TearDown so the base fixture finds them gone.
    void TearDown() override
    {
        for (const UIWidgetPtr& widget : m_made) {
            if (!widget->isDestroyed())
                widget->destroy();
        }
        m_made.clear();
        UiTest::TearDown();
    }

    // The widget is added to its parent before it is recorded; with no parent it stays a root that
    // only m_made keeps.
    UIWidgetPtr make(const UIWidgetPtr& parent = nullptr)
    {
        UIWidgetPtr widget = UIWidget::create();
        if (parent)
            parent->addChild(widget);
        m_made.push_back(widget);
        return widget;
    }

    // The rect starts at the origin, so item positions can be compared straight against numbers
    // measured from 0.
    UIWidgetPtr flexRow(int width, int height)
    {
        UIWidgetPtr container = make();
        container->setDisplay(DisplayType::Flex);
        container->setRect(Rect(0, 0, width, height));
        return container;
    }

    // Width and height go in as text, so a test can ask for "50px", "auto" or "fit-content" the
    // same way.
    UIWidgetPtr item(const UIWidgetPtr& parent, std::string_view width, std::string_view height)
    {
        UIWidgetPtr widget = make(parent);
        widget->setWidth(width);
        widget->setHeight(height);
        return widget;
    }

    // All keys go into one Style node and one applyStyle call in the given order, so a key that
    // fails can keep the keys after it from taking effect.
    void applyKeys(const UIWidgetPtr& widget, const std::vector<std::pair<std::string, std::string>>& keys)
    {
        const VTMLNodePtr style = VTMLNode::create("Style");
        for (const auto& [tag, value] : keys)
            style->addChild(VTMLNode::create(tag, value));
        widget->applyStyle(style);
    }

    // Holds a reference to every widget from make until TearDown.
    std::vector<UIWidgetPtr> m_made;
};

TEST_F(FlexLayout, PlacesTheRowsOfPxItems)
{
    // Runs the shared examples from flex_examples.h, each on its own container that
    // layOutFlexExample destroys again.
    for (const FlexExample& example : flexExamples()) {
        SCOPED_TRACE(example.name);
        EXPECT_THAT(layOutFlexExample(example), ElementsAreArray(example.expected));
    }
}

TEST_F(FlexLayout, SkipsTheLevelBeyondTheNestingLimit)
{
    // 33 flex containers, each the only item of the previous one and growing to fill it; the 33rd is laid
    // out one level too deep, so its own item keeps its size.
    std::vector<UIWidgetPtr> levels{flexRow(400, 50)};
    // Levels 2 to 33 add 32 containers to the first, 33 in all, one more than the depth of 32 the
    // warning names.
    for (int level = 2; level <= 33; ++level) {
        UIWidgetPtr container = item(levels.back(), "0px", "10px");
        container->setDisplay(DisplayType::Flex);
        container->setFlexGrow(1);
        levels.push_back(container);
    }
    const UIWidgetPtr leaf = item(levels.back(), "0px", "10px");
    leaf->setFlexGrow(1);

    // Collects only what is logged from here on, so the single expected warning is the one this
    // run writes.
    LogMark mark;
    LayoutFlex::update(levels.front());

    EXPECT_THAT(mark.texts(Fw::LogWarning),
                ElementsAre("LayoutFlex: maximum nesting depth (32) exceeded, skipping layout"));
    // The 33rd container is still sized by the 32nd, which is within the limit, and grows to the
    // full 400; only its own layout is skipped, so the leaf keeps 0.
    EXPECT_EQ(levels.back()->getWidth(), 400);
    EXPECT_EQ(leaf->getWidth(), 0);
    // The depth counter and every container's in-pass flag must be reset after the skip, or the
    // next run would start already deep.
    EXPECT_EQ(LayoutFlex::currentDepth(), 0);
    for (const UIWidgetPtr& level : levels)
        EXPECT_FALSE(level->isInFlexPass());
}

TEST_F(FlexLayout, ReversesRowsAndPutsFreeSpaceIntoAutoMargins)
{
    const UIWidgetPtr container = flexRow(300, 20);
    const UIWidgetPtr first = item(container, "50px", "20px");
    const UIWidgetPtr second = item(container, "50px", "20px");
    first->setMarginRight(10); // main start in row-reverse
    container->setFlexDirection(FlexDirection::RowReverse);
    LayoutFlex::update(container);
    // Row-reverse starts at the right: 300 - 50 = 250, and the first item's right margin of 10
    // pushes it to 240; the second sits straight left of it at 240 - 50 = 190.
    EXPECT_EQ(first->getX(), 240);
    EXPECT_EQ(second->getX(), 190);

    const UIWidgetPtr alone = flexRow(300, 20);
    const UIWidgetPtr pushed = item(alone, "50px", "20px");
    pushed->setFlexGrow(1);
    // The auto left margin takes all 250 pixels of free space before grow sees any, so the item
    // stays 50 wide at x 250.
    applyKeys(pushed, {{"margin-left", "auto"}});
    LayoutFlex::update(alone);
    EXPECT_EQ(pushed->getX(), 250);
    EXPECT_EQ(pushed->getWidth(), 50);
}

TEST_F(FlexLayout, AlignsItemsAcrossTheLine)
{
    const UIWidgetPtr container = flexRow(300, 100);
    const UIWidgetPtr stretched = item(container, "50px", "auto");
    const UIWidgetPtr fixed = item(container, "50px", "30px");
    const UIWidgetPtr centred = item(container, "50px", "30px");
    const UIWidgetPtr atEnd = item(container, "50px", "30px");
    centred->setAlignSelf(AlignSelf::Center);
    atEnd->setAlignSelf(AlignSelf::FlexEnd);
    LayoutFlex::update(container);
    // An auto height stretches to the line's 100; the fixed 30 stays at the top, centre gives (100
    // - 30) / 2 = 35 and flex-end gives 100 - 30 = 70.
    EXPECT_EQ(stretched->getRect(), Rect(0, 0, 50, 100));
    EXPECT_EQ(fixed->getRect(), Rect(50, 0, 50, 30));
    EXPECT_EQ(centred->getRect(), Rect(100, 35, 50, 30));
    EXPECT_EQ(atEnd->getRect(), Rect(150, 70, 50, 30));
}

TEST_F(FlexLayout, StacksWrapReverseLinesFromTheCrossEnd)
{
    const UIWidgetPtr container = flexRow(100, 100);
    container->setFlexWrap(FlexWrap::WrapReverse);
    container->setAlignContent(AlignContent::FlexStart);
    const UIWidgetPtr first = item(container, "60px", "20px");
    const UIWidgetPtr second = item(container, "60px", "30px");
    // Two 60s cannot share a 100 line, so each gets its own line of 20 and 30; the later line is
    // placed first at 0 and the first item's line follows at 30.
    LayoutFlex::update(container);
    EXPECT_EQ(first->getY(), 30);
    EXPECT_EQ(second->getY(), 0);
}

TEST_F(FlexLayout, ColumnsShareTheHeightAndAnInlineFlexTakesItsContentWidth)
{
    const UIWidgetPtr column = flexRow(100, 300);
    column->setFlexDirection(FlexDirection::Column);
    column->setGaps(10, 0);
    const UIWidgetPtr top = item(column, "40px", "0px");
    const UIWidgetPtr bottom = item(column, "40px", "0px");
    top->setFlexGrow(1);
    bottom->setFlexGrow(2);
    LayoutFlex::update(column);
    // The 10 gap leaves 290 to share 1:2, 96.67 and 193.33, which come out as 97 and 193; the
    // bottom item starts at 97 + 10 = 107.
    EXPECT_EQ(top->getRect(), Rect(0, 0, 40, 97));
    EXPECT_EQ(bottom->getRect(), Rect(0, 107, 40, 193));

    const UIWidgetPtr inlineRow = make();
    inlineRow->setDisplay(DisplayType::InlineFlex);
    inlineRow->setWidth(std::string_view("auto"));
    inlineRow->setHeight(std::string_view("auto"));
    inlineRow->setPadding(4);
    inlineRow->setMinWidth(20);
    item(inlineRow, "30px", "10px");
    item(inlineRow, "50px", "12px");
    LayoutFlex::update(inlineRow);
    // Auto sizes take the content: width 30 + 50 + 4 * 2 = 88, height the taller 12 + 4 * 2 = 20;
    // the minimum width of 20 does not bind.
    EXPECT_EQ(inlineRow->getSize(), Size(88, 20));
}

TEST_F(FlexLayout, LeavesHiddenAndAbsoluteChildrenOutAndKeepsAnEmptyContainer)
{
    const UIWidgetPtr container = flexRow(300, 20);
    const UIWidgetPtr hidden = item(container, "100px", "20px");
    const UIWidgetPtr absolute = item(container, "100px", "20px");
    const UIWidgetPtr shown = item(container, "100px", "20px");
    hidden->setDisplay(DisplayType::None);
    absolute->setPositionKind(PositionKind::Absolute);
    absolute->move(7, 7);
    LayoutFlex::update(container);
    // Neither the display-none nor the absolute sibling takes a place in the row, so the shown
    // item starts at 0 and the absolute one keeps the position it was moved to.
    EXPECT_EQ(shown->getX(), 0);
    EXPECT_EQ(absolute->getPosition(), Point(7, 7));
    EXPECT_FALSE(hidden->isVisible());

    const UIWidgetPtr empty = flexRow(120, 40);
    LayoutFlex::update(empty);
    // With no items the container keeps the size its rect gave it.
    EXPECT_EQ(empty->getSize(), Size(120, 40));
}

TEST_F(FlexLayout, AnItemScriptThatDropsASiblingDuringTheRunLeavesItLaidOutUntilTheRunEnds)
{
    const UIWidgetPtr container = flexRow(300, 20);
    const UIWidgetPtr first = item(container, "50px", "20px");
    first->move(5, 5);
    std::weak_ptr<UIWidget> dropped;
    {
        // Held only by the container's children and the script's global.
        const UIWidgetPtr victim = UIWidget::create();
        container->addChild(victim);
        victim->setWidth(std::string_view("60px"));
        victim->setHeight(std::string_view("20px"));
        dropped = victim;
        g_lua.pushObject(victim);
        g_lua.setGlobal("victim");
    }
    const UIWidgetPtr last = item(container, "70px", "20px");
    g_lua.pushObject(container);
    g_lua.setGlobal("row");
    g_lua.pushObject(first);
    g_lua.setGlobal("first");
    // The anchored child gives the first item a layout, which calls its script when the run moves it.
    runLua("w(nil, first):addAnchor(AnchorLeft, 'parent', AnchorLeft)");
    poll(); // nothing but the container and the script holds the victim now
    runLua(R"(
      first.onLayoutUpdate = function()
        if victim then
          row:removeChild(victim)
          victim = nil
          collectgarbage()
        end
      end
    )");

    // The script runs when the run moves the first item from (5, 5) and removes the victim while
    // the run is still placing the row.
    LayoutFlex::update(container);

    // The removal itself takes effect at once: two children are left.
    EXPECT_EQ(container->getChildCount(), 2);
    EXPECT_EQ(first->getRect(), Rect(0, 0, 50, 20));
    // The last item still starts at 50 + 60 = 110, so the victim kept its place in the line for
    // the rest of this run.
    EXPECT_EQ(last->getRect(), Rect(110, 0, 70, 20));
    poll(); // the geometry events hold their widgets too
    runLua("collectgarbage()");
    // The widget can only be freed once the pending events are polled and Lua collects the
    // script's copy.
    EXPECT_TRUE(dropped.expired());
}

TEST_F(FlexLayout, AMovedItemHasTheAutomaticSizesBelowItMarkedForTheNextSizeUpdate)
{
    const UIWidgetPtr box = make();
    const UIWidgetPtr inner = make(box);
    inner->setWidth(std::string_view("12px"));
    inner->setHeight(std::string_view("fit-content"));
    int width = 0, height = 0;
    // Resolving the fit-content height sets a nonzero stamp and clears needsResolve, so the later
    // marking can be seen.
    inner->computeFlexIntrinsicSize(width, height, -1); // resolves its height
    ASSERT_FALSE(inner->getHeightDimension().needsResolve);
    ASSERT_NE(inner->getHeightDimension().stamp, 0u);

    // Outside a run nothing is queued.
    LayoutFlex::queueRelayout(box);
    // queueRelayout outside a flex run queues nothing, so the flush leaves the resolved height as
    // it was.
    LayoutFlex::flushRelayouts();
    EXPECT_FALSE(inner->getHeightDimension().needsResolve);

    const UIWidgetPtr container = flexRow(200, 50);
    container->addChild(box);
    box->setWidth(std::string_view("100px"));
    box->setHeight(std::string_view("40px"));
    // Placing the box at (30, 30) makes the run move it to (0, 0), which is what marks the
    // automatic sizes below it.
    box->move(30, 30);
    LayoutFlex::update(container);
    EXPECT_EQ(box->getPosition(), Point(0, 0));
    EXPECT_TRUE(inner->getHeightDimension().needsResolve);
    EXPECT_EQ(inner->getHeightDimension().stamp, 0u);
    EXPECT_FALSE(inner->getWidthDimension().needsResolve); // a fixed width stays as it is
}

TEST_F(FlexLayout, StyleKeysStoreTheFlexValues)
{
    const UIWidgetPtr widget = make();
    applyKeys(widget, {{"flex-flow", "wrap column row"},
                       {"justify-content", "right"},
                       {"align-items", "bottom"},
                       {"align-content", "space-evenly"},
                       {"gap", "12px"},
                       {"row-gap", "-5"},
                       {"flex-grow", "2"},
                       {"flex-shrink", "-1"},
                       {"order", "-3"},
                       {"align-self", "auto"}});
    // In "wrap column row" the later direction word replaces the earlier one, so the direction
    // ends as Row.
    EXPECT_EQ(widget->getFlexWrap(), FlexWrap::Wrap);
    EXPECT_EQ(widget->getFlexDirection(), FlexDirection::Row);
    EXPECT_EQ(widget->getJustifyContent(), JustifyContent::FlexEnd);
    EXPECT_EQ(widget->getAlignItems(), AlignItems::FlexEnd);
    EXPECT_EQ(widget->getAlignContent(), AlignContent::SpaceEvenly);
    // The gap key sets the column gap to 12, and row-gap "-5" then leaves the row gap at 0, not
    // negative.
    EXPECT_EQ(widget->getRowGap(), 0);
    EXPECT_EQ(widget->getColumnGap(), 12);
    EXPECT_FLOAT_EQ(widget->getFlexGrow(), 2.0f);
    // A negative shrink is stored as 0 while the order keeps its -3.
    EXPECT_FLOAT_EQ(widget->getFlexShrink(), 0.0f);
    EXPECT_EQ(widget->getOrder(), -3);
    EXPECT_EQ(widget->getAlignSelf(), AlignSelf::Auto);

    // Extra spaces between flex-flow words are accepted; an unknown align-self word falls back to
    // Stretch, and the em unit leaves the basis Auto.
    applyKeys(widget, {{"flex-flow", "column   wrap-reverse"}, {"align-self", "sideways"}, {"flex-basis", "10em"}});
    EXPECT_EQ(widget->getFlexDirection(), FlexDirection::Column);
    EXPECT_EQ(widget->getFlexWrap(), FlexWrap::WrapReverse);
    EXPECT_EQ(widget->getAlignSelf(), AlignSelf::Stretch);
    EXPECT_EQ(widget->getFlexBasis(), (FlexBasis{FlexBasis::Auto, 0.0f}));
}

TEST_F(FlexLayout, NumbersThatDoNotCastStopTheStyle)
{
    const UIWidgetPtr widget = make();
    widget->setId("flexy");
    for (const char* key : {"flex-grow", "flex-shrink", "order"}) {
        for (const char* text : {"abc", "nan"}) {
            SCOPED_TRACE(std::string(key) + ": " + text);
            LogMark mark;
            // The align-self key comes after the bad number, so the expected Auto shows that one
            // failed cast stops the rest of the style.
            applyKeys(widget, {{key, text}, {"align-self", "center"}});
            EXPECT_THAT(mark.texts(Fw::LogError),
                        ElementsAre(HasSubstr(std::string("failed to cast node value '") + text + "' to type '")));
            EXPECT_EQ(widget->getAlignSelf(), AlignSelf::Auto);
        }
    }
    // No refused value was stored: grow and shrink keep their defaults of 0 and 1.
    EXPECT_FLOAT_EQ(widget->getFlexGrow(), 0.0f);
    EXPECT_FLOAT_EQ(widget->getFlexShrink(), 1.0f);
}

TEST_F(FlexLayout, ValueParsersMapTheirWords)
{
    struct BasisCase
    {
        const char* text;
        FlexBasis expected;
    };
    // Basis text is trimmed and read without regard to case, a bare number counts as pixels,
    // "10em" and "nan" give Auto, and "infpx" gives 0 pixels.
    for (const BasisCase& c : std::initializer_list<BasisCase>{{" 50% ", {FlexBasis::Percent, 50}},
                                                               {"AUTO", {FlexBasis::Auto, 0}},
                                                               {"content", {FlexBasis::Content, 0}},
                                                               {"12.5px", {FlexBasis::Pixels, 12.5f}},
                                                               {"30", {FlexBasis::Pixels, 30}},
                                                               {"10em", {FlexBasis::Auto, 0}},
                                                               {"nan", {FlexBasis::Auto, 0}},
                                                               {"infpx", {FlexBasis::Pixels, 0}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseFlexBasis(c.text), c.expected);
    }
    EXPECT_EQ(parseGapLength("normal"), 0);
    EXPECT_EQ(parseGapLength(" 12px "), 12);
    EXPECT_EQ(parseGapLength("1.5em"), 2);
    EXPECT_EQ(parseGapLength("auto"), 0);
    EXPECT_EQ(parseJustifyContent("left"), JustifyContent::FlexStart);
    EXPECT_EQ(parseJustifyContent("SPACE-AROUND"), JustifyContent::SpaceAround);
    // Align-items text is not trimmed, so the leading space turns "center" into the fallback
    // Stretch.
    EXPECT_EQ(parseAlignItems(" center"), AlignItems::Stretch); // not trimmed
    EXPECT_EQ(parseAlignSelf("top"), AlignSelf::FlexStart);
}

TEST_F(FlexLayout, TheShorthandSetsGrowShrinkAndBasis)
{
    struct Case
    {
        const char* text;
        float grow, shrink;
        FlexBasis basis;
    };
    // A single number sets grow with shrink 1 and a basis of 0 pixels, two numbers set grow and
    // shrink, and negative numbers end as 0.
    for (const Case& c : std::initializer_list<Case>{{"AuTo", 1, 1, {FlexBasis::Auto, 0}},
                                                     {"none", 0, 0, {FlexBasis::Auto, 0}},
                                                     {"2", 2, 1, {FlexBasis::Pixels, 0}},
                                                     {"1 0", 1, 0, {FlexBasis::Pixels, 0}},
                                                     {"10px", 10, 10, {FlexBasis::Pixels, 10}},
                                                     {"3 2 25%", 3, 2, {FlexBasis::Percent, 25}},
                                                     {"-2 -1", 0, 0, {FlexBasis::Pixels, 0}}}) {
        SCOPED_TRACE(c.text);
        const UIWidgetPtr widget = make();
        applyKeys(widget, {{"flex", c.text}});
        EXPECT_FLOAT_EQ(widget->getFlexGrow(), c.grow);
        EXPECT_FLOAT_EQ(widget->getFlexShrink(), c.shrink);
        EXPECT_EQ(widget->getFlexBasis(), c.basis);
    }
}

TEST_F(FlexLayout, IntrinsicSizeAddsGapsAndBreaksInlineLines)
{
    const UIWidgetPtr row = make();
    row->setDisplay(DisplayType::Flex);
    row->setGaps(0, 8);
    const UIWidgetPtr column = make();
    column->setDisplay(DisplayType::Flex);
    column->setFlexDirection(FlexDirection::Column);
    column->setGaps(8, 0);
    for (int size : {10, 20, 30}) {
        item(row, std::to_string(size) + "px", "5px");
        item(column, "5px", std::to_string(size) + "px");
    }
    int width = 0, height = 0;
    row->computeFlexIntrinsicSize(width, height, -1);
    // The row adds two gaps of 8 between its items: 10 + 20 + 30 + 16 = 76, height the tallest
    // item's 5; the column is the same along the other axis.
    EXPECT_EQ(width, 76);
    EXPECT_EQ(height, 5);
    width = height = 0;
    column->computeFlexIntrinsicSize(width, height, -1);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 76);

    // Inline children break where the available width runs out, and an out-of-date automatic width
    // resolves to the widest line.
    const UIWidgetPtr block = make();
    block->setDisplay(DisplayType::Block);
    block->setRect(Rect(0, 0, 100, 10));
    for (int i = 0; i < 3; ++i)
        item(block, "40px", std::to_string(10 + i) + "px");
    width = height = 0;
    block->computeFlexIntrinsicSize(width, height, -1);
    // In the 100-wide block two 40s fit on a line and the third breaks: width 80, height the first
    // line's taller 11 plus the second line's 12.
    EXPECT_EQ(width, 80);
    EXPECT_EQ(height, 11 + 12);

    block->setWidth(std::string_view("fit-content"));
    width = height = 0;
    // With 100 available, the fit-content width resolves to the widest line, 80, and is stored as
    // the widget's width.
    block->computeFlexIntrinsicSize(width, height, 100);
    EXPECT_EQ(block->getWidth(), 80);
    EXPECT_EQ(block->getWidthDimension().computed, 80);
    EXPECT_FALSE(block->getWidthDimension().needsResolve);
}

TEST_F(FlexLayout, DisplayNoneHidesAndAnotherDisplayShowsAgain)
{
    const UIWidgetPtr widget = make();
    // A new widget starts out Inline.
    EXPECT_EQ(widget->getDisplay(), DisplayType::Inline);
    widget->setDisplay(DisplayType::None);
    EXPECT_FALSE(widget->isExplicitlyVisible());
    widget->setDisplay(DisplayType::Flex);
    EXPECT_TRUE(widget->isExplicitlyVisible());
    EXPECT_TRUE(widget->isFlexContainer());
}

} // namespace
