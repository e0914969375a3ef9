// The font registry: descriptor imports with the default rules and their failures, TrueType imports and
// their names, lookups with the default fallback.
#include "graphics/font_manager.h"

#include "graphics/support/font_fixture.h"
#include "graphics/ttf_loader.h"
#include "support/log_history.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// Fixture for the font registry tests. The base setup runs before the mono sheet is written, so
// each test starts with the texture that writeFont's descriptors name as "mono".
class FontManagerTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        writeMonoSheet();
    }

    // A working descriptor over the mono sheet, with extra keys.
    void writeFont(const std::string& name, const std::vector<std::string>& extra = {}) const
    {
        // These four keys make a descriptor that imports successfully. Extra keys are appended
        // after them, so flags such as "default: true" sit on a base that is already valid.
        std::vector<std::string> keys{"name: " + name, "texture: mono", "glyph-size: 10 18", "height: 16"};
        keys.insert(keys.end(), extra.begin(), extra.end());
        writeDescriptor(name, keys);
    }
};

// One failing descriptor case: a label for the test name, the keys to write, and a substring that
// must appear in the single error logged.
struct BadDescriptor
{
    std::string name;
    std::vector<std::string> keys;
    std::string reason;
};

// Only the label is printed, so googletest shows the case name rather than the raw struct bytes
// when it reports a parameter.
std::ostream& operator<<(std::ostream& out, const BadDescriptor& bad) { return out << bad.name; }

class BadDescriptorTest : public FontManagerTest, public testing::WithParamInterface<BadDescriptor>
{
};

} // namespace

// Registry order rules: the first successful import becomes the default, the second becomes the
// widget default, and later imports take neither role. The ".vtfont" extension may be given or
// left off.
TEST_F(FontManagerTest, TheFirstImportIsTheDefaultTheSecondTheWidgetDefault)
{
    writeFont("one");
    writeFont("two");
    writeFont("three");
    ASSERT_TRUE(g_fonts.importFont("/one"));
    ASSERT_TRUE(g_fonts.importFont("/two.vtfont"));
    ASSERT_TRUE(g_fonts.importFont("/three"));
    EXPECT_EQ(g_fonts.getDefaultFont()->getName(), "one");
    EXPECT_EQ(g_fonts.getDefaultWidgetFont()->getName(), "two");

    const LogMark mark;
    EXPECT_EQ(g_fonts.getFont("three")->getName(), "three");
    // An unknown name falls back to the default font, and each miss logs its own error. Two
    // lookups therefore give two identical lines, with no deduplication.
    EXPECT_EQ(g_fonts.getFont("nope"), g_fonts.getDefaultFont());
    EXPECT_EQ(g_fonts.getFont("nope"), g_fonts.getDefaultFont());
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre("Font 'nope' not found", "Font 'nope' not found"));
    // Names are matched case-sensitively, so "Three" does not find "three".
    EXPECT_FALSE(g_fonts.fontExists("Three"));

    // Clearing removes the fonts and both defaults. After it, a lookup of a former name returns
    // nullptr, because there is no default left to fall back to.
    g_fonts.clearFonts();
    EXPECT_EQ(g_fonts.getFont("one"), nullptr);
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), nullptr);
}

// "widget" claims the widget default, but it is imported first, so it becomes the default and the
// widget default stays empty. "plain" then fills the widget slot as the second import. "chosen"
// takes the default explicitly and leaves the widget default alone.
TEST_F(FontManagerTest, DescriptorsMayClaimTheDefaults)
{
    writeFont("plain");
    writeFont("chosen", {"default: true"});
    writeFont("widget", {"widget-default: true"});
    ASSERT_TRUE(g_fonts.importFont("/widget"));
    EXPECT_EQ(g_fonts.getDefaultFont()->getName(), "widget") << "with no default yet it becomes the default";
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), nullptr);
    ASSERT_TRUE(g_fonts.importFont("/plain"));
    EXPECT_EQ(g_fonts.getDefaultWidgetFont()->getName(), "plain");
    ASSERT_TRUE(g_fonts.importFont("/chosen"));
    EXPECT_EQ(g_fonts.getDefaultFont()->getName(), "chosen");
    EXPECT_EQ(g_fonts.getDefaultWidgetFont()->getName(), "plain");
}

// A reimport under the same name builds a new object and replaces the registry entry. The default
// still holds the first object.
TEST_F(FontManagerTest, AReimportReplacesTheFontAndAFailedOneKeepsIt)
{
    writeFont("face");
    ASSERT_TRUE(g_fonts.importFont("/face"));
    const BitmapFontPtr first = g_fonts.getFont("face");
    ASSERT_TRUE(g_fonts.importFont("/face"));
    const BitmapFontPtr second = g_fonts.getFont("face");
    EXPECT_NE(second, first);
    EXPECT_EQ(g_fonts.getDefaultFont(), first) << "the default keeps the old object";

    // The "height" key is dropped, so this import fails. The entry from the last good import stays
    // in place.
    writeDescriptor("face", {"name: face", "texture: mono", "glyph-size: 10 18"});
    EXPECT_FALSE(g_fonts.importFont("/face"));
    EXPECT_EQ(g_fonts.getFont("face"), second);
}

// Each bad case must fail with exactly one error. The error starts with the path, with ".vtfont"
// appended, and contains the case's reason. No font named "bad" may be left behind.
TEST_P(BadDescriptorTest, FailsWithTheReasonLogged)
{
    const BadDescriptor& bad = GetParam();
    writeDescriptor("bad", bad.keys);
    const LogMark mark;
    EXPECT_FALSE(g_fonts.importFont("/bad"));
    const auto errors = mark.texts(Fw::LogError);
    ASSERT_THAT(errors, testing::SizeIs(1));
    EXPECT_THAT(errors[0], StartsWith("Unable to load font from file '/bad.vtfont': "));
    EXPECT_THAT(errors[0], HasSubstr(bad.reason));
    EXPECT_FALSE(g_fonts.fontExists("bad"));
}

// The cases cover required keys that are missing, a height that is not a number, a zero cell side,
// a first glyph above 255, a cell wider than the sheet, and pixel values outside -4096..4096. The
// lambda names each instance after its label.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDescriptorTest,
    testing::Values(
        BadDescriptor{"NoName", {"texture: mono", "glyph-size: 10 18", "height: 16"}, "child node with tag 'name' not found"},
        BadDescriptor{"NoHeight", {"name: bad", "texture: mono", "glyph-size: 10 18"}, "child node with tag 'height' not found"},
        BadDescriptor{"NoGlyphSize", {"name: bad", "texture: mono", "height: 16"}, "child node with tag 'glyph-size' not found"},
        BadDescriptor{"HeightNotANumber", {"name: bad", "texture: mono", "glyph-size: 10 18", "height: tall"}, "tall"},
        BadDescriptor{"ZeroCellSide", {"name: bad", "texture: mono", "glyph-size: 0 18", "height: 16"}, "glyph size 0x18"},
        BadDescriptor{"FirstGlyphPast255", {"name: bad", "texture: mono", "glyph-size: 10 18", "height: 16", "first-glyph: 300"},
                      "first glyph 300 is outside 0..255"},
        BadDescriptor{"SheetNarrowerThanACell", {"name: bad", "texture: mono", "glyph-size: 200 18", "height: 16"},
                      "narrower than one 200-pixel cell"},
        // Pixel values far past any font, which the layout would add up beyond int.
        BadDescriptor{"HugeHeight", {"name: bad", "texture: mono", "glyph-size: 10 18", "height: 2147483647"},
                      "height 2147483647 is outside -4096..4096"},
        BadDescriptor{"HugeCellHeight", {"name: bad", "texture: mono", "glyph-size: 10 2147483647", "height: 16"},
                      "glyph-size 10x2147483647 is outside -4096..4096"},
        BadDescriptor{"HugeSpacing",
                      {"name: bad", "texture: mono", "glyph-size: 10 18", "height: 16", "spacing: 0 4097"},
                      "spacing 0x4097 is outside -4096..4096"},
        BadDescriptor{"HugeNegativeYOffset", {"name: bad", "texture: mono", "glyph-size: 10 18", "height: 16",
                                              "y-offset: -2147483648"},
                      "y-offset -2147483648 is outside -4096..4096"},
        BadDescriptor{"HugeSpaceWidth", {"name: bad", "texture: mono", "glyph-size: 10 18", "height: 16",
                                         "space-width: 1000000000"},
                      "space-width 1000000000 is outside -4096..4096"},
        BadDescriptor{"HugeFixedWidth", {"name: bad", "texture: mono", "glyph-size: 10 18", "height: 16",
                                         "fixed-glyph-width: 2147483647"},
                      "fixed-glyph-width 2147483647 is outside -4096..4096"}),
    [](const testing::TestParamInfo<BadDescriptor>& info) { return info.param.name; });

// A descriptor file that does not exist logs one error with the same prefix as a malformed
// descriptor.
TEST_F(FontManagerTest, AMissingDescriptorFileFails)
{
    const LogMark mark;
    EXPECT_FALSE(g_fonts.importFont("/absent"));
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(StartsWith("Unable to load font from file '/absent.vtfont': ")));
}

// TrueType names are the file stem, an underscore and the size. A nonzero stroke adds "_s", the
// width and the colour as eight hex digits (black gives 000000ff). With stroke 0 the colour is
// ignored, so red at size 10 gives "DejaVuSans_10". The first TrueType load becomes the default.
TEST_F(FontManagerTest, TrueTypeFilesAreNamedByFileSizeAndStroke)
{
    copyDejaVu("DejaVuSans.ttf", "DejaVuSans.ttf");
    EXPECT_EQ(g_fonts.loadTTF("DejaVuSans.ttf", 14), "DejaVuSans_14");
    EXPECT_EQ(g_fonts.loadTTF("DejaVuSans.ttf", 14, 1, Color::black), "DejaVuSans_14_s1_000000ff");
    EXPECT_EQ(g_fonts.loadTTF("DejaVuSans", 10, 0, Color::red), "DejaVuSans_10") << "\".ttf\" is added to look it up";
    EXPECT_TRUE(g_fonts.fontExists("DejaVuSans_14"));
    EXPECT_TRUE(g_fonts.fontExists("DejaVuSans_14_s1_000000ff"));
    EXPECT_EQ(g_fonts.getDefaultFont()->getName(), "DejaVuSans_14");

    // Looked up under the fonts folder with its whole relative name; named after the file alone.
    copyDejaVu("DejaVuSansMono.ttf", "data/fonts/ttf/dir/sub/face.otf");
    // The relative path is resolved under data/fonts/ttf, while the name keeps only the stem
    // "face" plus the size.
    EXPECT_TRUE(g_fonts.importFontWithSize("dir/sub/face.otf", 16));
    EXPECT_TRUE(g_fonts.fontExists("face_16"));
}

// A name ending in ".ttf" goes down the TrueType path. A missing file logs the search failure and
// then the load failure.
TEST_F(FontManagerTest, AMissingTrueTypeFileLogsBothLines)
{
    const LogMark mark;
    EXPECT_FALSE(g_fonts.importFont("x.ttf"));
    EXPECT_THAT(mark.texts(Fw::LogError),
                ElementsAre("TTF font file not found: x.ttf (searched in /data/fonts/ and other locations)",
                            "Failed to load TTF font: x.ttf"));
}

// A trailing ".vtfont" wins over the ".ttf" inside the name. The font is registered under its
// descriptor's "name" key, here "a.ttf".
TEST_F(FontManagerTest, ANameWithDescriptorExtensionIsAlwaysADescriptor)
{
    writeFont("a.ttf");
    EXPECT_TRUE(g_fonts.importFont("/a.ttf.vtfont"));
    EXPECT_TRUE(g_fonts.fontExists("a.ttf"));
}

// After terminate, loadTTF returns an empty name and logs the FreeType error before the load
// failure. TTFLoader::init must run before TrueType loads succeed again.
TEST_F(FontManagerTest, TrueTypeLoadsNeedFreeTypeStarted)
{
    copyDejaVu("DejaVuSans.ttf", "DejaVuSans.ttf");
    g_fonts.terminate();
    const LogMark mark;
    EXPECT_EQ(g_fonts.loadTTF("DejaVuSans.ttf", 12), "");
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre("FreeType library not initialized. Call TTFLoader::init() first",
                                                      "Failed to load TTF font: DejaVuSans.ttf"));
    TTFLoader::init();
    EXPECT_EQ(g_fonts.loadTTF("DejaVuSans.ttf", 12), "DejaVuSans_12");
}

// loadTTFs returns one name per request, in request order, with an empty string for each failure.
// A failure does not stop later requests. Because x.ttf fails, the stroked DejaVuSans is the first
// success and becomes the default.
TEST_F(FontManagerTest, TrueTypeFontsLoadedTogetherJoinInTheirOrder)
{
    copyDejaVu("DejaVuSans.ttf", "DejaVuSans.ttf");
    copyDejaVu("DejaVuSansMono.ttf", "data/fonts/ttf/dir/face.otf");
    const LogMark mark;
    EXPECT_THAT(g_fonts.loadTTFs({{"x.ttf", 12}, {"DejaVuSans.ttf", 14, 1, Color::black}, {"dir/face.otf", 16},
                                  {"DejaVuSans.ttf", 11}}),
                ElementsAre("", "DejaVuSans_14_s1_000000ff", "face_16", "DejaVuSans_11"));
    EXPECT_THAT(mark.texts(Fw::LogError),
                ElementsAre("TTF font file not found: x.ttf (searched in /data/fonts/ and other locations)",
                            "Failed to load TTF font: x.ttf"));
    EXPECT_EQ(g_fonts.getDefaultFont()->getName(), "DejaVuSans_14_s1_000000ff");
    EXPECT_TRUE(g_fonts.fontExists("face_16"));

    // With FreeType stopped, every request in the batch yields an empty name. Init is called
    // afterwards to leave FreeType started.
    g_fonts.terminate();
    EXPECT_THAT(g_fonts.loadTTFs({{"DejaVuSans.ttf", 12}}), ElementsAre(""));
    TTFLoader::init();
}
