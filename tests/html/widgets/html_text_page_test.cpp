#include "html/widgets/html_widgets_fixture.h"

#include <gmock/gmock.h>

#include "ui/ui_widget.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

std::string textOfFirstChild(const HtmlNodePtr& root, const std::string& id)
{
    const HtmlNodePtr element = root->getElementById(id);
    if (!element || element->children.empty() || !element->children.front()->getWidget())
        return "(no text widget)";
    return element->children.front()->getWidget()->getText();
}

} // namespace

// The text of a page shows its white space as the element's mode says: collapsed by default, kept as written
// with "pre", collapsed but with its line breaks with "pre-line". The mode reaches the text by inheritance.
TEST_F(HtmlWidgetsTest, PageTextFollowsTheWhiteSpaceMode)
{
    const uint32_t id = loadText("<style>#pre { white-space: pre; }</style><html><div id='top'>"
                                 "<div id='plain'>a    b</div>"
                                 "<div id='lines' style='white-space: pre-line'>\n  a  \n  b</div>"
                                 "<div id='pre'>\n  a  b</div></div></html>");
    const HtmlNodePtr root = g_html.findDocument(id)->root;
    EXPECT_EQ(textOfFirstChild(root, "plain"), "a b");
    EXPECT_EQ(textOfFirstChild(root, "lines"), "a \n b");
    EXPECT_EQ(textOfFirstChild(root, "pre"), "  a  b");
}

// An element with "inherit-text" shows its whole text content itself, in place of its children; a bound text
// is handed to the script with the document's module first.
TEST_F(HtmlWidgetsTest, InheritTextTakesTheChildrensTextAndDropsThem)
{
    const uint32_t id = loadText("<style>.own { inherit-text: true; } #off { inherit-text: false; }</style><html>"
                                 "<div id='top'><p id='plain' class='own'>Hello <b>big</b> world</p>"
                                 "<p id='bound' class='own'>{{ name }}</p><p id='off'>x<b>y</b></p></div></html>");
    const HtmlNodePtr root = g_html.findDocument(id)->root;
    const UIWidgetPtr plain = root->getElementById("plain")->getWidget();
    const UIWidgetPtr bound = root->getElementById("bound")->getWidget();
    const UIWidgetPtr off = root->getElementById("off")->getWidget();
    ASSERT_TRUE(plain && bound && off);

    EXPECT_EQ(plain->getText(), "Hello big world");
    EXPECT_EQ(plain->getChildCount(), 0);
    EXPECT_EQ(bound->getChildCount(), 0);
    EXPECT_EQ(off->getChildCount(), 2) << "false leaves the children";

    std::vector<std::string> textBindings;
    for (const std::string& call : calls()) {
        if (call.starts_with("attribute *text"))
            textBindings.push_back(call);
    }
    EXPECT_THAT(textBindings, ElementsAre("attribute *text name false m"));
}

// On a widget that is not built from HTML the key does nothing, whatever its value.
TEST_F(HtmlWidgetsTest, InheritTextIsIgnoredOutsideHtml)
{
    runLua(R"(
      local w = UIWidget.create()
      made[#made + 1] = w
      local child = UIWidget.create()
      w:addChild(child)
      w:applyStyle({['inherit-text'] = 'true', text = 'kept'})
      assert(w:getChildCount() == 1, 'children kept')
      assert(w:getText() == 'kept', w:getText())
    )");
}
