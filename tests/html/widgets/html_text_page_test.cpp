#include "html/widgets/html_widgets_fixture.h"

#include "ui/ui_widget.h"

namespace {

std::string textOfFirstChild(const HtmlNodePtr& root, const std::string& id)
{
    const HtmlNodePtr element = root->getElementById(id);
    if (!element || element->children.empty() || !element->children.front()->widget)
        return "(no text widget)";
    return element->children.front()->widget->getText();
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
