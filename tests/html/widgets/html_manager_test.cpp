/*
 * Tests the HTML manager g_html: loading module files into numbered documents, building widgets
 * and text runs under a parent, mapping tags and attributes to styles, running the script hooks,
 * building fragments into a document, and mirroring widget-tree edits on the HTML nodes. Each test
 * loads through the HtmlWidgetsTest fixture, then checks widgets, nodes and the strings that
 * calls() returns for the hooks the Lua side received. State shared between a load and its checks
 * lives in the globals g_html, g_ui and g_lua. Warnings are caught with LogMark, and Lua errors
 * with pcall.
 */
#include "html/widgets/html_widgets_fixture.h"

#include <set>

#include "core/logger.h"
#include "support/log_history.h"
#include "html/widgets/html_widget_builder.h"
#include "ui/ui_widget.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST_F(HtmlWidgetsTest, LoadGivesDocumentIdsInOrder)
{
    // An empty text makes no document: 0 is the failure id, and the document count stays at zero.
    EXPECT_EQ(loadText("", "empty.html"), 0u);
    EXPECT_EQ(g_html.getDocumentCount(), 0u);

    writeModuleFile("box.html", "<html><div id='box'>text</div></html>");
    // A null parent puts the document's root widget under the UI root, as the parent check below
    // shows.
    const uint32_t first = g_html.load("m", "box.html", nullptr);
    const uint32_t second = g_html.load("m", "box.html", nullptr);
    EXPECT_GT(first, 0u);
    // Loading one file twice gives two documents with consecutive ids and separate root widgets.
    EXPECT_EQ(second, first + 1);
    const UIWidgetPtr firstBox = g_html.getRootWidget(first);
    const UIWidgetPtr secondBox = g_html.getRootWidget(second);
    ASSERT_TRUE(firstBox && secondBox);
    EXPECT_NE(firstBox, secondBox);
    EXPECT_EQ(firstBox->getParent(), g_ui.getRootWidget());

    // Destroying one document destroys only its own root widget; the other document's widgets
    // stay.
    g_html.destroy(first);
    EXPECT_TRUE(firstBox->isDestroyed());
    EXPECT_FALSE(secondBox->isDestroyed());
    // A second destroy of the same id is accepted, and the id then answers no root widget.
    g_html.destroy(first);
    EXPECT_EQ(g_html.getRootWidget(first), nullptr);
    // Ids are never handed out again.
    EXPECT_EQ(g_html.load("m", "box.html", nullptr), second + 1);

    // A document without <html> is kept, but builds nothing.
    const uint32_t bare = loadText("<div>x</div>", "bare.html");
    // The id is positive, so the document counts as loaded even though no root widget answers for
    // it.
    EXPECT_GT(bare, 0u);
    EXPECT_EQ(g_html.getRootWidget(bare), nullptr);
}

TEST_F(HtmlWidgetsTest, BuildsElementsAndTextsUnderTheParent)
{
    // The root widget is the first element inside <html>, the div, which takes its id attribute as
    // widget id and gets a generated html id beginning with "html_".
    const uint32_t id = loadText("<html><div id='outer' class='c'><p>Hello <b>you</b></p><!-- note --></div></html>");
    const UIWidgetPtr outer = g_html.getRootWidget(id);
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->getId(), "outer");
    EXPECT_THAT(outer->getHtmlId(), ::testing::StartsWith("html_"));
    EXPECT_EQ(outer->getHtmlDocumentId(), id);
    EXPECT_EQ(outer->getHtmlNode()->getWidget(), outer);
    // The comment builds nothing.
    ASSERT_EQ(outer->getChildCount(), 1);
    // Text runs become widgets of their own: "Hello " and the b element are the paragraph's two
    // children.
    const UIWidgetPtr paragraph = outer->getChildByIndex(1);
    ASSERT_EQ(paragraph->getChildCount(), 2);
    const UIWidgetPtr text = paragraph->getChildByIndex(1);
    EXPECT_EQ(text->getText(), "Hello ");
    EXPECT_TRUE(text->isPhantom());
    EXPECT_FALSE(text->isFocusable());
    EXPECT_EQ(text->getTextAlign(), Fw::AlignTopLeft);

    // Every widget has its own html id.
    std::set<std::string> htmlIds;
    for (const UIWidgetPtr& widget : {outer, paragraph, text, paragraph->getChildByIndex(2)})
        htmlIds.insert(widget->getHtmlId());
    // Four distinct widgets give four distinct html ids; any repeat would shrink the set.
    EXPECT_EQ(htmlIds.size(), 4u);
}

TEST_F(HtmlWidgetsTest, TagsMapToWidgetStyles)
{
    // One node serves every case; styleOf clears its attributes each time so a type from an
    // earlier case cannot leak into the next.
    const HtmlNodePtr node = HtmlNode::create();
    const auto styleOf = [&node](const std::string& tag, const std::string& type) {
        node->attributes.clear();
        if (!type.empty())
            node->attributes["type"] = type;
        return htmlTagToWidgetStyle(tag, *node);
    };
    EXPECT_EQ(styleOf("select", ""), "QtComboBox");
    EXPECT_EQ(styleOf("hr", ""), "HorizontalSeparator");
    EXPECT_EQ(styleOf("input", "radio"), "QtCheckBox");
    EXPECT_EQ(styleOf("input", "checkbox"), "QtCheckBox");
    // The type match is case sensitive: "CHECKBOX" falls through to the plain text edit, just as a
    // missing type does.
    EXPECT_EQ(styleOf("input", "CHECKBOX"), "TextEdit");
    EXPECT_EQ(styleOf("input", ""), "TextEdit");
    EXPECT_EQ(styleOf("textarea", ""), "MultilineTextEdit");
    EXPECT_EQ(styleOf("table", ""), "UIHTML");
    // A tag without a mapping of its own, such as span, keeps its tag name as the style.
    EXPECT_EQ(styleOf("span", ""), "span");

    // A style the UI manager does not know builds a UIHTML widget.
    const uint32_t id = loadText("<html><select><option value='1'>One</option></select></html>");
    // The select's style, QtComboBox, is such an unknown style here, so the widget is built as
    // UIHTML.
    EXPECT_EQ(g_html.getRootWidget(id)->getStyleName(), "UIHTML");
}

TEST_F(HtmlWidgetsTest, MissingLinkedSheetRaisesAndKeepsTheDocument)
{
    writeModuleFile("page.html", "<link href='x.css'><html><div id='d'></div></html>");
    try {
        // load throws a std::exception whose message names the sheet's path under the module's
        // /modules/m directory.
        g_html.load("m", "page.html", nullptr);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("unable to open file '/modules/m/x.css'"));
    }
    // The document stays registered after the throw, so the count is one even though load never
    // returned an id.
    EXPECT_EQ(g_html.getDocumentCount(), 1u);

    // From a script the error reaches the caller as a Lua error.
    runLua("ok, message = pcall(g_html.load, 'm', 'page.html')");
    // pcall catches the error, so ok is false and message holds the same text the C++ exception
    // gave.
    EXPECT_FALSE(evalLua<bool>("ok"));
    EXPECT_THAT(evalLua<std::string>("message"), HasSubstr("unable to open file '/modules/m/x.css'"));
}

TEST_F(HtmlWidgetsTest, HooksRunInTheirOrder)
{
    writeModuleFile("page.html", R"(<script>first()</script><script>last()</script>
<html><div id='list'><span *for="item in items" *for-finished="done">{{item}}</span></div>
<select id='pick'><option value='a'>A</option><!--c--><option value='b'>B</option></select></html>)");
    g_html.load("m", "page.html", nullptr);
    const std::vector<std::string> hooks = calls();
    ASSERT_FALSE(hooks.empty());
    // The *for hook receives the module, the loop expression, the element's own markup and the
    // *for-finished value.
    EXPECT_THAT(hooks, Contains("for m item in items <span>{{item}}</span> 0 done"));
    EXPECT_THAT(hooks, Contains("option A a"));
    // The comment between the two options still reaches the option hook with empty text and value,
    // so two options give three option calls.
    EXPECT_THAT(hooks, Contains("option  "));
    EXPECT_THAT(hooks, Contains("option B b"));
    // Of the two scripts only the last reaches the hook, with its code and markup, and it is
    // called exactly once.
    EXPECT_THAT(hooks, Contains("script m last() <script>last()</script>"));
    EXPECT_EQ(std::count_if(hooks.begin(), hooks.end(), [](const std::string& c) { return c.starts_with("option"); }), 3);
    EXPECT_EQ(std::count_if(hooks.begin(), hooks.end(), [](const std::string& c) { return c.starts_with("script"); }), 1);
    // Created widgets are told after the script hook, the div before the select.
    const auto position = [&hooks](const std::string& text) {
        return std::find(hooks.begin(), hooks.end(), text) - hooks.begin();
    };
    // The div's create hook shows its markup with the span's *for attributes no longer present.
    const auto divCreated = position("create div m <div id=\"list\"><span>{{item}}</span></div>");
    EXPECT_LT(position("script m last() <script>last()</script>"), divCreated);
    // position answers hooks.size() when the text is absent, so this proves the div's create call
    // was recorded.
    EXPECT_LT(divCreated, static_cast<long>(hooks.size()));
}

TEST_F(HtmlWidgetsTest, AnEmptyLastScriptSuppressesTheHook)
{
    // The last script is empty, so no script hook is called at all, although the first script has
    // code.
    loadText("<script>a()</script><script></script><html><div></div></html>");
    for (const std::string& call : calls())
        EXPECT_FALSE(call.starts_with("script")) << call;
}

TEST_F(HtmlWidgetsTest, AttributesReachTheWidget)
{
    // The style attribute is split on semicolons; the empty part and the part without a colon
    // ("junk") leave no inline style.
    const uint32_t id = loadText(R"html(<html><div id='box' style="a: 1; ; b: 2; junk" *style="x" onclick="f()"
  *for-x="1" data-k="v" anchor="a"></div></html>)html");
    const UIWidgetPtr box = g_html.getRootWidget(id);
    ASSERT_TRUE(box);
    EXPECT_THAT(box->getHtmlNode()->inlineStyles,
                ElementsAre(std::pair<const std::string, std::string>("a", "1"),
                            std::pair<const std::string, std::string>("b", "2")));
    std::vector<std::string> attributes;
    for (const std::string& call : calls()) {
        if (call.starts_with("attribute"))
            attributes.push_back(call);
    }
    // Sorting makes the check independent of the order in which attributes are reported.
    std::sort(attributes.begin(), attributes.end());
    // Only *style, renamed *mergeStyle, and data-k reach the attribute hook; id, style, onclick,
    // *for-x and anchor do not.
    EXPECT_THAT(attributes, ElementsAre("attribute *mergeStyle x false m", "attribute data-k v false m"));
    EXPECT_TRUE(box->getHtmlNode()->attributesApplied);
}

TEST_F(HtmlWidgetsTest, PresentationalAttributesBecomeStyles)
{
    const uint32_t id = loadText(R"(<html><table id='t' cellpadding='4' border='2' width='50%'>
<tr><td id='cell' width='40' align='center'>x</td></tr></table><img id='pic' width='40' src='a.png'></html>)");
    // Several top-level elements: the first the query finds is not the table.
    const HtmlNodePtr tableElement = g_html.findDocument(id)->root->getElementById("t");
    ASSERT_TRUE(tableElement);
    const UIWidgetPtr table = tableElement->getWidget();
    ASSERT_TRUE(table);
    const HtmlNodePtr cell = table->getHtmlNode()->getElementById("cell");
    ASSERT_TRUE(cell && cell->getWidget());
    // The cell's width gains "px", the table's cellpadding becomes the cell's padding, and the
    // table's border gives the cell a 1px grey border.
    EXPECT_EQ(cell->inlineStyles.at("width"), "40px");
    EXPECT_EQ(cell->inlineStyles.at("padding"), "4px");
    EXPECT_EQ(cell->inlineStyles.at("border-width"), "1px");
    EXPECT_EQ(cell->inlineStyles.at("border-color"), "#808080");
    EXPECT_EQ(cell->inlineStyles.at("text-align"), "center");
    const HtmlNodePtr& tableNode = table->getHtmlNode();
    // The table keeps its own border as 2px and its percentage width unchanged.
    EXPECT_EQ(tableNode->inlineStyles.at("border-width"), "2px");
    EXPECT_EQ(tableNode->inlineStyles.at("width"), "50%");

    std::vector<std::string> attributes;
    for (const std::string& call : calls()) {
        if (call.starts_with("attribute"))
            attributes.push_back(call);
    }
    // Consumed attributes stay away from the script; an img's width goes both ways.
    std::sort(attributes.begin(), attributes.end());
    // src reaches the script as image-source, and the img's width reaches it as image-width while
    // also becoming a 40px inline width.
    EXPECT_THAT(attributes, ElementsAre("attribute image-source a.png false m", "attribute image-width 40 false m"));
    EXPECT_EQ(tableNode->getElementById("pic")->inlineStyles.at("width"), "40px");
}

TEST_F(HtmlWidgetsTest, StyleSheetsAndInlineStylesCascade)
{
    // The linked sheet marks #a's width important and gives p a colour; #a's colour is red.
    writeModuleFile("look.css", "#a { color: red; width: 10px !important } p { color: green }");
    const uint32_t id = loadText(R"(<style>#a { height: 5px }</style><link href="look.css">
<html><div id='a' style='width: 30px'><p>t</p><span>s</span></div></html>)");
    const UIWidgetPtr a = g_html.getRootWidget(id);
    ASSERT_TRUE(a);
    const HtmlNodePtr& node = a->getHtmlNode();
    // The height comes from the page's own <style> element, which applies alongside the linked
    // sheet.
    EXPECT_EQ(node->getStyle("height"), "5px");
    // The style attribute beats an important sheet value.
    EXPECT_EQ(node->getStyle("width"), "30px");
    // The winning width also sizes the widget: its width dimension is 30.
    EXPECT_EQ(a->getWidthDimension().number, 30);
    const HtmlNodePtr span = node->children.at(1);
    // The span has no rule of its own and shows #a's red, while the p's own rule gives it green in
    // place of red.
    EXPECT_EQ(span->getStyle("color"), "red");
    EXPECT_EQ(node->children.at(0)->getStyle("color"), "green");
}

// Of a selector list, each element takes the state of its own selector: the first colour always, the second
// only while hovered.
TEST_F(HtmlWidgetsTest, GroupedStateSelectorsColourEachElementByItsOwn)
{
    const uint32_t id =
        loadText("<style>#e, #f:hover { color: #ff00ff }</style><html><div><p id='e'>x</p><p id='f'>y</p></div></html>");
    const UIWidgetPtr box = g_html.getRootWidget(id);
    ASSERT_TRUE(box);
    const Color magenta(0xFF, 0x00, 0xFF);
    // #e takes magenta at once; #f, which is not hovered, does not.
    EXPECT_EQ(box->getChildById("e")->getColor(), magenta);
    EXPECT_NE(box->getChildById("f")->getColor(), magenta);
}

TEST_F(HtmlWidgetsTest, DuplicateIdsAreReassigned)
{
    LogMark mark;
    // LogMark collects only the log lines written after it, so the one duplicate gives exactly one
    // warning.
    const uint32_t id = loadText("<html><div><p id='x'></p><p id='x'></p></div></html>");
    const std::vector<std::string> warnings = mark.texts(Fw::LogWarning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], ::testing::MatchesRegex(
                                 R"(\[m\] Duplicate id 'x' detected\. Widget id reassigned to 'html_[0-9]+'\.)"));
    // The document's index holds the later element: the first one gives way.
    const UIWidgetPtr box = g_html.getRootWidget(id);
    // The renamed widget's id equals its html id, the html_ number that the warning names.
    EXPECT_EQ(box->getChildByIndex(1)->getId(), box->getChildByIndex(1)->getHtmlId());
    EXPECT_EQ(box->getChildByIndex(2)->getId(), "x");
}

// Two top-level elements of one fragment with one id: the index of the document holds neither yet, but the
// later one still gives way to its sibling, so the flow's sibling anchors reach the element they name.
TEST_F(HtmlWidgetsTest, DuplicateIdsAmongAFragmentsElementsAreReassigned)
{
    const uint32_t id =
        loadText("<html><div id='host' style='display: block; width: 200px; height: 100px'></div></html>");
    const UIWidgetPtr host = g_html.getRootWidget(id);
    ASSERT_TRUE(host);
    LogMark mark;
    // Inline styles: the document's sheets reach only the fragment's last element, the one linked into it.
    const std::string twin = "<div id='twin' style='display: block; width: auto; height: 10px'></div>";
    // Concatenating the markup makes two top-level elements built by one call.
    g_html.createWidgetFromHTML(twin + twin, host, id);
    const std::vector<std::string> warnings = mark.texts(Fw::LogWarning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("Duplicate id 'twin' detected"));
    ASSERT_EQ(host->getChildCount(), 2);
    const UIWidgetPtr first = host->getChildByIndex(1);
    const UIWidgetPtr second = host->getChildByIndex(2);
    EXPECT_EQ(first->getId(), "twin");
    EXPECT_EQ(second->getId(), second->getHtmlId());

    drainLayout();
    // Boxes are measured from the host's corner, so the host's own place on the screen does not
    // matter.
    const Rect origin = host->getRect();
    const auto box = [&origin](const UIWidgetPtr& widget) {
        const Rect r = widget->getRect();
        return fmt::format("{},{} {}x{}", r.left() - origin.left(), r.top() - origin.top(), r.width(), r.height());
    };
    // Both take the host's 200 pixel width for width auto and stack: the second starts at 10,
    // under the first's 10 pixel height.
    EXPECT_EQ(box(first), "0,0 200x10");
    EXPECT_EQ(box(second), "0,10 200x10");
}

TEST_F(HtmlWidgetsTest, RadioInputsOfOneNameShareAGroup)
{
    const uint32_t id = loadText(R"(<html><div><input type='radio' name='g' id='r1'><input type='radio' name='g' id='r2'>
<input type='radio' name='h' id='r3'></div></html>)");
    // Two distinct names, g and h, make two groups; r1 and r2 join the same one.
    EXPECT_EQ(evalLua<int>("groupsMade"), 2);
    std::vector<std::string> joins;
    for (const std::string& call : calls()) {
        if (call.starts_with("join"))
            joins.push_back(call);
    }
    EXPECT_THAT(joins, ElementsAre("join group1 r1", "join group1 r2", "join group2 r3"));
    g_html.destroy(id);
    // Destroying the document destroys the last group the script side made.
    EXPECT_TRUE(evalLua<bool>("made[#made]:isDestroyed()"));
}

TEST_F(HtmlWidgetsTest, FragmentsBuildInsideTheirDocument)
{
    const uint32_t id = loadText("<style>.k { color: blue }</style><html><div id='host'><p id='one'></p></div></html>");
    const UIWidgetPtr host = g_html.getRootWidget(id);
    ASSERT_TRUE(host);
    // Making host a Lua global lets the script call the fragment methods on it.
    g_lua.pushObject(host);
    g_lua.setGlobal("host");

    // At the end, first, at a position; the document's sheets style them, a fragment's sheet that call only.
    runLua(R"(
      last = host:append('<span id="end" class="k">e</span>')
      first = host:prepend('  <span id="start">s</span> ')
      middle = host:insert(3, '<style>.m { color: red }</style><span id="mid" class="m">m</span>')
      later = host:append('<span id="later" class="m">l</span>')
    )");
    // append returns the widget it built.
    EXPECT_EQ(evalLua<std::string>("last:getId()"), "end");
    std::vector<std::string> order;
    for (const UIWidgetPtr& child : host->getChildren())
        order.push_back(child->getId());
    // The blanks around the prepended span build no widgets, and insert(3, ...) puts mid in third
    // place.
    EXPECT_THAT(order, ElementsAre("start", "one", "mid", "end", "later"));
    std::vector<std::string> nodeOrder;
    for (const HtmlNodePtr& node : host->getHtmlNode()->children)
        nodeOrder.push_back(node->getAttr("id"));
    EXPECT_THAT(nodeOrder, ElementsAre("start", "one", "mid", "end", "later"));
    const HtmlNodePtr root = host->getHtmlNode()->getRoot();
    EXPECT_EQ(root->getElementById("end")->getStyle("color"), "blue");
    EXPECT_EQ(root->getElementById("mid")->getStyle("color"), "red");
    // later has class m but no colour: the sheet in mid's fragment styled that call only.
    EXPECT_EQ(root->getElementById("later")->getStyle("color"), "");

    // Queries and removal by selector.
    EXPECT_EQ(evalLua<int>("#host:querySelectorAll('span')"), 4);
    EXPECT_EQ(evalLua<std::string>("host:querySelector('.k'):getId()"), "end");
    // remove answers how many elements it took out: mid and later. This leaves three children and
    // drops mid from the document's index.
    EXPECT_EQ(evalLua<int>("host:remove('span.m')"), 2);
    EXPECT_EQ(host->getChildCount(), 3);
    EXPECT_EQ(root->getElementById("mid"), nullptr);

    // html replaces the children.
    runLua("replaced = host:html('<b id=\"only\">x</b>')");
    EXPECT_EQ(host->getChildCount(), 1);
    EXPECT_EQ(evalLua<std::string>("replaced:getId()"), "only");
}

// What a fragment returns is its last top-level widget, also when a comment or a directive follows it; that
// widget is linked into the document and told it was created.
TEST_F(HtmlWidgetsTest, AFragmentReturnsItsLastBuiltWidget)
{
    const uint32_t id = loadText("<html><div id='host'></div></html>");
    const UIWidgetPtr host = g_html.getRootWidget(id);
    ASSERT_TRUE(host);
    // Each case pairs a fragment with the id of the widget it should return; an empty id means
    // null. In the second case the *for span after the p does not count.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<p id='c'>hello</p><!-- end -->", "c"},
        {"<b id='x'></b><p id='f'></p><span *for='i in items'></span>", "f"},
        {"<!-- only -->", ""},
    };
    for (const auto& [fragment, builtId] : cases) {
        // Clearing the calls lets each case check only the create hooks of its own fragment.
        clearCalls();
        const UIWidgetPtr built = g_html.createWidgetFromHTML(fragment, host, id);
        if (builtId.empty()) {
            EXPECT_EQ(built, nullptr) << fragment;
            continue;
        }
        ASSERT_TRUE(built) << fragment;
        EXPECT_EQ(built->getId(), builtId);
        EXPECT_EQ(host->querySelector("#" + builtId), built) << fragment;
        // The returned p is told it was created, which shows it was linked into the document.
        EXPECT_THAT(calls(), Contains(HasSubstr("create p m"))) << fragment;
    }
}

TEST_F(HtmlWidgetsTest, WidgetsNotBuiltFromHtmlAnswerEmpty)
{
    // plain is not built from HTML. Every fragment call answers nil or zero and leaves its one
    // child, except html, which still clears the children.
    runLua(R"(
      plain = w('plain')
      w('child', plain)
      eq(plain:isOnHtml(), false)
      eq(plain:append('<b>x</b>'), nil)
      eq(plain:prepend('<b>x</b>'), nil)
      eq(plain:insert(1, '<b>x</b>'), nil)
      eq(plain:querySelector('b'), nil)
      eq(#plain:querySelectorAll('b'), 0)
      eq(plain:remove('b'), 0)
      eq(plain:getChildCount(), 1)
      eq(plain:html('<b>x</b>'), nil)
      eq(plain:getChildCount(), 0)
    )");
    const uint32_t id = loadText("<html><div></div></html>");
    // A null parent, a parent outside the document, or an unknown document id each give null.
    EXPECT_EQ(g_html.createWidgetFromHTML("<b>x</b>", nullptr, id), nullptr);
    EXPECT_EQ(g_html.createWidgetFromHTML("<b>x</b>", g_ui.getRootWidget(), id), nullptr);
    EXPECT_EQ(g_html.createWidgetFromHTML("<b>x</b>", g_html.getRootWidget(id), id + 100), nullptr);
}

TEST_F(HtmlWidgetsTest, WidgetTreeEditsAreMirroredOnTheNodes)
{
    // The ul is the root widget; its three li children mirror the node list checked by nodeIds.
    const uint32_t id = loadText("<html><ul id='list'><li id='a'></li><li id='b'></li><li id='c'></li></ul></html>");
    const UIWidgetPtr list = g_html.getRootWidget(id);
    ASSERT_TRUE(list);
    const auto nodeIds = [&list] {
        std::vector<std::string> ids;
        for (const HtmlNodePtr& node : list->getHtmlNode()->children)
            ids.push_back(node->getAttr("id"));
        return ids;
    };
    const UIWidgetPtr a = list->getChildById("a");
    const UIWidgetPtr b = list->getChildById("b");
    const UIWidgetPtr c = list->getChildById("c");

    // Child indexes start at 1, so moving a to index 3 makes it last.
    list->moveChildToIndex(a, 3);
    EXPECT_THAT(nodeIds(), ElementsAre("b", "c", "a"));
    // lowerChild moves a to the front and raiseChild moves it to the back, and the nodes follow
    // each time.
    list->lowerChild(a);
    EXPECT_THAT(nodeIds(), ElementsAre("a", "b", "c"));
    list->raiseChild(a);
    EXPECT_THAT(nodeIds(), ElementsAre("b", "c", "a"));
    // reorderChildren sets the whole order at once.
    list->reorderChildren({c, b, a});
    EXPECT_THAT(nodeIds(), ElementsAre("c", "b", "a"));
    list->removeChild(b);
    EXPECT_THAT(nodeIds(), ElementsAre("c", "a"));
    list->insertChild(1, b);
    EXPECT_THAT(nodeIds(), ElementsAre("b", "c", "a"));
    // Destroying a widget removes its node from the parent's children and from the document's id
    // index, so neither a lookup nor a query finds c.
    c->destroy();
    EXPECT_THAT(nodeIds(), ElementsAre("b", "a"));
    EXPECT_EQ(list->getHtmlNode()->getRoot()->getElementById("c"), nullptr);
    EXPECT_EQ(list->querySelector("#c"), nullptr);
    EXPECT_EQ(list->querySelector("#a"), a);
}

TEST_F(HtmlWidgetsTest, TerminateForgetsDocumentsButKeepsWidgets)
{
    const uint32_t id = loadText("<html><div></div></html>");
    const UIWidgetPtr widget = g_html.getRootWidget(id);
    // terminate forgets the documents but leaves their widgets alive.
    g_html.terminate();
    EXPECT_EQ(g_html.getDocumentCount(), 0u);
    EXPECT_FALSE(widget->isDestroyed());
    // init sets the manager up again so later code finds it working.
    g_html.init();
}

// A build that raises leaves no insert position behind: the next append goes to the end.
TEST_F(HtmlWidgetsTest, ARaisingBuildLeavesNoInsertPosition)
{
    const uint32_t id = loadText("<html><div id='host'><p id='one'></p><p id='two'></p></div></html>");
    const UIWidgetPtr host = g_html.getRootWidget(id);
    ASSERT_TRUE(host);
    g_lua.pushObject(host);
    g_lua.setGlobal("host");

    // The fragment's sheet link cannot be read.
    runLua("ok, message = pcall(host.insert, host, 1, \"<html></html><link href='missing.css'>\")");
    EXPECT_FALSE(evalLua<bool>("ok"));
    EXPECT_THAT(evalLua<std::string>("message"), HasSubstr("unable to open file '/modules/m/missing.css'"));

    // A position left from the failed insert would put end before one; the orders below show it
    // appended after two in both the widgets and the nodes.
    runLua("host:append('<span id=\"end\"></span>')");
    std::vector<std::string> order;
    for (const UIWidgetPtr& child : host->getChildren())
        order.push_back(child->getId());
    EXPECT_THAT(order, ElementsAre("one", "two", "end"));
    std::vector<std::string> nodeOrder;
    for (const HtmlNodePtr& node : host->getHtmlNode()->children)
        nodeOrder.push_back(node->getAttr("id"));
    EXPECT_THAT(nodeOrder, ElementsAre("one", "two", "end"));
}
