/*
 * Drives g_modules against descriptor files written into the work directory of WorkDirTest,
 * covering discovery and its defaults, descriptor errors, load order by priority and dependencies,
 * dependency failures, sandboxes, unload, device filters, load-later lists, script patterns,
 * reload and auto reload. Each test module appends '+name' or '-name' to the Lua global table
 * order, reset in SetUp, so one joined string shows the whole sequence. TearDown unloads and
 * forgets every module, lets any file check on the thread pool finish and restores the default
 * device before the work directory is torn down.
 */
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/platform/platform.h"
#include "app/thread_pool.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/module_manager.h"
#include "work_dir_fixture.h"

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

class ModuleManagerTest : public WorkDirTest
{
protected:
    void SetUp() override
    {
        WorkDirTest::SetUp();
        // Starts each test with an empty order table once the base fixture is set up.
        runLua("order = {}");
    }

    void TearDown() override
    {
        // Unloading first runs the onUnload hooks while the modules are still held; clear then
        // drops them so the next test discovers from scratch.
        g_modules.unloadModules();
        g_modules.clear();
        // A file check may still run on the pool; it must be done before the file system goes.
        if (g_threadPool)
            g_threadPool->waitForIdle();
        // g_platform is global, so a device set by one test must not reach the next.
        g_platform.setDevice(Device{});
        WorkDirTest::TearDown();
    }

    // A descriptor "<dir>/<dir>.vtmod" whose module records its loads and unloads in the global `order`.
    void writeModule(const std::string& name, const std::string& keys)
    {
        // Keys must come indented by two spaces, each ending in a newline, as in '  autoload:
        // true'; the hooks are Lua code stored under @-keys.
        dir.write(name + "/" + name + ".vtmod",
                  "Module\n  name: " + name + "\n" + keys +
                      "  @onLoad: table.insert(order, '+" + name + "')\n"
                      "  @onUnload: table.insert(order, '-" + name + "')\n");
    }

    // Joins the recorded entries with spaces, for example '+base +ui'.
    std::string order() { return evalLua<std::string>("table.concat(order, ' ')"); }

    static std::vector<std::string> moduleNames()
    {
        std::vector<std::string> names;
        for (const ModulePtr& module : g_modules.getModules())
            names.push_back(module->getName());
        return names;
    }

    // False both for an unknown name and for a failed load.
    bool load(const std::string& name)
    {
        const ModulePtr module = g_modules.getModule(name);
        return module && module->load();
    }
};

TEST_F(ModuleManagerTest, DescriptorWithOnlyANameGetsTheDefaults)
{
    dir.write("plain/plain.vtmod", "Module\n  name: plain\n");
    const ModulePtr module = g_modules.discoverModule("/plain/plain.vtmod");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getName(), "plain");
    EXPECT_EQ(module->getDescription(), "none");
    EXPECT_EQ(module->getAuthor(), "none");
    EXPECT_EQ(module->getWebsite(), "none");
    EXPECT_EQ(module->getVersion(), "none");
    EXPECT_TRUE(module->isEnabled());
    EXPECT_FALSE(module->isAutoLoad());
    EXPECT_TRUE(module->isReloadble());
    EXPECT_FALSE(module->isSandboxed());
    EXPECT_FALSE(module->isLoaded());
    // 9999 is the priority a module gets when the key is absent.
    EXPECT_EQ(module->getAutoLoadPriority(), 9999);
    EXPECT_EQ(g_modules.getModule("plain"), module);
    EXPECT_EQ(g_modules.getModule("other"), nullptr);
}

TEST_F(ModuleManagerTest, SecondDescriptorOfANameUpdatesTheSameModule)
{
    dir.write("one/one.vtmod",
              "Module\n  name: dup\n  author: first\n  autoload: true\n  dependencies: [a]\n  scripts: [x]\n");
    dir.write("two/two.vtmod", "Module\n  name: dup\n  description: second\n  dependencies:\n    - b\n");
    // The expectations below rely on /one being read before /two.
    g_modules.discoverModules();

    ASSERT_THAT(moduleNames(), ElementsAre("dup"));
    const ModulePtr module = g_modules.getModule("dup");
    // Scalar keys come from the later descriptor alone: keys it lacks fall back to their defaults,
    // so author returns to none and autoload to false.
    EXPECT_EQ(module->getDescription(), "second");
    EXPECT_EQ(module->getAuthor(), "none");
    EXPECT_FALSE(module->isAutoLoad());
    // List keys accumulate across both descriptors, and each script is resolved against the
    // directory of the descriptor that named it.
    EXPECT_THAT(module->getDependencies(), ElementsAre("a", "b"));
    EXPECT_THAT(module->getScripts(), ElementsAre("/one/x"));
}

TEST_F(ModuleManagerTest, AutoLoadFollowsPriorityThenDependencies)
{
    writeModule("base", "  autoload: true\n  autoload-priority: 100\n");
    writeModule("game", "  autoload: true\n  autoload-priority: 500\n  dependencies: [ui]\n");
    writeModule("ui", "  autoload: true\n  autoload-priority: 1000\n  dependencies: [base]\n");
    writeModule("tie", "  autoload: true\n  autoload-priority: 1000\n");
    writeModule("late", "  autoload: true\n  autoload-priority: 1001\n");
    writeModule("manual", "");
    g_modules.discoverModules();
    // Loads autoload modules with priority up to 1000, lowest first; late at 1001 and the
    // non-autoload manual stay unloaded.
    g_modules.autoLoadModules(1000);

    // game at 500 needs ui, which needs base, so ui is loaded ahead of its own priority; tie at
    // 1000 follows, and ui is not loaded a second time.
    EXPECT_EQ(order(), "+base +ui +game +tie");
    EXPECT_FALSE(g_modules.getModule("late")->isLoaded());
    EXPECT_FALSE(g_modules.getModule("manual")->isLoaded());
    // Loaded modules stand in front, the most recent first.
    EXPECT_THAT(moduleNames(), ElementsAre("tie", "game", "ui", "base", "late", "manual"));
}

TEST_F(ModuleManagerTest, DependencyProblemsAreRefusedWithTheirReason)
{
    writeModule("selfish", "  dependencies: [selfish]\n");
    writeModule("needy", "  dependencies: [ghost]\n");
    writeModule("a", "  dependencies: [b]\n");
    writeModule("b", "  dependencies: [a]\n");
    // c's dependency d sits in a cycle with e that does not include c.
    writeModule("c", "  dependencies: [d]\n");
    writeModule("d", "  dependencies: [e]\n");
    writeModule("e", "  dependencies: [d]\n");
    g_modules.discoverModules();

    // Each of these loads must fail; b, d and e are reached only as dependencies.
    for (const char* name : {"selfish", "needy", "a", "c"})
        EXPECT_FALSE(load(name)) << name;

    // A superset, since other error lines may be logged too. d is refused for its own cycle with
    // e, and c then fails because d did.
    EXPECT_THAT(logged(Fw::LogError),
                testing::IsSupersetOf({"Unable to load module 'selfish': cannot depend on itself",
                                       "Unable to load module 'needy': dependency 'ghost' was not found",
                                       "Unable to load module 'a': dependency 'b' is recursively depending on itself",
                                       "Unable to load module 'd': dependency 'e' is recursively depending on itself",
                                       "Unable to load module 'c': dependency 'd' has failed to load"}));
    EXPECT_EQ(order(), "");
    for (const ModulePtr& module : g_modules.getModules())
        EXPECT_FALSE(module->isLoaded()) << module->getName();
    // A refused module leaves no package.loaded entry.
    EXPECT_TRUE(evalLua<bool>("package.loaded.a == nil and package.loaded.c == nil"));
}

TEST_F(ModuleManagerTest, FailingScriptLeavesTheModuleUnloadedAndGlobalsIntact)
{
    // Scripts run in the listed order, so setup.lua sets its global before fails.lua raises.
    dir.write("broken/broken.vtmod", "Module\n  name: broken\n  sandboxed: true\n  scripts: [setup, fails]\n");
    dir.write("broken/setup.lua", "made = true\n");
    dir.write("broken/fails.lua", "error('boom')\n");
    ASSERT_NE(g_modules.discoverModule("/broken/broken.vtmod"), nullptr);

    EXPECT_FALSE(load("broken"));
    EXPECT_FALSE(g_modules.getModule("broken")->isLoaded());
    // No module is left as the current one after the failure.
    EXPECT_EQ(g_modules.getCurrentModule(), nullptr);
    EXPECT_TRUE(evalLua<bool>("package.loaded.broken == nil"));
    // The sandbox got the script's global; the real globals did not, and are in force again.
    EXPECT_TRUE(evalLua<bool>("made == nil"));
    runLua("probe = 1");
    // rawget skips any metatable, so this shows the assignment reached the real _G.
    EXPECT_TRUE(evalLua<bool>("rawget(_G, 'probe') == 1"));
    EXPECT_THAT(logged(Fw::LogError), Contains(HasSubstr("Unable to load module 'broken': ")));
    EXPECT_THAT(logged(Fw::LogError), Contains(HasSubstr("boom")));
}

TEST_F(ModuleManagerTest, SandboxedModuleKeepsItsGlobalsToItself)
{
    // The @onLoad block runs in the sandbox too: reading current finds the value main.lua stored
    // there.
    dir.write("box/box.vtmod",
              "Module\n  name: box\n  sandboxed: true\n  scripts: [main]\n"
              "  @onLoad: |\n    fromOnLoad = current\n"
              "  @onUnload: |\n    leftBehind = fromOnLoad\n");
    // g_name is read through to the real globals, while the assignment to current stays in the
    // sandbox.
    dir.write("box/main.lua", "current = g_name\n");
    runLua("g_name = 'visible through the sandbox'");
    ASSERT_NE(g_modules.discoverModule("/box/box.vtmod"), nullptr);

    ASSERT_TRUE(load("box"));
    EXPECT_TRUE(evalLua<bool>("current == nil and fromOnLoad == nil"));
    EXPECT_EQ(evalLua<std::string>("package.loaded.box.fromOnLoad"), "visible through the sandbox");
    // A global reference keeps the sandbox table reachable after unload removes it from
    // package.loaded.
    runLua("sandbox = package.loaded.box");

    g_modules.getModule("box")->unload();
    // Unload empties the sandbox table and drops package.loaded.box, and leftBehind is absent from
    // the real globals.
    EXPECT_TRUE(evalLua<bool>("next(sandbox) == nil and package.loaded.box == nil and leftBehind == nil"));
}

TEST_F(ModuleManagerTest, UnloadRunsOnUnloadAndMovesTheModuleBack)
{
    writeModule("first", "");
    writeModule("second", "");
    g_modules.discoverModules();
    ASSERT_TRUE(load("first"));
    ASSERT_TRUE(load("second"));
    // Each load moves its module to the front, most recent first.
    EXPECT_THAT(moduleNames(), ElementsAre("second", "first"));

    g_modules.getModule("second")->unload();
    // Unloading moves second behind the still loaded first.
    EXPECT_THAT(moduleNames(), ElementsAre("first", "second"));
    g_modules.unloadModules();
    // -second comes from the explicit unload; unloadModules then unloads only first, which is
    // still loaded.
    EXPECT_EQ(order(), "+first +second -second -first");
}

TEST_F(ModuleManagerTest, OnUnloadErrorIsLoggedAndUnloadGoesOn)
{
    dir.write("bad/bad.vtmod", "Module\n  name: bad\n  @onUnload: error('no way')\n");
    ASSERT_NE(g_modules.discoverModule("/bad/bad.vtmod"), nullptr);
    ASSERT_TRUE(load("bad"));
    g_modules.getModule("bad")->unload();
    // An onUnload failure is logged, but the module still ends unloaded.
    EXPECT_FALSE(g_modules.getModule("bad")->isLoaded());
    EXPECT_THAT(logged(Fw::LogError), Contains(HasSubstr("Unable to unload module 'bad': ")));
}

TEST_F(ModuleManagerTest, ChunkNamesPointAtTheDescriptorLine)
{
    dir.write("where/where.vtmod", "Module\n  name: where\n  @onLoad: |\n    error('here')\n");
    ASSERT_NE(g_modules.discoverModule("/where/where.vtmod"), nullptr);
    EXPECT_FALSE(load("where"));
    EXPECT_THAT(logged(Fw::LogError), Contains(HasSubstr("/where/where.vtmod:3:[@onLoad]")));
}

TEST_F(ModuleManagerTest, ModulesForOtherDevicesAreSkippedQuietly)
{
    // Device entries read type:system; an empty type part, as in ':linux', still matches this
    // Linux desktop.
    g_platform.setDevice({DeviceType::Desktop, OperatingSystem::Linux});
    writeModule("phone", "  devices: [mobile, desktop:windows]\n");
    writeModule("here", "  devices:\n    - mobile:android\n    - desktop:linux\n");
    writeModule("anywhere", "  devices: [:linux]\n");
    g_modules.discoverModules();

    // A module for another device is skipped: load reports success, the module stays unloaded and
    // no error is logged.
    EXPECT_TRUE(load("phone"));
    EXPECT_FALSE(g_modules.getModule("phone")->isLoaded());
    EXPECT_TRUE(load("here"));
    EXPECT_TRUE(load("anywhere"));
    EXPECT_EQ(order(), "+here +anywhere");
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());
}

TEST_F(ModuleManagerTest, LoadLaterModulesFollow)
{
    writeModule("main", "  load-later: [extra, missing]\n");
    writeModule("extra", "");
    g_modules.discoverModules();
    ASSERT_TRUE(load("main"));
    EXPECT_EQ(order(), "+main +extra");
    // An unknown load-later name is logged, yet main still loads and extra follows it.
    EXPECT_THAT(logged(Fw::LogError), ElementsAre("Unable to find module 'missing' required by 'main'"));
}

TEST_F(ModuleManagerTest, AModuleReachedAgainWhileItLoadsRunsOnce)
{
    // The dependency names the module being loaded among its load-later modules.
    writeModule("game", "  dependencies: [base]\n  scripts: [game]\n");
    dir.write("game/game.lua", "table.insert(order, 'game.lua')\n");
    writeModule("base", "  load-later: [game]\n");
    g_modules.discoverModules();

    ASSERT_TRUE(load("game"));
    // Loading game loads base first; base's load-later reaches game while game is still loading
    // and does not start it again, and game.lua runs before game's @onLoad hook.
    EXPECT_EQ(order(), "+base game.lua +game");
    EXPECT_TRUE(g_modules.getModule("game")->isLoaded());
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());
}

TEST_F(ModuleManagerTest, StarScriptEntryAddsEveryLuaFileOnce)
{
    dir.write("many/many.vtmod", "Module\n  name: many\n  scripts: [first.lua, \"*\", sub/*]\n");
    dir.write("many/first.lua", "table.insert(order, 'first')\n");
    dir.write("many/b.lua", "table.insert(order, 'b')\n");
    dir.write("many/sub/c.lua", "table.insert(order, 'c')\n");
    dir.write("many/notes.txt", "not a script\n");
    const ModulePtr module = g_modules.discoverModule("/many/many.vtmod");
    ASSERT_NE(module, nullptr);
    // Extensions are dropped, and first appears once although '*' matches it again.
    EXPECT_THAT(module->getScripts(), ElementsAre("/many/first", "/many/b", "/many/sub/c"));
    ASSERT_TRUE(module->load());
    EXPECT_EQ(order(), "first b c");
}

TEST_F(ModuleManagerTest, ScriptEntriesHoldingANulByteAreRefused)
{
    using namespace std::string_literals;
    // The s suffix builds a std::string that keeps the embedded NUL bytes; a plain literal would
    // end at the first of them.
    dir.write("nul/nul.vtmod",
              "Module\n  name: nul\n  scripts:\n    - \"\0/*\"\n    - \"first\0.lua\"\n    - first\n"s);
    dir.write("nul/first.lua", "table.insert(order, 'first')\n");
    dir.write("nul/sub/second.lua", "table.insert(order, 'second')\n");

    const ModulePtr module = g_modules.discoverModule("/nul/nul.vtmod");
    ASSERT_NE(module, nullptr);
    // Only the entry without a NUL byte is kept.
    EXPECT_THAT(module->getScripts(), ElementsAre("/nul/first"));
    EXPECT_THAT(logged(Fw::LogError),
                ElementsAre("Unable to add script '\\0/*' of module 'nul' (/nul/nul.vtmod:3): the name holds a "
                            "NUL byte",
                            "Unable to add script 'first\\0.lua' of module 'nul' (/nul/nul.vtmod:3): the name holds a "
                            "NUL byte"));
}

TEST_F(ModuleManagerTest, BrokenDescriptorsAreLoggedWithFileAndLine)
{
    // Three spaces of indent, where steps of two are required.
    dir.write("bad/bad.vtmod", "Module\n   name: bad\n");
    dir.write("noname/noname.vtmod", "Module\n  author: me\n");
    dir.write("halfway/halfway.vtmod", "Module\n  name: halfway\n  author: me\n  enabled: maybe\n");

    EXPECT_EQ(g_modules.discoverModule("/bad/bad.vtmod"), nullptr);
    EXPECT_EQ(g_modules.discoverModule("/noname/noname.vtmod"), nullptr);
    // The keys read before the bad one are kept, but a new module stays unknown.
    const ModulePtr halfway = g_modules.discoverModule("/halfway/halfway.vtmod");
    ASSERT_NE(halfway, nullptr);
    EXPECT_EQ(halfway->getAuthor(), "me");
    EXPECT_EQ(g_modules.getModule("halfway"), nullptr);

    // Indent errors are reported as 'at line N', node errors as the file and line of the node.
    EXPECT_THAT(logged(Fw::LogError),
                ElementsAre("Unable to discover module from file '/bad/bad.vtmod': VTML error in '/bad/bad.vtmod' at "
                            "line 2: must indent every 2 spaces",
                            "Unable to discover module from file '/noname/noname.vtmod': VTML error in "
                            "'/noname/noname.vtmod:1': child node with tag 'name' not found",
                            "Unable to discover module from file '/halfway/halfway.vtmod': VTML error in "
                            "'/halfway/halfway.vtmod:4': failed to cast node value 'maybe' to type 'bool'"));
}

TEST_F(ModuleManagerTest, ReloadModulesUnloadsDependentsFirstAndLoadsThemLast)
{
    writeModule("base", "");
    writeModule("ui", "  dependencies: [base]\n");
    writeModule("fixed", "  reloadable: false\n");
    g_modules.discoverModules();
    ASSERT_TRUE(load("ui"));
    ASSERT_TRUE(load("fixed"));
    // base cannot unload while ui, which depends on it, is loaded.
    EXPECT_FALSE(g_modules.getModule("base")->canUnload());
    EXPECT_TRUE(g_modules.getModule("ui")->canUnload());
    // Clears the loads above so only the reload's steps are recorded.
    runLua("order = {}");

    g_modules.reloadModules();
    // fixed, marked reloadable: false, is neither unloaded nor loaded again; dependents go down
    // first and come back last.
    EXPECT_EQ(order(), "-ui -base +base +ui");
    EXPECT_TRUE(g_modules.getModule("ui")->isLoaded());
}

TEST_F(ModuleManagerTest, SampleWorkDirectoryModuleLoadsAndUnloads)
{
    // Copies the data directory from the source tree named by MORLIXA_SOURCE_DIR into the work
    // directory.
    std::filesystem::copy(std::filesystem::path(MORLIXA_SOURCE_DIR) / "data", dir.path(),
                          std::filesystem::copy_options::recursive);
    g_modules.discoverModules();
    g_modules.autoLoadModules(1000);
    const ModulePtr sample = g_modules.getModule("sample");
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->isLoaded());
    // The sample's init lives in package.loaded.sample, not among the real globals.
    EXPECT_TRUE(evalLua<bool>("init == nil and type(package.loaded.sample.init) == 'function'"));
    g_modules.unloadModules();
    EXPECT_FALSE(sample->isLoaded());
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());
}

TEST_F(ModuleManagerTest, EditedFileReloadsItsModuleWhenAutoReloadIsOn)
{
    // Sets up the dispatcher that the loop below polls to run the reload.
    g_dispatcher.init(g_threadPool->size());
    dir.write("live/live.vtmod", "Module\n  name: live\n  scripts: [main]\n");
    const auto script = dir.write("live/main.lua", "table.insert(order, 'run')\n");
    ASSERT_NE(g_modules.discoverModule("/live/live.vtmod"), nullptr);
    ASSERT_TRUE(load("live"));

    // The check is scheduled from the clock's current reading (other tests may have pinned it).
    g_clock.update();
    g_modules.enableAutoReload();
    EXPECT_TRUE(g_modules.isAutoReloadEnabled());
    // Moves the script's modification time two seconds forward, so the file reads as edited
    // without changing its text.
    std::filesystem::last_write_time(script, std::filesystem::last_write_time(script) + std::chrono::seconds(2));

    // A 20 s limit makes the test fail instead of hanging if no reload comes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Each round advances the clock the check is scheduled by and runs what has been posted; 'run
    // run' means main.lua ran a second time.
    while (order() != "run run" && std::chrono::steady_clock::now() < deadline) {
        g_clock.update();
        g_dispatcher.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(order(), "run run");
    EXPECT_THAT(logged(Fw::LogInfo), Contains("Reloading live"));
}

} // namespace
