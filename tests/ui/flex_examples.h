// Small flex rows shared by the layout tests and the flex benchmark: each example builds a container of px
// items, lays it out and reports each item's "x,y,w,h" relative to the container's content box.
// Logic thread only; the caller destroys nothing (each run destroys its own tree).
#pragma once

#include <string>
#include <vector>

#include "ui/ui_flex_layout.h"
#include "ui/ui_widget.h"

struct FlexExampleItem
{
    std::string width = "0px";
    float grow = 0.0f;
    float shrink = 1.0f;
    int maxWidth = -1;
    int order = 0;
};

struct FlexExample
{
    std::string name;
    int innerWidth = 400;
    std::vector<FlexExampleItem> items;
    FlexWrap wrap = FlexWrap::NoWrap;
    int gap = 0;
    JustifyContent justify = JustifyContent::FlexStart;
    std::vector<std::string> expected; // per item in child order, "x,y,w,h"
};

inline const std::vector<FlexExample>& flexExamples()
{
    static const std::vector<FlexExample> examples = {
        {.name = "grow 1, 1, 2",
         .items = {{.grow = 1}, {.grow = 1}, {.grow = 2}},
         .expected = {"0,0,100,20", "100,0,100,20", "200,0,200,20"}},
        {.name = "grow with the first item at most 50",
         .items = {{.grow = 1, .maxWidth = 50}, {.grow = 1}, {.grow = 2}},
         .expected = {"0,0,50,20", "50,0,117,20", "167,0,233,20"}},
        {.name = "300 and 300 shrunk into 400",
         .items = {{.width = "300px"}, {.width = "300px"}},
         .expected = {"0,0,200,20", "200,0,200,20"}},
        {.name = "100 and 300 shrunk into 300",
         .innerWidth = 300,
         .items = {{.width = "100px"}, {.width = "300px"}},
         .expected = {"0,0,75,20", "75,0,225,20"}},
        {.name = "three 100s wrapped in 300 with a gap of 10",
         .innerWidth = 300,
         .items = {{.width = "100px"}, {.width = "100px"}, {.width = "100px"}},
         .wrap = FlexWrap::Wrap,
         .gap = 10,
         // The two lines share the spare height (align-content stretch): the second starts at 45 + 10.
         .expected = {"0,0,100,20", "110,0,100,20", "0,55,100,20"}},
        {.name = "two 150s spaced around in 400",
         .items = {{.width = "150px"}, {.width = "150px"}},
         .justify = JustifyContent::SpaceAround,
         .expected = {"25,0,150,20", "225,0,150,20"}},
        {.name = "two 220s that do not shrink, centred in 400",
         .items = {{.width = "220px", .shrink = 0}, {.width = "220px", .shrink = 0}},
         .justify = JustifyContent::Center,
         .expected = {"-20,0,220,20", "200,0,220,20"}},
        {.name = "order 2, 1, 1 in 300",
         .innerWidth = 300,
         .items = {{.width = "100px", .order = 2}, {.width = "100px", .order = 1}, {.width = "100px", .order = 1}},
         .expected = {"200,0,100,20", "0,0,100,20", "100,0,100,20"}},
    };
    return examples;
}

// The container sits at (10, 20) with paddings 5 (left) and 7 (top), so positions are checked against the
// content box, not the widget's corner.
inline UIWidgetPtr buildFlexExample(const FlexExample& example)
{
    const UIWidgetPtr container = UIWidget::create();
    container->setDisplay(DisplayType::Flex);
    container->setPaddingLeft(5);
    container->setPaddingRight(3);
    container->setPaddingTop(7);
    container->setPaddingBottom(1);
    container->setRect(Rect(10, 20, example.innerWidth + 8, 100 + 8));
    container->setFlexWrap(example.wrap);
    container->setGaps(example.gap, example.gap);
    container->setJustifyContent(example.justify);
    for (const FlexExampleItem& spec : example.items) {
        const UIWidgetPtr item = UIWidget::create();
        container->addChild(item);
        item->setWidth(std::string_view(spec.width));
        item->setHeight(std::string_view("20px"));
        item->setFlexGrow(spec.grow);
        item->setFlexShrink(spec.shrink);
        item->setMaxWidth(spec.maxWidth);
        item->setOrder(spec.order);
    }
    return container;
}

// Each item's rectangle as "x,y,w,h" from the container's content box, in child order.
inline std::vector<std::string> flexItemRects(const UIWidgetPtr& container)
{
    const int originX = container->getX() + container->getPaddingLeft();
    const int originY = container->getY() + container->getPaddingTop();
    std::vector<std::string> rects;
    for (const UIWidgetPtr& item : container->getChildren()) {
        rects.push_back(std::to_string(item->getX() - originX) + "," + std::to_string(item->getY() - originY) + "," +
                        std::to_string(item->getWidth()) + "," + std::to_string(item->getHeight()));
    }
    return rects;
}

inline std::vector<std::string> layOutFlexExample(const FlexExample& example)
{
    const UIWidgetPtr container = buildFlexExample(example);
    LayoutFlex::update(container);
    std::vector<std::string> rects = flexItemRects(container);
    container->destroy();
    return rects;
}
