/*
 * Tests the configuration layer. ConfigManager reads config.ini for atlas sizes and font names and
 * keeps one Config per path. A Config loads, edits and saves one VTML settings file. The
 * WorkDirTest fixture provides a scratch directory (dir.write, fileOnDisk) and the captured log
 * (logged, LogMark). A Config keeps its file name even when loading fails, so a later save writes
 * there. A file that cannot be parsed is first copied to a .bak and is replaced only when that
 * copy succeeds. Keys the VTML text could not read back are refused, with one logged error per
 * call.
 */
#include "core/config_manager.h"
#include "work_dir_fixture.h"

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

using ConfigTest = WorkDirTest;

struct IniCase
{
    std::string ini;
    // The expected getter results after reading the ini text; -1 is what the two smaller sizes
    // return when the file sets nothing.
    uint16_t maxAtlasSize;
    int16_t mapAtlasSize;
    int16_t foregroundAtlasSize;
    std::string widgetFont;
};

TEST_F(ConfigTest, ConfigIniGivesAtlasSizesAndFonts)
{
    // An empty file keeps the defaults, and 1024 comes back as 2048. Section and key names match
    // without regard to case, and 0x1000 reads as 4096. "big" is ignored, while "512px" reads its
    // leading digits.
    const std::vector<IniCase> cases{
        {"", 8192, -1, -1, ""},
        {"[graphics]\nmaxAtlasSize = 1024\n", 2048, -1, -1, ""},
        {"[graphics]\nmaxAtlasSize = 4096\nmapAtlasSize = 0\nforegroundAtlasSize = 2048\n", 4096, 0, 2048, ""},
        {"[GRAPHICS]\nMaxAtlasSize=0x1000\n", 4096, -1, -1, ""},
        {"[graphics]\nmaxAtlasSize = big\nmapAtlasSize = 512px\n", 8192, 512, -1, ""},
        {"[font]\n", 8192, -1, -1, ""},
        {"[font]\nwidget = verdana-11px\n", 8192, -1, -1, "verdana-11px"},
        // A line the reader cannot parse does not stop it.
        {"[graphics]\nnot a pair\nmaxAtlasSize = 4096\n", 4096, -1, -1, ""},
    };
    for (const IniCase& c : cases) {
        // Each case overwrites the same file and reads it into a fresh manager, so no value
        // carries over between cases.
        dir.write("config.ini", c.ini);
        ConfigManager configs;
        configs.readConfigIni("config.ini");
        EXPECT_EQ(configs.getMaxAtlasSize(), c.maxAtlasSize) << c.ini;
        EXPECT_EQ(configs.getMapAtlasSize(), c.mapAtlasSize) << c.ini;
        EXPECT_EQ(configs.getForegroundAtlasSize(), c.foregroundAtlasSize) << c.ini;
        EXPECT_EQ(configs.getWidgetFont(), c.widgetFont) << c.ini;
    }
}

TEST_F(ConfigTest, ConfigIniReadsEveryFontName)
{
    dir.write("config.ini",
              "[font]\nwidget = w\nstatic-text = s\nanimated-text = a\ncreature-text = c\nitem-count = i\n");
    ConfigManager configs;
    // Called with no path, it still reads the config.ini written above.
    configs.readConfigIni();
    EXPECT_EQ(configs.getWidgetFont(), "w");
    EXPECT_EQ(configs.getStaticTextFont(), "s");
    EXPECT_EQ(configs.getAnimatedTextFont(), "a");
    EXPECT_EQ(configs.getCreatureTextFont(), "c");
    EXPECT_EQ(configs.getItemCountFont(), "i");
}

TEST_F(ConfigTest, MissingConfigIniKeepsTheDefaults)
{
    ConfigManager configs;
    configs.readConfigIni("config.ini");
    EXPECT_EQ(configs.getMaxAtlasSize(), 8192);
    EXPECT_EQ(configs.getMapAtlasSize(), -1);
    EXPECT_EQ(configs.getForegroundAtlasSize(), -1);
    EXPECT_EQ(configs.getItemCountFont(), "");
    // A missing file is only logged, and the defaults stay as they were.
    EXPECT_THAT(logged(Fw::LogError), Contains(HasSubstr("Failed to parse public config 'config.ini': ")));
}

TEST_F(ConfigTest, ValuesListsAndRemoval)
{
    // The quoted value carries escaped quotes and a tab, "window" holds list items, and "~" stands
    // for no value, so "missing" does not count as existing.
    dir.write("settings.vtml", "name: \"Sir \\\"Quote\\\"\\tTab\"\nwindow\n  - 1\n  - 2\nmissing: ~\n");
    Config config;
    ASSERT_TRUE(config.load("/settings.vtml"));
    EXPECT_EQ(config.getFileName(), "/settings.vtml");
    EXPECT_EQ(config.getValue("name"), "Sir \"Quote\"\tTab");
    EXPECT_EQ(config.getValue("nothing"), "");
    EXPECT_THAT(config.getList("window"), ElementsAre("1", "2"));
    EXPECT_EQ(config.getNodeSize("window"), 2);
    EXPECT_FALSE(config.exists("missing"));

    config.setValue("volume", "80");
    config.setValue("name", "plain");
    EXPECT_EQ(config.getValue("volume"), "80");
    EXPECT_EQ(config.getValue("name"), "plain");
    // An empty value removes the key, just as an empty list removes the list below.
    config.setValue("volume", "");
    EXPECT_FALSE(config.exists("volume"));

    config.setList("recent", {"a", "b"});
    EXPECT_THAT(config.getList("recent"), ElementsAre("a", "b"));
    config.setList("recent", {});
    EXPECT_FALSE(config.exists("recent"));
    EXPECT_THAT(config.getList("recent"), IsEmpty());

    ASSERT_TRUE(config.save());
    // The saved text drops the quotes now that the value is plain, and it keeps the ~ entry as it
    // was read.
    EXPECT_EQ(fileOnDisk("settings.vtml"), "name: plain\nwindow\n  - 1\n  - 2\nmissing: ~\n");
}

TEST_F(ConfigTest, NodesAreStoredAsCopies)
{
    Config config;
    const VTMLNodePtr defaults = VTMLNode::create("anything", false);
    defaults->addChild(VTMLNode::create("width", "10"));

    // Without defaults, an absent node is not created.
    EXPECT_EQ(config.getOrCreateNode("panel"), nullptr);
    // The first call returns the defaults pointer itself, but what it stores is a copy renamed to
    // the key, so changing defaults afterwards leaves the stored width at 10.
    EXPECT_EQ(config.getOrCreateNode("panel", defaults), defaults);
    defaults->findChild("width")->setValue("99");
    const VTMLNodePtr stored = config.getNode("panel");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->tag(), "panel");
    EXPECT_TRUE(stored->isUnique());
    EXPECT_EQ(stored->childValueOr("width", ""), "10");
    // Once a node is stored, that stored copy is returned and the defaults are ignored.
    EXPECT_EQ(config.getOrCreateNode("panel", defaults), stored);

    const VTMLNodePtr more = VTMLNode::create();
    more->addChild(VTMLNode::create("height", "5"));
    // mergeNode adds children to the stored node and keeps the ones already there, whereas setNode
    // below replaces the whole node.
    config.mergeNode("panel", more);
    EXPECT_EQ(config.getNode("panel")->childValueOr("width", ""), "10");
    EXPECT_EQ(config.getNode("panel")->childValueOr("height", ""), "5");

    config.setNode("panel", more);
    EXPECT_EQ(config.getNode("panel")->findChild("width"), nullptr);
    config.remove("panel");
    EXPECT_EQ(config.getNodeSize("panel"), 0);

    config.setValue("x", "1");
    config.clear();
    EXPECT_FALSE(config.exists("x"));
}

TEST_F(ConfigTest, KeysTheFileCannotHoldAreRefusedAndTheOthersSurvive)
{
    Config config;
    // Loading a missing file fails but keeps the name, so the save further down writes /keys.vtml.
    EXPECT_FALSE(config.load("/keys.vtml"));
    config.setValue("volume", "80");
    const VTMLNodePtr node = VTMLNode::create();
    node->addChild(VTMLNode::create("w", "1"));

    // Cut at the colon, read as a list item, a comment, bad indentation, two lines.
    for (const std::string key : {"window:size", "-x", "#x", "//x", " x", "a\nb"}) {
        SCOPED_TRACE(key);
        const LogMark mark;
        // Each of these five calls logs one error and stores nothing, and getOrCreateNode still
        // hands back the node it was given.
        config.setValue(key, "1");
        config.setList(key, {"a"});
        config.setNode(key, node);
        config.mergeNode(key, node);
        EXPECT_EQ(config.getOrCreateNode(key, node), node);
        EXPECT_FALSE(config.exists(key));
        const auto errors = mark.texts(Fw::LogError);
        // Five errors per key here; six keys of five calls each make the 30 checked at the end.
        ASSERT_THAT(errors, testing::SizeIs(5));
        EXPECT_EQ(errors.front(), "Unable to set '" + key +
                                      "' in configuration file '/keys.vtml': a settings file cannot hold that key");
    }

    // Keys that read back as themselves, URLs and blanks inside included.
    for (const std::string key : {"window-size", "x#", "a b", "http://host/x", "~"})
        config.setValue(key, "kept");
    ASSERT_TRUE(config.save());
    Config reread;
    // A fresh Config reads every accepted key back unchanged, and the value set before the refused
    // keys survived as well.
    ASSERT_TRUE(reread.load("/keys.vtml"));
    for (const std::string key : {"window-size", "x#", "a b", "http://host/x", "~"})
        EXPECT_EQ(reread.getValue(key), "kept") << key;
    EXPECT_EQ(reread.getValue("volume"), "80");
    EXPECT_THAT(logged(Fw::LogError), testing::SizeIs(30));
}

TEST_F(ConfigTest, GetOrCreateNodeSavesAtOnceWithAFileName)
{
    Config config;
    EXPECT_FALSE(config.load("/fresh.vtml"));
    const VTMLNodePtr defaults = VTMLNode::create();
    defaults->addChild(VTMLNode::create("w", "1"));
    config.getOrCreateNode("panel", defaults);
    // The file exists only because getOrCreateNode wrote it; save() was never called.
    EXPECT_EQ(fileOnDisk("fresh.vtml"), "panel:\n  w: 1\n");
}

TEST_F(ConfigTest, UnloadedConfigActsAsAnEmptyOne)
{
    dir.write("a.vtml", "k: v\n");
    Config config;
    ASSERT_TRUE(config.load("/a.vtml"));
    // unload succeeds once, and the second call has nothing left to unload.
    EXPECT_TRUE(config.unload());
    EXPECT_FALSE(config.unload());
    EXPECT_EQ(config.getFileName(), "");
    EXPECT_EQ(config.getValue("k"), "");
    EXPECT_EQ(config.getNode("k"), nullptr);
    // With the file name gone there is nowhere to save, yet the config still takes values in
    // memory.
    EXPECT_FALSE(config.save());
    config.setValue("k", "again");
    EXPECT_EQ(config.getValue("k"), "again");
}

TEST_F(ConfigTest, ManagerOpensEachFileOnce)
{
    dir.write("one.vtml", "k: 1\n");
    ConfigManager configs;
    EXPECT_EQ(configs.get("/one.vtml"), nullptr);
    const ConfigPtr first = configs.load("/one.vtml");
    ASSERT_NE(first, nullptr);
    // A second load of the same path returns the same Config rather than reading the file again.
    EXPECT_EQ(configs.load("/one.vtml"), first);
    EXPECT_EQ(configs.get("/one.vtml"), first);
    EXPECT_EQ(configs.load("/absent.vtml"), nullptr);
    EXPECT_EQ(configs.load(""), nullptr);
    // Only the empty path logs an error; the absent file just yields null.
    EXPECT_THAT(logged(Fw::LogError), ElementsAre("Must provide a configuration file to load."));

    first->setValue("k", "2");
    // Unloading drops the Config without saving it, so the change to k never reaches the disk.
    EXPECT_TRUE(configs.unload("/one.vtml"));
    EXPECT_FALSE(configs.unload("/one.vtml"));
    EXPECT_EQ(fileOnDisk("one.vtml"), "k: 1\n");
}

TEST_F(ConfigTest, CreateWritesAMissingFileAtOnce)
{
    ConfigManager configs;
    const ConfigPtr config = configs.create("/new.vtml");
    ASSERT_NE(config, nullptr);
    // A missing file is written at once and holds a single newline.
    EXPECT_EQ(fileOnDisk("new.vtml"), "\n");
    EXPECT_EQ(configs.get("/new.vtml"), config);
    EXPECT_EQ(configs.create("/new.vtml"), config);
}

TEST_F(ConfigTest, UnparsableFileIsKeptAsBackupBeforeItIsReplaced)
{
    const std::string original = "volume: 80\n   broken line\nname: me\n";
    dir.write("bad.vtml", original);
    ConfigManager configs;
    const ConfigPtr config = configs.create("/bad.vtml");
    ASSERT_NE(config, nullptr);
    // create() copies the unparsable file to a .bak beside it, then writes a fresh empty file over
    // the original; the logged error quotes the parser's message with its line number.
    EXPECT_EQ(fileOnDisk("bad.vtml.bak"), original);
    EXPECT_EQ(fileOnDisk("bad.vtml"), "\n");
    EXPECT_THAT(logged(Fw::LogError),
                Contains("Unable to parse configuration file 'VTML error in '/bad.vtml' at line 2: must indent every 2 "
                         "spaces': "));
    EXPECT_THAT(logged(Fw::LogWarning), Contains(HasSubstr("'/bad.vtml.bak'")));
}

TEST_F(ConfigTest, UnparsableFileIsNotReplacedWhenTheBackupFails)
{
    const std::string original = "a: 1\n\tb: 2\n";
    dir.write("bad.vtml", original);
    // A directory in place of the .bak path makes the backup copy fail.
    dir.write("bad.vtml.bak/in-the-way", "");
    Config config;
    EXPECT_FALSE(config.load("/bad.vtml"));
    config.setValue("a", "2");
    // Without a backup, save refuses to overwrite the original.
    EXPECT_FALSE(config.save());
    EXPECT_EQ(fileOnDisk("bad.vtml"), original);
    EXPECT_THAT(logged(Fw::LogError), Contains(HasSubstr("could not be kept as '/bad.vtml.bak'")));
}

TEST_F(ConfigTest, SettingsFileWithABadLineSurvivesARun)
{
    const std::string original = "volume: 80\n\tname: me\n";
    dir.write("settings.vtml", original);

    ConfigManager configs;
    // The settings Config is installed first. loadSettings returns null for the bad file, but the
    // installed object is kept and still takes the new volume.
    configs.setSettings(std::make_shared<Config>());
    EXPECT_EQ(configs.loadSettings("/settings.vtml"), nullptr);
    configs.getSettings()->setValue("volume", "50");
    // terminate() backs up the bad file, saves the settings and then drops them.
    configs.terminate();

    EXPECT_EQ(configs.getSettings(), nullptr);
    EXPECT_EQ(fileOnDisk("settings.vtml.bak"), original);
    EXPECT_EQ(fileOnDisk("settings.vtml"), "volume: 50\n");
}

TEST_F(ConfigTest, TerminateSavesOnlyTheSettings)
{
    dir.write("settings.vtml", "a: 1\n");
    dir.write("other.vtml", "b: 1\n");
    ConfigManager configs;
    configs.setSettings(std::make_shared<Config>());
    ASSERT_NE(configs.loadSettings("/settings.vtml"), nullptr);
    const ConfigPtr other = configs.load("/other.vtml");
    configs.getSettings()->setValue("a", "2");
    other->setValue("b", "2");
    // terminate() saves only the settings file, and the other Config is dropped unsaved.
    configs.terminate();
    EXPECT_EQ(fileOnDisk("settings.vtml"), "a: 2\n");
    EXPECT_EQ(fileOnDisk("other.vtml"), "b: 1\n");
    EXPECT_EQ(configs.get("/other.vtml"), nullptr);
}

TEST_F(ConfigTest, FailedSaveIsReported)
{
    // A folder where the file should go: the write cannot succeed.
    dir.write("blocked/placeholder", "");
    Config blocked;
    // "/blocked" is a directory, so the load fails and the save after it cannot write.
    EXPECT_FALSE(blocked.load("/blocked"));
    EXPECT_FALSE(blocked.save());
    EXPECT_THAT(logged(Fw::LogError), Contains("Unable to save configuration file '/blocked'"));
}

} // namespace
