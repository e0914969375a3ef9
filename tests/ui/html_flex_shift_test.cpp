// A flex container built from HTML that moves outside a flex pass takes its laid-out content along.
#include "html/html_node.h"
#include "ui/widget_text_fixture.h"

// Moving a flex container outside a flex pass moves its whole content with it at once, text regions included;
// a resize does not (the flex layout places the content again).
TEST_F(WidgetTextTest, MovedFlexContainerCarriesItsContent)
{
    const UIWidgetPtr container = makeWidget();
    container->setHtmlNode(HtmlNode::create());
    container->setDisplay(DisplayType::Flex);
    container->setRect(Rect(0, 0, 200, 100));
    const UIWidgetPtr item = makeWidget();
    item->setHtmlNode(HtmlNode::create());
    container->addChild(item);
    item->setRect(Rect(10, 10, 100, 50));
    const UIWidgetPtr label = makeWidget();
    item->addChild(label);
    label->setRect(Rect(10, 20, 100, 16));
    label->setTextAlign(Fw::AlignTopLeft);
    label->setColoredText("[text-event]go[/text-event]");
    label->setEventListener(EVENT_TEXT_CLICK);
    ASSERT_EQ(label->getTextByPos(Point(12, 22)), "go");

    container->setRect(Rect(30, 5, 200, 100));
    EXPECT_EQ(item->getRect(), Rect(40, 15, 100, 50));
    EXPECT_EQ(label->getRect(), Rect(40, 25, 100, 16));
    EXPECT_EQ(label->getTextByPos(Point(42, 27)), "go");
    EXPECT_EQ(label->getTextByPos(Point(12, 22)), "");

    container->setRect(Rect(0, 0, 300, 100));
    EXPECT_EQ(item->getRect(), Rect(40, 15, 100, 50)) << "a resize moves nothing";
}
