// A widget built from HTML that a script takes out of its parent and drops goes with its node; one that a
// script or a document still holds keeps its node, its subtree and its text. Widgets here are plain ones the
// fixture does not record, so only what the test holds keeps them.
#include <memory>
#include <string>
#include <vector>

#include "html/widgets/html_manager.h"
#include "html/widgets/html_widgets_fixture.h"
#include "ui/ui_widget.h"

class HtmlWidgetRelease : public HtmlWidgetsTest
{
protected:
    void SetUp() override
    {
        HtmlWidgetsTest::SetUp();
        runLua("UIHTML = { create = UIWidget.create }");
    }

    // Lets go of every script reference that is garbage and runs what the removals queued.
    void collectGarbage()
    {
        runLua("collectgarbage(); collectgarbage()");
        drainLayout();
        runLua("collectgarbage(); collectgarbage()");
    }

    // Loads the page and names its first element `host` for the scripts.
    uint32_t loadHost(const std::string& html)
    {
        const uint32_t id = loadText(html);
        drainLayout();
        runLua("host = g_html.getRootWidget(" + std::to_string(id) + ")");
        return id;
    }
};

TEST_F(HtmlWidgetRelease, RemovedAndDroppedWidgetGoesWithItsNode)
{
    struct Removal
    {
        const char* name;
        // Fills `removed` with the widgets it takes out of `host`.
        const char* script;
    };
    const std::vector<Removal> removals = {
        {"an element by removeChild", "removed = {host:querySelector('#empty')}; host:removeChild(removed[1])"},
        {"a text by removeChild", "removed = {host:getChildByIndex(2)}; host:removeChild(removed[1])"},
        {"every child by removeChildren", "removed = host:getChildren(); host:removeChildren()"},
    };
    for (const Removal& removal : removals) {
        SCOPED_TRACE(removal.name);
        const uint32_t id = loadHost("<html><div id='host'><span id='empty'></span>words<b></b></div></html>");
        runLua(removal.script);
        std::vector<std::weak_ptr<UIWidget>> widgets;
        std::vector<std::weak_ptr<HtmlNode>> nodes;
        for (const UIWidgetPtr& widget : evalLua<std::vector<UIWidgetPtr>>("removed")) {
            ASSERT_NE(widget->getHtmlNode(), nullptr);
            EXPECT_EQ(widget->getParent(), nullptr);
            widgets.push_back(widget);
            nodes.push_back(widget->getHtmlNode());
        }
        ASSERT_FALSE(widgets.empty());

        runLua("removed = nil");
        collectGarbage();
        for (size_t i = 0; i < widgets.size(); ++i) {
            EXPECT_TRUE(widgets[i].expired()) << "widget " << i;
            EXPECT_TRUE(nodes[i].expired()) << "node " << i;
        }
        runLua("host = nil");
        g_html.destroy(id);
    }
}

TEST_F(HtmlWidgetRelease, HeldWidgetOrNodeStillSeesItsPair)
{
    // A script holding a removed widget reads its node, its children and their text.
    const uint32_t page =
        loadHost("<html><div id='host'><div id='box'><p>one</p>two</div><i id='leaf'></i></div></html>");
    runLua("box = host:querySelector('#box'); leaf = host:querySelector('#leaf')\n"
           "host:removeChild(box); host:removeChild(leaf)");
    collectGarbage();
    const auto box = evalLua<UIWidgetPtr>("box");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->getHtmlNode(), nullptr);
    EXPECT_EQ(box->getHtmlNode()->getTextContent(), "onetwo");
    ASSERT_EQ(box->getChildCount(), 2);
    EXPECT_EQ(box->getChildByIndex(2)->getText(), "two");
    EXPECT_EQ(evalLua<UIWidgetPtr>("box:querySelector('p')"), box->getChildByIndex(1));
    EXPECT_EQ(box->getChildByIndex(1)->getChildByIndex(1)->getText(), "one");
    // The removed leaf has nothing but the script's reference to keep its node.
    const auto leaf = evalLua<UIWidgetPtr>("leaf");
    ASSERT_NE(leaf->getHtmlNode(), nullptr);
    EXPECT_EQ(leaf->getHtmlNode()->tag, "i");
    EXPECT_EQ(leaf->getHtmlNode()->getAttr("id"), "leaf");
    runLua("box:destroy(); box = nil; leaf = nil; host = nil");
    g_html.destroy(page);

    // A document holding a node reaches its widget after a script took the widget out of a parent that has
    // no node, and dropped it; destroying the document still destroys it.
    const uint32_t id = loadText("<html><i id='top'></i></html>");
    drainLayout();
    runLua("top = g_html.getRootWidget(" + std::to_string(id) + ")\n"
           "g_ui.getRootWidget():removeChild(top); top = nil");
    collectGarbage();
    const UIWidgetPtr top = g_html.getRootWidget(id);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->getHtmlNode()->getAttr("id"), "top");
    EXPECT_FALSE(top->isDestroyed());
    g_html.destroy(id);
    EXPECT_TRUE(top->isDestroyed());
}
