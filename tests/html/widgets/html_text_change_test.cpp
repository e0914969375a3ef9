// A text changed on a loaded page lays the page out as loading it with that text does, and a text that keeps
// its box leaves the rest of the page alone. Real fonts: every glyph of "fixed" is 6 px wide.
#include <string>
#include <vector>

#include "html/widgets/html_manager.h"
#include "ui/html_layout_queue.h"
#include "ui/widget_text_fixture.h"

namespace {

// No user-agent sheet: the displays the pages rely on are written out.
constexpr std::string_view PageSheet = R"(<style>
div, p, ul, li { display: block; width: auto; height: auto; }
span, b { display: inline; }
#page { width: 300px; }
.name { display: inline-block; width: 60px; }
.box { display: inline-block; padding: 2px; }
.flex { display: flex; }
.flex span { display: block; }
.left { float: left; }
.narrow { width: 72px; }
li:nth-child(2) { height: 20px; }
li:nth-child(2) + li { margin-top: 3px; }
</style>
)";

struct TextChange
{
    const char* name;
    // The page's body, with "@" where the changing text goes.
    const char* body;
    // The element whose text changes: its first child, the text, is set as a script sets it.
    const char* labelId;
    const char* before;
    const char* after;
};

std::string pageWith(const TextChange& change, const std::string& text)
{
    std::string body = change.body;
    body.replace(body.find('@'), 1, text);
    return std::string(PageSheet) + "<html><div id='page'>" + body + "</div></html>";
}

const std::vector<TextChange>& textChanges()
{
    static const std::vector<TextChange> changes = {
        {"same width", "<div><span class='name'>Gold</span><span id='v'>@</span></div><div>after</div>", "v", "1234",
         "5678"},
        {"wider text that wraps",
         "<p class='narrow'>some <span id='v'>@</span> words</p><p>next paragraph</p><div>after</div>", "v", "12",
         "1234567 12345678 1234"},
        {"narrower text", "<p class='narrow'>a <span id='v'>@</span> b</p><div>after</div>", "v",
         "1234567 12345678 1234", "1"},
        {"in an inline-block",
         "<div><span class='box' id='v'>@</span><span class='box'>next</span><span class='box'>last</span></div>"
         "<div>after</div>",
         "v", "ab", "abcdefgh"},
        {"in a flex item", "<div class='flex'><span id='v'>@</span><span>next</span></div><div>after</div>", "v",
         "ab", "abcdefghij"},
        {"in a float", "<div><div class='left' id='v'>@</div><div>beside the float</div></div><div>after</div>",
         "v", "ab", "abcdefghij klmnop"},
        {"under nth-child and sibling selectors",
         "<ul><li>one</li><li id='v'>@</li><li>three</li><li>four</li></ul><div>after</div>", "v", "two",
         "twenty two"},
        {"same width under nth-child and sibling selectors",
         "<ul><li>one</li><li id='v'>@</li><li>three</li><li>four</li></ul><div>after</div>", "v", "two", "owt"},
    };
    return changes;
}

} // namespace

class HtmlTextChangeTest : public WidgetTextTest
{
protected:
    void SetUp() override
    {
        WidgetTextTest::SetUp();
        if (HasFatalFailure())
            return;
        runLua("UIHTML = { create = function() local widget = UIWidget.create() made[#made + 1] = widget "
               "return widget end }");
        g_html.init();
    }

    void TearDown() override
    {
        for (const uint32_t document : m_documents)
            g_html.destroy(document);
        drainLayout();
        g_html.terminate();
        WidgetTextTest::TearDown();
    }

    static void drainLayout()
    {
        for (int i = 0; i < 8; ++i)
            g_dispatcher.poll();
    }

    // The page's root node, loaded into a new 800 x 800 host after the relayout settled.
    HtmlNodePtr load(const std::string& page)
    {
        const UIWidgetPtr host = makeWidget();
        g_ui.getRootWidget()->addChild(host);
        host->setRect(Rect(0, 0, 800, 800));
        const std::string file = "page" + std::to_string(m_documents.size()) + ".html";
        writeFile("modules/m/" + file, page);
        const uint32_t document = g_html.load("m", file, host);
        m_documents.push_back(document);
        drainLayout();
        return document ? g_html.findDocument(document)->root : nullptr;
    }

    // Every widget under the page in document order: its node, box and text.
    static std::vector<std::string> boxes(const HtmlNodePtr& root)
    {
        std::vector<std::string> lines;
        const HtmlNodePtr page = root ? root->getElementById("page") : nullptr;
        if (!page || !page->getWidget())
            return {"no page"};
        for (const UIWidgetPtr& widget : page->getWidget()->recursiveGetChildren()) {
            const HtmlNodePtr& node = widget->getHtmlNode();
            const Rect rect = widget->getRect();
            lines.push_back((node && node->type == HtmlNode::Element ? node->tag : std::string("text")) + " " +
                            std::to_string(rect.left()) + "," + std::to_string(rect.top()) + " " +
                            std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + " '" +
                            widget->getText() + "'");
        }
        return lines;
    }

    static UIWidgetPtr textOf(const HtmlNodePtr& root, const std::string& id)
    {
        const HtmlNodePtr element = root ? root->getElementById(id) : nullptr;
        if (!element || element->children.empty())
            return nullptr;
        return element->children.front()->getWidget();
    }

    std::vector<uint32_t> m_documents;
};

// Each change ends with the boxes of the page loaded fresh with the new text.
TEST_F(HtmlTextChangeTest, ChangedTextLaysThePageOutAsLoadingItDoes)
{
    for (const TextChange& change : textChanges()) {
        SCOPED_TRACE(change.name);
        const HtmlNodePtr changed = load(pageWith(change, change.before));
        const UIWidgetPtr label = textOf(changed, change.labelId);
        ASSERT_TRUE(label);
        label->setText(change.after);
        drainLayout();
        const HtmlNodePtr fresh = load(pageWith(change, change.after));
        EXPECT_EQ(boxes(changed), boxes(fresh));
        // And back: a second change starts from a page a change laid out.
        label->setText(change.before);
        drainLayout();
        EXPECT_EQ(boxes(changed), boxes(load(pageWith(change, change.before))));
    }
}

// A text of the same size is laid out in its box at once: nothing is queued for the relayout, and the page
// is already as loading it with that text makes it.
TEST_F(HtmlTextChangeTest, TextOfTheSameSizeQueuesNoRelayout)
{
    const TextChange& sameWidth = textChanges().front();
    const HtmlNodePtr root = load(pageWith(sameWidth, sameWidth.before));
    const UIWidgetPtr label = textOf(root, sameWidth.labelId);
    ASSERT_TRUE(label);

    label->setText(sameWidth.after);
    EXPECT_FALSE(isHtmlLayoutEventPending());
    EXPECT_EQ(htmlLayoutQueueSize(), 0u);
    EXPECT_EQ(label->getTextSize(), Size(4 * GlyphWidth, GlyphHeight));
    const std::vector<std::string> inPlace = boxes(root);
    EXPECT_EQ(inPlace, boxes(load(pageWith(sameWidth, sameWidth.after))));

    // A wider one asks for the relayout.
    label->setText("123456");
    EXPECT_TRUE(isHtmlLayoutEventPending());
    drainLayout();
    label->setText(sameWidth.after);
    drainLayout();
    EXPECT_EQ(boxes(root), inPlace);
}

// A text that wraps to more lines in a box whose width it does not set (a fixed-width paragraph, a table cell
// sized by its table) makes that box taller, and the ancestors whose height fits their content follow: when
// the page loads with the text and when a script sets it.
TEST_F(HtmlTextChangeTest, AncestorsFollowTheHeightOfAWrappedText)
{
    struct Box
    {
        const char* name;
        // "@" is the text of #v; #o is an ancestor whose height fits its content.
        const char* body;
    };
    const std::vector<Box> boxesOfText = {
        {"fixed-width paragraph", "<div id='o'><p class='narrow' id='v'>@</p></div><div>after</div>"},
        {"table cell",
         "<div id='o'><table style='width: 100px'><tr><td id='v'>@</td><td>eeeeeeee</td></tr></table></div>"
         "<div>after</div>"},
    };
    // Two lines in the 72 px paragraph and in the column the table gives it.
    const std::string wrapped = "aaa bbb ccc ddd";
    const auto pageOf = [](const Box& box, const std::string& text) {
        std::string body = box.body;
        body.replace(body.find('@'), 1, text);
        return std::string(PageSheet) +
               "<style>table { display: table; width: auto; height: auto; }"
               "tr { display: table-row; width: auto; height: auto; }"
               "td { display: table-cell; width: auto; height: auto; }</style>"
               "<html><div id='page'>" +
               body + "</div></html>";
    };
    const auto heights = [](const HtmlNodePtr& root) {
        std::vector<int> result;
        for (const UIWidgetPtr& widget : {textOf(root, "v"), root->getElementById("v")->getWidget(),
                                          root->getElementById("o")->getWidget(),
                                          root->getElementById("page")->getWidget()})
            result.push_back(widget->getHeight());
        return result;
    };
    // The text, its element, the ancestor and the page (the ancestor and a line after it).
    const std::vector<int> twoLines = {2 * GlyphHeight, 2 * GlyphHeight, 2 * GlyphHeight, 3 * GlyphHeight};
    const std::vector<int> oneLine = {GlyphHeight, GlyphHeight, GlyphHeight, 2 * GlyphHeight};
    for (const Box& box : boxesOfText) {
        SCOPED_TRACE(box.name);
        EXPECT_EQ(heights(load(pageOf(box, wrapped))), twoLines) << "loaded";

        const HtmlNodePtr changed = load(pageOf(box, "aa"));
        EXPECT_EQ(heights(changed), oneLine);
        textOf(changed, "v")->setText(wrapped);
        drainLayout();
        EXPECT_EQ(heights(changed), twoLines) << "set by a script";
    }
}
