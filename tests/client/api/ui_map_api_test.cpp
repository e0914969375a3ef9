// The UIMap class as scripts see it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"
#include "client/map/item.h"
#include "client/map/map.h"
#include "client/view/ui_map.h"
#include "ui/ui_manager.h"

namespace {

// Teardown drops the script's reference to the widget before the dispatcher pass and the map
// clean.
class UIMapApiTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        startWorldAt860();
        g_map.init();
    }

    void TearDown() override
    {
        runLua("map = nil");
        g_dispatcher.poll();
        g_map.clean();
        ClientApiTest::TearDown();
    }
};

} // namespace

TEST_F(UIMapApiTest, ScriptsCreateAMapAndZoomIt)
{
    runLua(R"(
        map = UIMap.create()
        changes = {}
        function map:onZoomChange(zoom, old) changes[#changes + 1] = zoom .. '<' .. old end
    )");
    // The zoom starts at 11, and zoomIn moves it to 9, reported as "9<11". setZoom(1000) answers
    // false yet leaves the zoom at 513.
    EXPECT_EQ(evalLua<int>("map:getZoom()"), 11);
    EXPECT_TRUE(evalLua<bool>("map:zoomIn()"));
    EXPECT_EQ(evalLua<std::string>("changes[1]"), "9<11");
    EXPECT_FALSE(evalLua<bool>("map:setZoom(1000)"));
    EXPECT_EQ(evalLua<int>("map:getZoom()"), 513);
    EXPECT_EQ(evalLua<int>("map:getVisibleDimension().height"), 9);
    runLua("map:setCameraPosition({x = 100, y = 200, z = 7})");
    EXPECT_EQ(evalLua<int>("map:getCameraPosition().y"), 200);
    EXPECT_TRUE(evalLua<bool>("map:isKeepAspectRatioEnabled()"));
    EXPECT_TRUE(evalLua<bool>("map.isDraggable ~= nil and map:isDraggable()"));
}

TEST_F(UIMapApiTest, ScriptsTurnWindowPointsIntoPositionsAndTilesAndBack)
{
    const Position camera(100, 100, 7);
    // The widget is made in C++ and handed to Lua as the global map.
    const UIMapPtr widget = UIMap::create();
    g_lua.pushObject(widget);
    g_lua.setGlobal("map");
    // A 482 x 354 rect is set and queued events are run before the camera and the map rect are
    // updated.
    widget->setRect(Rect(0, 0, 482, 354));
    g_dispatcher.poll();
    widget->setCameraPosition(camera);
    widget->updateMapRect();
    g_map.addThing(Item::create(100), camera);

    // The window point 240,176 lands on the camera tile, whose rect spans 225..257 by 161..193,
    // and the corner 0,0 maps to no position. Tiles up to x = 107 are in range; x = 108 is not and
    // gets a rect of width 0.
    EXPECT_EQ(evalLua<int>("map:getPosition({x = 240, y = 176}).x"), 100);
    EXPECT_TRUE(evalLua<bool>("map:getPosition({x = 0, y = 0}) == nil"));
    EXPECT_TRUE(evalLua<bool>("map:getTile({x = 240, y = 176}) == g_map.getTile({x = 100, y = 100, z = 7})"));
    EXPECT_TRUE(evalLua<bool>("map:getTile({x = 0, y = 0}) == nil"));
    EXPECT_EQ(evalLua<std::string>(R"((function()
        local r = map:getTileRect({x = 100, y = 100, z = 7})
        return r.x .. ',' .. r.y .. ',' .. r.width .. 'x' .. r.height
    end)())"), "225,161,32x32");
    EXPECT_EQ(evalLua<int>("map:getTilePoint({x = 100, y = 100, z = 7}).y"), 161);
    EXPECT_EQ(evalLua<int>("map:getTileRect({x = 108, y = 100, z = 7}).width"), 0);
    EXPECT_TRUE(evalLua<bool>("map:isInRange({x = 107, y = 100, z = 7})"));
    EXPECT_FALSE(evalLua<bool>("map:isInRange({x = 108, y = 100, z = 7})"));
    EXPECT_EQ(evalLua<int>("#map:getSpectators(false)"), 0);
    EXPECT_EQ(evalLua<int>("#map:getSightSpectators(true)"), 0);

    runLua("map:setMinimumAmbientLight(0.5)");
    EXPECT_FLOAT_EQ(evalLua<float>("map:getMinimumAmbientLight()"), 0.5f);
    runLua("map:setDrawLights(false)");
    EXPECT_FALSE(evalLua<bool>("map:isDrawingLights()"));
    // The Lua global is cleared before the widget is destroyed.
    runLua("map = nil");
    widget->destroy();
}

TEST_F(UIMapApiTest, ScriptsAttachWidgetsToThingsAndCreatures)
{
    // Detaching a widget destroys it. Setting the information widget to nil destroys the one that
    // was set before.
    runLua(R"(
        creature = Creature.create()
        label = UIWidget.create()
        label:setId('label')
        creature:attachWidget(label)
    )");
    EXPECT_EQ(evalLua<int>("#creature:getAttachedWidgets()"), 1);
    EXPECT_TRUE(evalLua<bool>("creature:getAttachedWidgetById('label') == label"));
    EXPECT_TRUE(evalLua<bool>("creature:getAttachedWidgetById('other') == nil"));
    EXPECT_FALSE(evalLua<bool>("creature:detachWidgetById('other')"));
    EXPECT_TRUE(evalLua<bool>("creature:detachWidget(label)"));
    EXPECT_TRUE(evalLua<bool>("label:isDestroyed()"));

    runLua("info = UIWidget.create(); creature:setWidgetInformation(info)");
    EXPECT_TRUE(evalLua<bool>("creature:getWidgetInformation() == info"));
    runLua("creature:setWidgetInformation(nil)");
    EXPECT_TRUE(evalLua<bool>("creature:getWidgetInformation() == nil and info:isDestroyed()"));
    runLua("creature = nil; label = nil; info = nil");
}

// The minimum ambient light is a share of full light: past 1 it acts as 1 and NaN as 0, where the light byte
// made of it would otherwise wrap or be undefined.
TEST_F(UIMapApiTest, TheMinimumAmbientLightActsAsAShareOfFullLight)
{
    // The map's own light is Light{40, 215}, so a share that works out to less than 40 leaves the
    // grey at 40. For example 0.5 × 255 = 127.5 gives 127, while -1 reads as 0 and NaN as 0, and
    // both keep 40.
    const UIMapPtr widget = UIMap::create();
    g_lua.pushObject(widget);
    g_lua.setGlobal("map");
    g_map.setLight(Light{40, 215});
    struct Case
    {
        const char* light;
        float reads;
        uint8_t grey;
    };
    const Case cases[] = {
        {"0.5", 0.5f, 127}, {"2", 1.0f, 255}, {"1e300", 1.0f, 255}, {"0/0", 0.0f, 40}, {"-1", 0.0f, 40},
    };
    // Each case goes through Lua and checks both the stored share and the light view's global
    // colour.
    for (const Case& c : cases) {
        runLua(std::string("map:setMinimumAmbientLight(") + c.light + ")");
        EXPECT_FLOAT_EQ(evalLua<float>("map:getMinimumAmbientLight()"), c.reads) << c.light;
        EXPECT_EQ(widget->getMapView()->getLightView().getGlobalColor(), Color(c.grey, c.grey, c.grey)) << c.light;
    }
    widget->destroy();
}
