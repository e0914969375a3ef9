/*
 * Tests the g_resources, g_configs and g_modules script bindings through the ApiTest fixture. Each
 * test writes files into the fixture's directory, runs Lua checks with expectPasses or evalLua,
 * and then inspects the files on disk and the logged errors from C++. State that outlives a test
 * is undone at its end: the work directory's search path is removed, configs that were created are
 * unloaded, and ModulesApiTest unloads and clears the module registry and lets the thread pool go
 * idle before the base TearDown.
 */
#include "api/api_test_fixture.h"
#include "app/thread_pool.h"
#include "core/config_manager.h"
#include "core/module_manager.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

TEST_F(ApiTest, ResourcesReadWriteAndListThroughTheSearchPaths)
{
    dir.write("docs/readme.txt", "hello");
    // A missing file gives '' from fileSha256 but raises from readFileContents. createArchive and
    // decompressArchive return empty results for these inputs.
    expectPasses({"Resources", R"(
        eq(g_resources.fileExists('/docs/readme.txt'), true)
        eq(g_resources.directoryExists('/docs'), true)
        eq(g_resources.readFileContents('/docs/readme.txt'), 'hello')
        eq(g_resources.writeFileContents('/new.txt', 'written'), true)
        eq(g_resources.readFileContents('/new.txt'), 'written')
        eq(g_resources.listDirectoryFiles('/docs', false, false, false), {'readme.txt'})
        eq(g_resources.getFileName('/docs/readme.txt'), 'readme.txt')
        eq(g_resources.isFileType('a.lua', 'lua'), true)
        eq(g_resources.fileSha256('/docs/readme.txt'),
           '2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824')
        eq(g_resources.fileSha256('/missing.txt'), '')
        raises(function() g_resources.readFileContents('/missing.txt') end, "unable to open file")
        eq(g_resources.createArchive({a = 'b'}), '')
        eq(g_resources.decompressArchive('anything'), {})
        eq(type(g_resources.getSearchPaths()[1]), 'string'))"});
    // A write to '/new.txt' lands at the root of the fixture directory, so that directory is where
    // writes go.
    EXPECT_EQ(fileOnDisk("new.txt"), "written");
}

TEST_F(ApiTest, FileChecksumIsRememberedPerPath)
{
    dir.write("sum.txt", "abc");
    const std::string first = evalLua<std::string>("g_resources.fileChecksum('/sum.txt')");
    // This is the same value that CryptDigests expects from g_crypt.crc32('abc', false).
    EXPECT_EQ(first, "352441c2");
    dir.write("sum.txt", "changed");
    // After the file is rewritten, the same path still returns the first checksum. The result is
    // kept per path and not recomputed from the new content.
    EXPECT_EQ(evalLua<std::string>("g_resources.fileChecksum('/sum.txt')"), first);
    EXPECT_EQ(evalLua<std::string>("g_resources.fileChecksum('/none.txt')"), "");
}

TEST_F(ApiTest, WorkDirWritesRefuseNamesLeavingTheWorkDir)
{
    dir.write("work/probe.txt", "");
    const auto previous = std::filesystem::current_path();
    // discoverWorkDir looks for probe.txt relative to the current directory. The directory is
    // switched to work and restored before the ASSERT, so an early return cannot leave the process
    // in the wrong directory.
    std::filesystem::current_path(dir / "work");
    const bool found = g_resources.discoverWorkDir("probe.txt");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(found);

    // Each listed name is empty, a dot name, absolute, or climbs out with '..'. Both write
    // functions must refuse every one of them. updateFiles returns nothing and logs each refusal
    // instead, with the leading slash removed, so '/../up.txt' is reported as '../up.txt' and
    // '//etc/passwd' as '/etc/passwd'.
    expectPasses({"WorkDir", R"(
        eq(g_resources.writeFileContentsToWorkDir('kept.txt', 'x'), true)
        eq(g_resources.fileExistsInWorkDir('kept.txt'), true)
        eq(g_resources.readFileContentsFromWorkDir('kept.txt'), 'x')
        for _, name in ipairs({'', '.', '..', '../outside.txt', '/etc/passwd', 'a/../../b'}) do
          eq(g_resources.writeFileContentsToWorkDir(name, 'x'), false, name)
          eq(g_resources.writeDownloadedFileToWorkDir('/d.bin', name, false), false, name)
        end
        g_resources.updateFiles({'/../up.txt', '//etc/passwd'}))"});
    EXPECT_THAT(logged(Fw::LogError), Contains(HasSubstr("updateFiles: refused the file name '../up.txt'")));
    EXPECT_THAT(logged(Fw::LogError), Contains(HasSubstr("updateFiles: refused the file name '/etc/passwd'")));
    EXPECT_EQ(fileOnDisk("work/kept.txt"), "x");
    // outside.txt would have landed in dir itself, one level above work.
    EXPECT_FALSE(std::filesystem::exists(dir / "outside.txt"));
    // The work directory is taken out of the search paths so later tests resolve against the
    // fixture directory only.
    g_resources.removeSearchPath((dir / "work").string());
}

TEST_F(ApiTest, ConfigsCreateChangeAndSaveASettingsFile)
{
    // Setting a value to '' or a list to {} removes the key. getNode returns a copy, so editing it
    // leaves the config unchanged. unload returns true once and then false. load('') returns nil
    // and logs the error checked below. Config.create is nil, so configs come only from g_configs.
    expectPasses({"Configs", R"(
        local config = g_configs.create('/settings.vtml')
        eq(config:getFileName(), '/settings.vtml')
        config:setValue('volume', '7')
        config:setValue('volume', '8')
        eq(config:getValue('volume'), '8')
        config:setValue('gone', 'x')
        config:setValue('gone', '')
        eq(config:exists('gone'), false)
        config:setList('friends', {'ann', 'bob'})
        eq(config:getList('friends'), {'ann', 'bob'})
        config:setList('friends', {})
        eq(config:exists('friends'), false)
        eq(config:getOrCreateNode('window', {width = 800, height = 600}), {width = 800, height = 600})
        local node = config:getNode('window')
        node.width = 1
        eq(config:getNode('window').width, 800, 'getNode gives a copy')
        eq(config:getNodeSize('window'), 2)
        eq(config:save(), true)
        eq(g_configs.get('/settings.vtml'), config)
        eq(g_configs.unload('/settings.vtml'), true)
        eq(g_configs.unload('/settings.vtml'), false)
        eq(g_configs.load('/settings.vtml'):getValue('volume'), '8', 'read back')
        eq(g_configs.load(''), nil)
        eq(g_configs.loadSettings(''), nil)
        eq(Config.create, nil))"});
    EXPECT_THAT(fileOnDisk("settings.vtml"), HasSubstr("volume: 8"));
    EXPECT_THAT(logged(Fw::LogError), Contains("Must provide a configuration file to load."));
    // Unloading removes the config from g_configs so the next test cannot find it already loaded.
    g_configs.unload("/settings.vtml");
}

TEST_F(ApiTest, ConfigRefusesANodeNestedTooDeep)
{
    // A table nested 60,000 deep used to overflow the stack while it became a VTML node.
    expectPasses({"Deep node", R"(
        local deep = {}
        local t = deep
        for i = 1, 60000 do t.n = {}; t = t.n end
        local config = g_configs.create('/deep.vtml')
        config:setNode('shallow', {a = 1})
        raises(function() config:setNode('deep', deep) end, 'nesting deeper than 1000 levels')
        eq(config:exists('deep'), false)
        eq(config:getNode('shallow'), {a = 1}))"});
    g_configs.unload("/deep.vtml");
}

class ModulesApiTest : public ApiTest
{
protected:
    // Unloading runs each module's onUnload before the registry is cleared. Waiting for the thread
    // pool keeps queued work from running against state that the base TearDown removes.
    void TearDown() override
    {
        g_modules.unloadModules();
        g_modules.clear();
        if (g_threadPool)
            g_threadPool->waitForIdle();
        ApiTest::TearDown();
    }

    // Writes name/name.vtmod, whose onLoad and onUnload hooks append '+name' and '-name' to the
    // global Lua table order. The keys text is pasted in as is, so each key must be its own line,
    // indented two spaces and ending in a newline.
    void writeModule(const std::string& name, const std::string& keys)
    {
        dir.write(name + "/" + name + ".vtmod",
                  "Module\n  name: " + name + "\n" + keys +
                      "  @onLoad: table.insert(order, '+" + name + "')\n"
                      "  @onUnload: table.insert(order, '-" + name + "')\n");
    }
};

TEST_F(ModulesApiTest, ModulesWithDependenciesLoadInOrderFromLua)
{
    writeModule("game", "  author: me\n  version: 2.0\n  autoload: true\n  autoload-priority: 500\n"
                        "  dependencies: [ui]\n");
    writeModule("ui", "  dependencies: [base]\n");
    writeModule("base", "  sandboxed: true\n");
    // autoLoadModules(1000) loads game, whose priority is 500, after its dependency chain base
    // then ui. reloadModules unloads in reverse order, then loads again. base cannot be unloaded
    // while ui depends on it. After game:unload, canUnload is false but canReload stays true.
    expectPasses({"Modules", R"(
        order = {}
        g_modules.discoverModules()
        eq(#g_modules.getModules(), 3)
        g_modules.autoLoadModules(1000)
        eq(table.concat(order, ' '), '+base +ui +game')
        local game = g_modules.getModule('game')
        eq({game:getName(), game:getAuthor(), game:getVersion()}, {'game', 'me', '2.0'})
        eq({game:isLoaded(), game:isAutoLoad(), game:getAutoLoadPriority()}, {true, true, 500})
        local base = g_modules.getModule('base')
        eq(base:canUnload(), false, 'depended on')
        eq(base:isSandboxed(), true)
        eq(type(base:getSandbox()), 'table')
        eq(g_modules.getModule('nobody'), nil)
        order = {}
        g_modules.reloadModules()
        eq(table.concat(order, ' '), '-game -ui -base +base +ui +game')
        game:unload()
        eq({game:isLoaded(), game:canUnload(), game:canReload()}, {false, false, true})
        eq(Module.create, nil))"});
}

} // namespace

namespace {

TEST_F(ApiTest, UpdateExecutableWithoutItsDownloadLogsAndGoesOn)
{
    // Each call with a missing download returns nil and logs one error, which gives the two errors
    // counted below and no fatal entry.
    expectPasses({"Update", R"(
        eq(g_resources.updateExecutable('x'), nil)
        eq(g_resources.updateExecutable('missing-build.bin'), nil))"});
    EXPECT_EQ(logged(Fw::LogError).size(), 2u);
    EXPECT_THAT(logged(Fw::LogFatal), testing::IsEmpty());
}

} // namespace
