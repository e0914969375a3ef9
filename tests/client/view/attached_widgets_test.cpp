// Widgets attached to things and tiles: the attach and detach steps with their script events, the map's
// record of them, their places over a map view, and a creature's information widget.
#include "client/view/map_view_fixture.h"
#include "ui/ui_widget.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class AttachedWidgetsTest : public MapViewTest
{
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        g_lua.registerClass<UIWidget>();
        mapView->setCameraPosition(Center);
        frame();
    }

    // A widget with an id, whose script events count into the Lua table `events`.
    UIWidgetPtr widget(const std::string& id)
    {
        auto made = UIWidget::create();
        made->setId(id);
        made->setRect(Rect(0, 0, 10, 10));
        g_lua.pushObject(made);
        g_lua.setGlobal("w");
        runLua("events = events or {}\n"
               "function w:onAttached(owner) events[#events + 1] = '" + id + " attached' end\n"
               "function w:onDetached(owner) events[#events + 1] = '" + id + " detached' end\n"
               "w = nil");
        return made;
    }

    std::vector<std::string> events()
    {
        auto taken = evalLua<std::vector<std::string>>("events or {}");
        runLua("events = {}");
        return taken;
    }
};

} // namespace

TEST_F(AttachedWidgetsTest, AWidgetFollowsItsCreatureSquareBySquare)
{
    const CreaturePtr walker = creature(0x10000001);
    g_map.addThing(item(Ground100), Position(101, 100, 7));
    g_map.addThing(item(Ground100), Position(102, 100, 7));
    g_map.addThing(walker, Position(101, 100, 7));
    const UIWidgetPtr label = widget("label");
    walker->attachWidget(label);
    EXPECT_THAT(events(), ElementsAre("label attached"));
    EXPECT_TRUE(g_map.isWidgetAttached(label));
    EXPECT_FALSE(label->isDraggable());
    EXPECT_THAT(walker->getAttachedWidgets(), ElementsAre(label));
    EXPECT_EQ(walker->getAttachedWidgetById("label"), label);
    EXPECT_FALSE(walker->getAttachedWidgetById("other"));

    frame();
    const Point before = label->getRect().topLeft();
    EXPECT_EQ(label->getSize(), Size(10, 10));
    g_map.removeThing(walker);
    g_map.addThing(walker, Position(102, 100, 7));
    frame();
    EXPECT_EQ(label->getRect().topLeft(), before + Point(32, 0));

    // A hidden widget stays where it was.
    label->hide();
    g_map.removeThing(walker);
    g_map.addThing(walker, Position(101, 100, 7));
    frame();
    EXPECT_EQ(label->getRect().topLeft(), before + Point(32, 0));
}

TEST_F(AttachedWidgetsTest, AWidgetFollowsOneOwnerAndEndsWithItsAttachment)
{
    const CreaturePtr first = creature(0x10000001);
    const CreaturePtr second = creature(0x10000002);
    g_map.addThing(first, Position(101, 100, 7));
    g_map.addThing(second, Position(102, 100, 7));
    const UIWidgetPtr label = widget("label");
    first->attachWidget(label);
    // Again on the same owner: nothing; on another: refused with an error.
    first->attachWidget(label);
    second->attachWidget(label);
    EXPECT_THAT(takeErrors(), Contains(HasSubstr("Failed to attach widget label, this widget is already attached to map.")));
    EXPECT_THAT(first->getAttachedWidgets(), ElementsAre(label));
    EXPECT_THAT(second->getAttachedWidgets(), IsEmpty());
    events();

    // Detaching tells the widget and destroys it.
    EXPECT_FALSE(second->detachWidget(label));
    EXPECT_FALSE(first->detachWidgetById("nobody"));
    EXPECT_FALSE(label->isDestroyed());
    EXPECT_TRUE(first->detachWidget(label));
    EXPECT_THAT(events(), ElementsAre("label detached"));
    EXPECT_TRUE(label->isDestroyed());
    EXPECT_FALSE(g_map.isWidgetAttached(label));
    EXPECT_THAT(first->getAttachedWidgets(), IsEmpty());

    // By id.
    const UIWidgetPtr badge = widget("badge");
    second->attachWidget(badge);
    events();
    EXPECT_TRUE(second->detachWidgetById("badge"));
    EXPECT_THAT(events(), ElementsAre("badge detached"));
    EXPECT_TRUE(badge->isDestroyed());

    // A widget destroyed by a script leaves its owner.
    const UIWidgetPtr mark = widget("mark");
    second->attachWidget(mark);
    events();
    mark->destroy();
    EXPECT_THAT(second->getAttachedWidgets(), IsEmpty());
    EXPECT_FALSE(g_map.isWidgetAttached(mark));
    EXPECT_THAT(events(), ElementsAre("mark detached"));

    // So does one that destroys itself while it is told of the attachment.
    g_lua.bindClassMemberFunction<UIWidget>("destroy", &UIWidget::destroy);
    const UIWidgetPtr flash = widget("flash");
    g_lua.pushObject(flash);
    g_lua.setGlobal("w");
    runLua("function w:onAttached(owner) events[#events + 1] = 'flash attached'; self:destroy() end\n"
           "w = nil");
    second->attachWidget(flash);
    EXPECT_TRUE(flash->isDestroyed());
    EXPECT_THAT(second->getAttachedWidgets(), IsEmpty());
    EXPECT_FALSE(g_map.isWidgetAttached(flash));
    EXPECT_THAT(events(), ElementsAre("flash attached", "flash detached"));
}

TEST_F(AttachedWidgetsTest, TheOwnersEndDestroysItsWidgets)
{
    // A cleaned tile tells its widgets.
    const Position at(103, 100, 7);
    g_map.addThing(item(Ground100), at);
    const UIWidgetPtr sign = widget("sign");
    g_map.getTile(at)->attachWidget(sign);
    events();
    g_map.cleanTile(at);
    EXPECT_THAT(events(), ElementsAre("sign detached"));
    EXPECT_TRUE(sign->isDestroyed());

    // A released thing does not.
    CreaturePtr ghost = creature(0x10000003);
    const UIWidgetPtr tag = widget("tag");
    ghost->attachWidget(tag);
    events();
    ghost.reset();
    // Scripts held it through its "onAttached" call.
    g_lua.collectGarbage();
    EXPECT_TRUE(tag->isDestroyed());
    EXPECT_FALSE(g_map.isWidgetAttached(tag));
    EXPECT_THAT(events(), IsEmpty());
}

TEST_F(AttachedWidgetsTest, ACreaturesInformationWidgetIsKeptByTheMapUntilReplaced)
{
    const CreaturePtr walker = creature(0x10000001);
    g_map.addCreature(walker);
    g_map.addThing(walker, Position(101, 100, 7));
    const UIWidgetPtr first = widget("first");
    first->setDraggable(true);
    walker->setWidgetInformation(first);
    EXPECT_EQ(walker->getWidgetInformation(), first);
    EXPECT_FALSE(first->isDraggable());
    EXPECT_TRUE(g_map.isWidgetAttached(first));
    walker->setWidgetInformation(first);
    EXPECT_FALSE(first->isDestroyed());

    const UIWidgetPtr second = widget("second");
    walker->setWidgetInformation(second);
    EXPECT_TRUE(first->isDestroyed());
    EXPECT_FALSE(g_map.isWidgetAttached(first));
    EXPECT_TRUE(g_map.isWidgetAttached(second));

    // The end of the session drops every creature's widget.
    g_map.cleanDynamicThings();
    EXPECT_TRUE(second->isDestroyed());
    EXPECT_FALSE(walker->getWidgetInformation());
}
