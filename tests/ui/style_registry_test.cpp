/*
 * Tests the UI manager's style registry as scripts reach it: declarations of the form Name < Base,
 * unique styles marked with #, name lookups, imports of device and system variants, and how
 * layouts become widget trees. The fixture pins the platform to a Linux desktop so that the
 * variant files chosen are known, and restores the previous device after each test. Files written
 * with writeFile land under dir and are read back through paths beginning with '/'. Logged errors
 * are checked through LogMark instances, each of which reports what was logged since it was made.
 */
#include <fstream>

#include "app/platform/platform.h"
#include "ui/ui_test_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class StyleRegistry : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The device is global, so it is saved here and restored in TearDown; otherwise the pinned
        // device would carry over into later tests.
        savedDevice = g_platform.getDevice();
        g_platform.setDevice({DeviceType::Desktop, OperatingSystem::Linux});
    }

    void TearDown() override
    {
        g_platform.setDevice(savedDevice);
        UiTest::TearDown();
    }

    void writeFile(const std::string& name, const std::string& text)
    {
        // Binary mode writes the text byte for byte, with no newline translation.
        std::ofstream out(dir / name, std::ios::binary);
        out << text;
    }

    Device savedDevice;
};

} // namespace

TEST_F(StyleRegistry, DeclarationsDeriveAndUniqueOnesAreKept)
{
    // Once a unique #Button exists, a plain Button declaration is ignored: its class stays
    // UIButton and plain stays nil. A later #Button declaration does replace it, and a style
    // derived from a unique one is unique too.
    expectPasses({"unique wins", R"(
      g_ui.loadUIFromString('Button < UIButton\n  plain: one\n#Button < UIButton\n  marked: two\n', nil)
      eq(g_ui.getStyle('Button').marked, 'two')
      eq(g_ui.getStyle('Button').__unique, true)
      g_ui.loadUIFromString('Button < UIWidget\n  plain: three\n', nil)
      eq(g_ui.getStyle('Button').__class, 'UIButton')
      eq(g_ui.getStyle('Button').plain, nil)
      local holder = w('holder')
      local main = g_ui.loadUIFromString('#Button < UIWidget\nButton\n  id: main\n', holder)
      eq(main:getId(), 'main')
      eq(g_ui.getStyle('Button').__class, 'UIWidget')
      g_ui.loadUIFromString('Derived < Button\n', nil)
      eq(g_ui.getStyle('Derived').__unique, true)
    )"});
    // Blanks around < are optional.
    expectPasses({"spacing around <", R"(
      g_ui.loadUIFromString('Tight<UIWidget\n  a: x\nLoose  <  UIWidget\n  a: y\n', nil)
      eq(g_ui.getStyle('Tight').a, 'x')
      eq(g_ui.getStyle('Loose').a, 'y')
    )"});
}

TEST_F(StyleRegistry, BadDeclarationsFailTheLoad)
{
    LogMark mark;
    // Two bases, an empty base and an undefined base each fail the whole load with nil and one
    // error, and none of these loads registers Button.
    expectPasses({"bad", R"(
      eq(g_ui.loadUIFromString('Button < A < B\n', nil), nil)
      eq(g_ui.loadUIFromString('Button <\n', nil), nil)
      eq(g_ui.loadUIFromString('Button < Nope\n', nil), nil)
      eq(g_ui.getStyle('Button'), nil)
    )"});
    const auto errors = mark.texts(Fw::LogError);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_THAT(errors[0], HasSubstr("not a valid style declaration"));
    EXPECT_THAT(errors[1], HasSubstr("not a valid style declaration"));
    EXPECT_THAT(errors[2], HasSubstr("base style 'Nope', is not defined"));
}

TEST_F(StyleRegistry, LooksNamesUpExactlyOrInLowerCase)
{
    // An undeclared name starting with UI reads as a style of that class in either case, while 'U'
    // and an undeclared 'Button' read nil. getStyleName matches only the exact name or its
    // lower-case form, so 'WINDOW' finds nothing. clearStyles forgets the declared styles.
    expectPasses({"lookups", R"(
      eq(g_ui.getStyle('UIFoo'), {__class = 'UIFoo'})
      eq(g_ui.getStyle('uifoo'), {__class = 'UIFoo'})
      eq(g_ui.getStyle('U'), nil)
      eq(g_ui.getStyle('Button'), nil)
      g_ui.loadUIFromString('Window < UIWidget\n', nil)
      eq(g_ui.getStyleName('window'), 'Window')
      eq(g_ui.getStyleName('WINDOW'), '')
      eq(g_ui.getStyleClass('window'), 'UIWidget')
      g_ui.clearStyles()
      eq(g_ui.getStyleName('window'), '')
    )"});
}

TEST_F(StyleRegistry, ImportsTheDeviceAndSystemVariantsOfAStyleFile)
{
    writeFile("styles.vtui", "Base < UIWidget\n  from: base\n");
    writeFile("linux.styles.vtui", "Base < UIWidget\n  from: linux\n");
    LogMark mark;
    // With variants on, importing '/styles' reads styles.vtui and linux.styles.vtui, and the linux
    // Base is the one kept. It logs one error for the absent desktop.styles.vtui. A missing plain
    // file returns false and logs the second error.
    expectPasses({"import", R"(
      eq(g_ui.importStyle('/styles', true), true)
      eq(g_ui.getStyle('Base').from, 'linux')
      eq(g_ui.importStyle('/missing.vtui', false), false)
    )"});
    const auto errors = mark.texts(Fw::LogError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], HasSubstr("Failed to import UI styles from '/desktop.styles.vtui'"));
    EXPECT_THAT(errors[1], HasSubstr("Failed to import UI styles from '/missing.vtui'"));
}

TEST_F(StyleRegistry, LoadsTheVariantLayoutAndItsStyles)
{
    writeFile("window.vtui", "Cell < UIWidget\n  kind: base\nUIWidget\n  id: base\n");
    writeFile("window.desktop.vtui", "Cell < UIWidget\n  kind: desktop\nUIWidget\n  id: desktop\n  Cell\n    id: cell\n");
    // loadUI appends the .vtui extension and takes the desktop variant of both the layout and the
    // styles it declares.
    expectPasses({"load", R"(
      local holder = w('holder')
      local window = g_ui.loadUI('/window', holder)
      eq(window:getId(), 'desktop')
      eq(window:getParent(), holder)
      eq(window:getChildById('cell'):getStyle().kind, 'desktop')
    )"});
}

TEST_F(StyleRegistry, ALayoutHasAtMostOneMainWidget)
{
    LogMark mark;
    // Two top-level widgets fail the load. A string holding only styles also returns nil, but logs
    // nothing.
    expectPasses({"two", R"(
      eq(g_ui.loadUIFromString('UIWidget\nUIWidget\n', nil), nil)
    )"});
    EXPECT_THAT(mark.texts(Fw::LogError),
                ElementsAre(HasSubstr("Failed to load UI from string: cannot have multiple main widgets in vtui files")));

    LogMark stylesOnly;
    expectPasses({"styles only", "eq(g_ui.loadUIFromString('Only < UIWidget\\n', nil), nil)"});
    EXPECT_THAT(stylesOnly.texts(), IsEmpty());
}

TEST_F(StyleRegistry, BuildsTreesWithCreateBeforeTheKeysAndSetupAfterTheSubtree)
{
    // onCreate runs before a widget's keys are applied, so Panel's mark is still nil, and before
    // its children exist; onSetup runs after the whole subtree is built. So top, panel and inner
    // are created first and inner is set up. Then panel is set up with mark 7 and one child,
    // second is created and set up, and top is set up last with two children.
    expectPasses({"build", R"(
      UIWidget.onCreate = function(self) record('create', self.mark, self:getChildCount()) end
      UIWidget.onSetup = function(self) record('setup', self:getId(), self.mark, self:getChildCount()) end
      local holder = w('holder')
      local tree = g_ui.loadUIFromString([[
Panel < UIWidget
  &mark: 7
  UIWidget
    id: inner
UIWidget
  id: top
  Panel
    id: panel
  UIWidget
    id: second
]], holder)
      UIWidget.onCreate = nil
      UIWidget.onSetup = nil
      eq(tree:getChildCount(), 2)
      eq(tree:getChildByIndex(1):getId(), 'panel')
      eq(tree:getChildByIndex(1):getChildByIndex(1):getId(), 'inner')
      eq(tree:getStyleName(), 'UIWidget')
      eq(tree:getChildById('panel'):getStyleName(), 'Panel')
    )"});
    EXPECT_THAT(calls(), ElementsAre("create nil 0", "create nil 0", "create nil 0", "setup inner nil 0",
                                     "setup panel 7 1", "create nil 0", "setup second nil 0", "setup top nil 2"));
}

TEST_F(StyleRegistry, CreateWidgetAppendsAndRefusesUndefinedStyles)
{
    // createWidget appends, so after a and b the new widget is third; an undefined style gives
    // nil.
    expectPasses({"create", R"(
      local holder = w('holder')
      w('a', holder) w('b', holder)
      local first = g_ui.createWidget('UIWidget', holder)
      eq(holder:getChildIndex(first), 3)
      eq(g_ui.createWidget('Nope', holder), nil)
    )"});
}

TEST_F(StyleRegistry, AStyleHoldingItselfFailsInsteadOfOverflowingTheStack)
{
    // Loop's style contains a Loop child, so building it would nest without end; the load must
    // stop with an error instead.
    writeFile("loop.vtui", "Loop < UIWidget\n  Loop\nLoop\n");
    LogMark mark;
    expectPasses({"loop", "eq(g_ui.loadUI('/loop', w('holder')), nil)"});
    EXPECT_THAT(mark.texts(Fw::LogError), Contains(HasSubstr("Failed to load UI from '/loop': ")));
}

// Nobody gets a tree that failed halfway: under its parent it would still be drawn and take clicks.
TEST_F(StyleRegistry, AFailedLoadDestroysWhatItBuilt)
{
    // broken.vtui declares a style whose second child names an undefined style.
    writeFile("loop.vtui", "Loop < UIWidget\n  Loop\nLoop\n");
    writeFile("broken.vtui", "Broken < UIWidget\n  UIWidget\n  Nope\n");
    LogMark mark;
    // Each load returns nil, and every widget it built, as counted through onCreate, ends up
    // destroyed. That is 256 widgets for the self-holding style before it gives up, 2 for the top
    // widget and its valid child, and 2 for Broken and its valid child. Neither the root nor
    // holder keeps any of them.
    expectPasses({"failed loads", R"(
      eq(g_ui.importStyle('/broken.vtui', false), true)
      built = {}
      UIWidget.onCreate = function(self) built[#built + 1] = self end
      local root = g_ui.getRootWidget()
      local rootChildren = root:getChildCount()
      local holder = w('holder')
      local loads = {
        {'a style holding itself', function() return g_ui.displayUI('/loop') end, 256},
        {'a child of no style', function()
          return g_ui.loadUIFromString('UIWidget\n  id: top\n  UIWidget\n  Nope\n', holder)
        end, 2},
        {'a created style with a child of no style', function() return g_ui.createWidget('Broken', holder) end, 2},
      }
      for _, load in ipairs(loads) do
        built = {}
        eq(load[2](), nil, load[1])
        eq(#built, load[3], load[1] .. ': widgets built')
        for _, widget in ipairs(built) do eq(widget:isDestroyed(), true, load[1] .. ': destroyed') end
      end
      UIWidget.onCreate = nil
      eq(root:getChildCount(), rootChildren)
      eq(holder:getChildCount(), 0)
    )"});
    // Each failure logs exactly one error, in the order the loads ran.
    EXPECT_THAT(mark.texts(Fw::LogError),
                ElementsAre(HasSubstr("Failed to load UI from '/loop': "),
                            HasSubstr("Failed to load UI from string: 'Nope' is not a defined style"),
                            HasSubstr("Failed to create widget from style 'Broken': 'Nope' is not a defined style")));

    // The node form throws, having destroyed what it built.
    const UIWidgetPtr holder = UIWidget::create();
    // createWidgetFromVTML throws instead of returning nil, and holder is left with no children.
    EXPECT_THROW(g_ui.createWidgetFromVTML(VTMLNode::create("Broken"), holder), stdext::exception);
    EXPECT_EQ(holder->getChildCount(), 0);
    // holder was made with UIWidget::create rather than through the script helper, so the test
    // destroys it itself.
    holder->destroy();
}
