// The UIMap class as scripts see it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"
#include "client/map/map.h"
#include "ui/ui_manager.h"

namespace {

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
    EXPECT_EQ(evalLua<int>("map:getZoom()"), 11);
    EXPECT_TRUE(evalLua<bool>("map:zoomIn()"));
    EXPECT_EQ(evalLua<std::string>("changes[1]"), "9<11");
    EXPECT_FALSE(evalLua<bool>("map:setZoom(1000)"));
    EXPECT_EQ(evalLua<int>("map:getZoom()"), 513);
    EXPECT_EQ(evalLua<int>("map:getVisibleDimension().height"), 9);
    runLua("map:setCameraPosition({x = 100, y = 200, z = 7})");
    EXPECT_EQ(evalLua<int>("map:getCameraPosition().y"), 200);
    EXPECT_TRUE(evalLua<bool>("map:isKeepAspectRatioEnabled()"));
    // The light settings come with the light view.
    EXPECT_TRUE(evalLua<bool>("map.setMinimumAmbientLight == nil"));
    EXPECT_TRUE(evalLua<bool>("map.isDraggable ~= nil and map:isDraggable()"));
}
