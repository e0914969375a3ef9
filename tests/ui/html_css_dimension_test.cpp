/*
 * Tests how applying a CSS width or height text to a widget fills its length record and size. It
 * checks which lengths resolve at once and which wait for a size update, and which relayout flags
 * each change sets. Record flattens a CssLength into unit, number, computed and pending, so one
 * EXPECT_EQ compares a whole record and gtest can print it on failure; the stamp is checked on its
 * own. SizeRequest and FlowRequest name the two flags that hasRequest reads back and that poll
 * drains through the fixture's recording flow relayout.
 */
#include "ui/html_layout_fixture.h"

using HtmlDimension = HtmlLayoutTest;

namespace {

// Comparable snapshot of a CssLength without its stamp; the defaulted == compares all four fields.
struct Record
{
    CssUnit unit;
    int32_t number;
    int32_t computed;
    bool pending;
    bool operator==(const Record&) const = default;
};

// Prints the unit as its integer value so a mismatching Record shows up readably in gtest output.
std::ostream& operator<<(std::ostream& out, const Record& r)
{
    return out << "{unit " << static_cast<int>(r.unit) << ", number " << r.number << ", computed " << r.computed
               << ", pending " << r.pending << "}";
}

// needsResolve becomes pending; the stamp is left out, so tests assert it separately.
Record recordOf(const CssLength& length) { return {length.unit, length.number, length.computed, length.needsResolve}; }

// The two flag bits tested through hasRequest: a pending size update and a pending flow relayout.
constexpr uint64_t SizeRequest = UIWidget::PropSizeUpdatePending;
constexpr uint64_t FlowRequest = UIWidget::PropDisplayRelayoutPending;

} // namespace

TEST_F(HtmlDimension, FixedLengthsSizeTheContentBoxAndKeepTheText)
{
    const UIWidgetPtr widget = html("w", plain("root"));
    widget->resize(10, 10);
    widget->setPaddingLeft(4);
    widget->setPaddingRight(6);
    // A stored entry with a non-empty source and both flags set, to show that applying the width
    // overwrites the whole entry.
    widget->getHtmlNode()->sheetStyles["styles"]["width"] = HtmlStyleValue{"1px", "html_9", true, true};

    // Surrounding blanks are trimmed and the unit is read case-insensitively. The record's number
    // is 50 plus paddings 4 and 6, which is 60; computed keeps 50, and only the width changes, to
    // 60.
    widget->applyCssDimension(true, "  50PX \t");
    EXPECT_EQ(recordOf(widget->getWidthDimension()), (Record{CssUnit::Px, 60, 50, false}));
    EXPECT_EQ(widget->getWidthDimension().stamp, 0u);
    EXPECT_EQ(widget->getSize(), Size(60, 10));
    // The node's entry now holds the lowercased, trimmed text, with an empty source and neither
    // flag.
    const HtmlStyleValue& stored = widget->getHtmlNode()->sheetStyles.at("styles").at("width");
    EXPECT_EQ(stored.value, "50px");
    EXPECT_TRUE(stored.source.empty());
    EXPECT_FALSE(stored.important || stored.universal);

    struct Case
    {
        std::string text;
        CssUnit unit;
        int size;
    };
    // Heights: no vertical paddings here. em is sized like px.
    const std::vector<Case> cases = {
        {"12.5px", CssUnit::Px, 13}, {"2.5EM", CssUnit::Em, 3}, {"abc", CssUnit::Px, 0}, {"30", CssUnit::Px, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        widget->applyCssDimension(false, c.text);
        EXPECT_EQ(recordOf(widget->getHeightDimension()), (Record{c.unit, c.size, c.size, false}));
        EXPECT_EQ(widget->getHeight(), c.size);
    }
    // The node keeps the last text as given; no unit is appended to a bare number.
    EXPECT_EQ(widget->getHtmlNode()->getStyle("height"), "30");

    // A widget outside HTML gets the number alone and has no node to write to.
    const UIWidgetPtr other = plain("plain");
    // Padding 5 is not added without an HTML node, so the width is exactly 50.
    other->setPadding(5);
    other->applyCssDimension(true, "50px");
    EXPECT_EQ(other->getWidth(), 50);
    EXPECT_EQ(other->getWidthDimension().number, 50);
}

TEST_F(HtmlDimension, OtherLengthsWaitAsTheDisplayAndPositionAllow)
{
    struct Case
    {
        std::string name;
        std::string text;
        bool isWidth;
        DisplayType display;
        bool withParent;
        bool absolute;
        Record record;
    };
    // Auto width on a block or list-item waits only when there is a parent. Table, inline and
    // absolute auto widths, and an auto height, become fit-content. An inline percent width is
    // left unresolved with no request, while an inline-block percent height waits. computed stays
    // -1 throughout.
    const std::vector<Case> cases = {
        {"block width", "auto", true, DisplayType::Block, true, false, {CssUnit::Auto, 0, -1, true}},
        {"block width without parent", "auto", true, DisplayType::Block, false, false, {CssUnit::Auto, 0, -1, false}},
        {"list-item width", "auto", true, DisplayType::ListItem, true, false, {CssUnit::Auto, 0, -1, true}},
        {"table width", "auto", true, DisplayType::Table, true, false, {CssUnit::FitContent, 0, -1, true}},
        {"inline width", "auto", true, DisplayType::Inline, false, false, {CssUnit::FitContent, 0, -1, true}},
        {"block height", "auto", false, DisplayType::Block, true, false, {CssUnit::FitContent, 0, -1, true}},
        {"absolute block width", "auto", true, DisplayType::Block, true, true, {CssUnit::FitContent, 0, -1, true}},
        {"fit-content", "fit-content", true, DisplayType::Inline, true, false, {CssUnit::FitContent, 0, -1, true}},
        {"inline percent", "50%", true, DisplayType::Inline, true, false, {CssUnit::Percent, 50, -1, false}},
        {"inline-block percent", "50%", false, DisplayType::InlineBlock, true, false, {CssUnit::Percent, 50, -1, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr widget = html(c.name, c.withParent ? plain("parent") : nullptr);
        widget->setDisplay(c.display);
        if (c.absolute)
            widget->setPositionKind(PositionKind::Absolute);
        // Sized before applying, so the size check below shows that none of these lengths changes
        // it.
        widget->resize(30, 20);
        widget->applyCssDimension(c.isWidth, c.text);
        const CssLength& length = c.isWidth ? widget->getWidthDimension() : widget->getHeightDimension();
        EXPECT_EQ(recordOf(length), c.record);
        EXPECT_EQ(length.stamp, 0u);
        EXPECT_EQ(widget->getSize(), Size(30, 20));
        // The size-update flag is set exactly when the record is pending.
        EXPECT_EQ(hasRequest(widget, SizeRequest), c.record.pending);
    }
}

TEST_F(HtmlDimension, HtmlWidgetsAskForTheUpdatesTheirSizeNeeds)
{
    const UIWidgetPtr parent = html("parent", plain("root"));
    const UIWidgetPtr widget = html("w", parent);
    const UIWidgetPtr sibling = html("sibling", parent);
    plain("content", widget)->resize(20, 10);
    // The fit-content width is measured from the 20-wide child during the poll. The stamp holds
    // the generation of that drain, and the drain then advances the generation by one.
    widget->setDimensionUnit(true, CssUnit::FitContent, 0);
    poll();
    EXPECT_EQ(widget->getWidth(), 20);
    EXPECT_EQ(widget->getWidthDimension().stamp, currentLayoutGeneration() - 1);

    // A fixed size of a block needs no size update, but the flow around it changes; the stamp starts over.
    widget->setDisplay(DisplayType::Block);
    poll();
    widget->setDimensionUnit(true, CssUnit::Px, 40);
    // Only the widget and its HTML sibling are flagged for flow; the parent gets neither flag.
    EXPECT_FALSE(hasRequest(widget, SizeRequest));
    EXPECT_EQ(widget->getWidthDimension().stamp, 0u);
    EXPECT_TRUE(hasRequest(widget, FlowRequest));
    EXPECT_TRUE(hasRequest(sibling, FlowRequest));
    EXPECT_FALSE(hasRequest(parent, FlowRequest | SizeRequest));
    poll();

    // A flex container lays its items out again for a fixed size too.
    widget->setDisplay(DisplayType::Flex);
    poll();
    // An em height on a flex container, unlike a px width on a block, does flag a size update.
    widget->setDimensionUnit(false, CssUnit::Em, 20);
    EXPECT_TRUE(hasRequest(widget, SizeRequest));
    poll();

    // Without a node nothing is queued.
    const UIWidgetPtr other = plain("plain", parent);
    other->setDimensionUnit(true, CssUnit::FitContent, 0);
    EXPECT_FALSE(hasRequest(other, SizeRequest));
    // The plain widget's change does not flag its HTML sibling for flow either.
    EXPECT_FALSE(hasRequest(sibling, FlowRequest));
}

// The value of a fixed HTML record holds its paddings; applying it again must not add them once more, and a
// size given before the paddings follows them.
TEST_F(HtmlDimension, PaddingsAreCountedOnceWhateverTheOrder)
{
    const UIWidgetPtr widget = html("w", plain("root"));
    widget->setPadding(5);
    // With padding 5 on every side, 100px gives a record number of 110, and 40px gives a height of
    // 50.
    widget->applyCssDimension(true, "100px");
    widget->applyCssDimension(false, "40px");
    // Each position-kind change re-applies the records, and the second one leaves 110x50 rather
    // than adding the paddings again.
    widget->setPositionKind(PositionKind::Absolute);
    widget->setPositionKind(PositionKind::Absolute);
    EXPECT_EQ(widget->getSize(), Size(110, 50));
    EXPECT_EQ(recordOf(widget->getWidthDimension()), (Record{CssUnit::Px, 110, 100, false}));

    // Vertical paddings of 10 make the height 40 + 20 = 60, and left 0 with right 5 makes the
    // width 100 + 5 = 105.
    widget->setPaddingVertical(10);
    widget->setPaddingLeft(0);
    EXPECT_EQ(widget->getSize(), Size(105, 60));
    EXPECT_EQ(recordOf(widget->getHeightDimension()), (Record{CssUnit::Px, 60, 40, false}));

    // A size never given is no fixed size to keep; applied again it is a content size of 0.
    const UIWidgetPtr unsized = html("unsized", plain("root"));
    unsized->resize(30, 20);
    unsized->setPadding(3);
    EXPECT_EQ(unsized->getSize(), Size(30, 20));
    unsized->setPositionKind(PositionKind::Absolute);
    // Re-applied, each axis is a content size of 0 plus paddings 3 + 3 = 6.
    EXPECT_EQ(unsized->getSize(), Size(6, 6));
}
