// The generated sample session replayed by the real client with the generated 1098 thing set: every record
// parses (no error line, no "packet.log"), the creatures walk where the recording sends them, the session
// ends by itself, and a 482 x 354 map widget at (0, 0) with the camera on (1000, 1000, 7), whose camera
// square is (225, 161) to (256, 192), shows the scene's sprites on their squares.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "graphics/image.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_time.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// Directory of the generated rule thing set: its manifest.json and manifest.lua, and one folder
// per client version, such as 1098 with things.dat and things.spr; the suite copies from it, the
// generator test reads it, and the art test compares its manifest with the art set's.
const fs::path SampleThings = MORLIXA_SAMPLE_THINGS;
// Directory of the generated session: sample.json describing the scene, the recording sample.rec,
// and typing.png, which the suite copies into the client's work directory.
const fs::path SampleSession = MORLIXA_SAMPLE_SESSION;

// The camera square's top-left pixel in the widget; a square is 32 pixels.
constexpr int CameraLeft = 225;
constexpr int CameraTop = 161;
constexpr int SquareSize = 32;
// The camera position must match the one the script gives the map widget; screenOf puts the square
// (CameraX, CameraY, CameraZ) at (CameraLeft, CameraTop), so (1001, 999, 7) lands at (225 + 32,
// 161 - 32) = (257, 129).
constexpr int CameraX = 1000;
constexpr int CameraY = 1000;
constexpr int CameraZ = 7;

// The client prints what the test looks for; closures handed to the client are kept in `keep`, as the
// client holds script functions weakly.
const char* const ReplayScript = R"lua(
keep = {}
local function say(text) print(text) io.stdout:flush() end
local dir = g_resources.getWorkDir()
if dir:sub(-1) ~= '/' then dir = dir .. '/' end
g_resources.setWriteDir(dir, false)

local set
for _, candidate in ipairs(dofile('/things/manifest.lua').sets) do
  if candidate.version == 1098 then set = candidate end
end
g_gameConfig.setLastSupportedVersion(1098)
g_game.setClientVersion(1098)
g_game.setProtocolVersion(1098)
for _, feature in ipairs(set.features) do g_game.enableFeature(feature) end
assert(g_things.loadDat('/things/1098/things') and g_sprites.loadSpr('/things/1098/things'))

local map = UIMap.create()
map:setId('gameMapPanel')
g_ui.getRootWidget():addChild(map)
map:setRect({x = 0, y = 0, width = 482, height = 354})
map:setDrawNames(false)
map:setDrawHealthBars(false)
map:setCameraPosition({x = 1000, y = 1000, z = 7})

local scene = dofile('/scene.lua')
local started
local function now() return g_clock.millis() - started end
local moved = {}
local ended = false
local shotAfterStep = false

-- The stepper stands still on its first square before its step, and on the next one after it until its
-- second step.
local function standing(onTarget)
  local stepper = g_map.getCreatureById(scene.stepper.id)
  if not stepper or stepper:isWalking() then return false end
  local at = stepper:getPosition()
  return (at.x == scene.stepper.x and at.y == scene.stepper.y) == onTarget
end
local function beforeTheStep() return standing(false) end
local function afterTheStep() return standing(true) end

-- Window shots follow one another while the stepper stands. A shot counts once its file exists, so its
-- frame has been read back, and the stepper still stands: the last one counted shows the latest frame drawn
-- while it stood, however long the client took to draw what it was sent.
local function shootWhile(label, stands)
  local shots = 0
  local shoot
  shoot = function()
    if ended or not stands() then return end
    shots = shots + 1
    local name = string.format('%s-step-%d.png', label, shots)
    g_app.doScreenshot(name)
    local await
    await = function()
      if ended then return end
      local file = io.open(dir .. name, 'rb')
      if not file then
        g_dispatcher.scheduleEvent(await, 20)
        return
      end
      file:close()
      if stands() then
        say(string.format('%s shot %d %s', label, now(), name))
        g_dispatcher.scheduleEvent(shoot, 100)
      end
    end
    keep[label .. 'Await'] = await
    await()
  end
  keep[label .. 'Shoot'] = shoot
  shoot()
end
local shootingBeforeStep = false

keep.watch = function()
  if ended then return end
  if not shootingBeforeStep and beforeTheStep() then
    shootingBeforeStep = true
    local at = g_game.getLocalPlayer():getPosition()
    say(string.format('player %d %d %d', at.x, at.y, at.z))
    shootWhile('before', beforeTheStep)
  end
  for _, walker in ipairs(scene.walkers) do
    local creature = g_map.getCreatureById(walker.id)
    if creature and not moved[walker.id] then
      local at = creature:getPosition()
      if at.x ~= walker.x or at.y ~= walker.y then
        moved[walker.id] = true
        say(string.format('moved %d %d', walker.id, now()))
      end
    end
  end
  if not shotAfterStep and afterTheStep() then
    shotAfterStep = true
    say('after step ' .. now())
    shootWhile('after', afterTheStep)
  end
  g_dispatcher.scheduleEvent(keep.watch, 20)
end

g_game.onGameStart = function()
  say('game start ' .. now())
  keep.watch()
end
g_game.onGameEnd = function()
  ended = true
  say('replay ended ' .. now())
  keep.exit = function() g_app.exit() end
  g_dispatcher.scheduleEvent(keep.exit, 500)
end
-- The stepper stands for fixed times of the recording before and between its steps, and each window shot
-- takes a few frames. Where the client is slow (a sanitizer build on a busy machine), the replay plays a
-- copy in which each of those stands lasts at least four times as long as the first frame took (a few
-- shots: the first ones after the game starts may be read before the map's first frame was drawn):
-- everything from the step on comes later by the delay, and everything from the second step on by twice
-- the delay.
local function recordToPlay(firstFrameMs)
  local stepMs, nextStepMs = scene.stepper.stepMs, scene.stepper.nextStepMs
  local delay = math.max(0, firstFrameMs * 4 - math.min(stepMs, nextStepMs - stepMs))
  say('steps delayed ' .. delay)
  if delay == 0 then return 'sample.rec' end
  local copy = assert(io.open('records/sample-slow.rec', 'w'))
  for line in io.lines('records/sample.rec') do
    local direction, ms, bytes = line:match('^(%S+) (%d+) (%x*)$')
    assert(direction, 'records/sample.rec: unexpected line ' .. line)
    ms = tonumber(ms)
    if ms >= nextStepMs then ms = ms + 2 * delay elseif ms >= stepMs then ms = ms + delay end
    copy:write(direction, ' ', ms, ' ', bytes, '\n')
  end
  copy:close()
  return 'sample-slow.rec'
end

-- Once a first frame has been drawn and read back (its shot is written), the window's start-up is behind
-- the client: the recording's times count from here.
local firstFrameAsked = g_clock.millis()
keep.play = function()
  local record = recordToPlay(g_clock.millis() - firstFrameAsked)
  say('replay starting')
  started = g_clock.millis()
  g_game.playRecord(record)
end
g_app.doScreenshot('first-frame.png')
keep.awaitFirstFrame = function()
  local file = io.open(dir .. 'first-frame.png', 'rb')
  if not file then
    g_dispatcher.scheduleEvent(keep.awaitFirstFrame, 20)
    return
  end
  file:close()
  keep.play()
end
keep.awaitFirstFrame()
)lua";

// Parses the whole file as one JSON value; a missing or malformed file makes the parse throw,
// which fails whatever called it.
nlohmann::json readJson(const fs::path& file)
{
    std::ifstream in(file);
    return nlohmann::json::parse(in);
}

// Reads every byte unchanged, with no newline translation, because screenshots are PNG data; a
// file that cannot be opened gives an empty string.
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A map position: x and y on a floor, and z the floor number, with 7 being the camera's floor.
struct Square
{
    int x;
    int y;
    int z;
};

// Reads a JSON array [x, y, z] as written in sample.json.
Square squareOf(const nlohmann::json& value) { return {value[0].get<int>(), value[1].get<int>(), value[2].get<int>()}; }

// The top-left pixel of a square: each floor above the camera's is drawn one square up-left.
std::pair<int, int> screenOf(const Square& square)
{
    // lift counts the floors above the camera's floor, and each one moves the square 32 pixels
    // left and up; (1000, 1000, 6) has lift 1 and so lands at (225 - 32, 161 - 32) = (193, 129).
    const int lift = CameraZ - square.z;
    return {CameraLeft + (square.x - lift - CameraX) * SquareSize, CameraTop + (square.y - lift - CameraY) * SquareSize};
}

using Pixel = std::array<int, 3>;

// The generator's sprite rule (make-assets --help): the sample set stores 3-byte pixels.
bool spriteTransparent(uint32_t sprite, int x, int y) { return (x + 2 * y + sprite) % 7 == 0; }
// The colour of an opaque sprite pixel. Green is 1 plus a value below 255, so it is never 0. For
// example, sprite 10 at (2, 3) gives red (10 + 6) % 256 = 16, green 1 + (1 + 15) % 255 = 17 and
// blue (6 + 110) % 256 = 116.
Pixel spriteColour(uint32_t sprite, int x, int y)
{
    const auto ux = static_cast<uint32_t>(x);
    const auto uy = static_cast<uint32_t>(y);
    return {static_cast<int>((sprite + 3 * ux) % 256), static_cast<int>(1 + (sprite / 7 + 5 * uy) % 255),
            static_cast<int>((ux * uy + 11 * sprite) % 256)};
}

// The decoded image holds 4 bytes per pixel, row by row from the top-left, and only the first
// three are read. Nothing checks the range, so callers keep x and y inside the image, which is why
// the map test checks the shot's size first.
Pixel pixelOf(const Image& image, int x, int y)
{
    const auto& pixels = image.getPixels();
    const size_t at = (static_cast<size_t>(y) * image.getWidth() + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

// Every opaque pixel of the sprite on the square; the first difference is reported.
::testing::AssertionResult showsSprite(const Image& image, const Square& square, uint32_t sprite)
{
    // The sprite is compared over the whole 32 x 32 square whose top-left pixel screenOf gives.
    const auto [left, top] = screenOf(square);
    for (int y = 0; y < SquareSize; ++y) {
        for (int x = 0; x < SquareSize; ++x) {
            // Transparent sprite pixels show whatever is drawn beneath them, so they are not
            // checked.
            if (spriteTransparent(sprite, x, y))
                continue;
            const Pixel shown = pixelOf(image, left + x, top + y);
            const Pixel expected = spriteColour(sprite, x, y);
            // The first mismatch ends the check, and the report gives both the sprite-local and
            // the window coordinates.
            if (shown != expected) {
                return ::testing::AssertionFailure()
                       << "sprite " << sprite << " pixel (" << x << ", " << y << ") at (" << left + x << ", " << top + y
                       << ") is " << shown[0] << "," << shown[1] << "," << shown[2] << ", expected " << expected[0]
                       << "," << expected[1] << "," << expected[2];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// One run of the client over the whole session, shared by the tests below.
class SampleSessionReplay : public ::testing::Test
{
protected:
    // Builds the work directory the client starts in. It holds the thing files under things/1098
    // and manifest.lua, which the script loads, the recording under records, scene.lua made from
    // sample.json, and init.lua, which is the replay script. The client runs only once, after
    // every file is in place, and the tests only read what that run left behind.
    static void SetUpTestSuite()
    {
        s_dir = new TempDir();
        // The scene description stays loaded, because the tests compare the output and the
        // screenshots with it.
        s_scene = new nlohmann::json(readJson(SampleSession / "sample.json"));
        const TempDir& dir = *s_dir;
        fs::create_directories(dir / "things/1098");
        // The script loads both files through the one path '/things/1098/things'.
        for (const char* name : {"things.dat", "things.spr"})
            fs::copy_file(SampleThings / "1098" / name, dir / "things/1098" / name);
        fs::copy_file(SampleThings / "manifest.lua", dir / "things/manifest.lua");
        fs::create_directories(dir / "records");
        fs::copy_file(SampleSession / "sample.rec", dir / "records/sample.rec");
        // Creatures load the typing icon when they are made.
        fs::create_directories(dir / "images/game/console");
        fs::copy_file(SampleSession / "typing.png", dir / "images/game/console/typing.png");

        // scene.lua is a Lua table literal, for example "return { walkers = {{ id = 5, x = 1001, y
        // = 1000 },}, stepper = { id = 7, x = 1000, y = 999, stepMs = 3000, nextStepMs = 5000 }
        // }". Lua accepts the trailing commas. Walkers carry their start square, so the script
        // notices when they leave it. The stepper carries its target square, because standing()
        // compares its position with that square.
        std::ostringstream scene;
        const nlohmann::json& description = *s_scene;
        scene << "return { walkers = {";
        for (const auto& walker : description["walkers"]) {
            const Square start = squareOf(walker["start"]);
            scene << "{ id = " << walker["id"] << ", x = " << start.x << ", y = " << start.y << " },";
        }
        const Square to = squareOf(description["stepper"]["to"]);
        const nlohmann::json& stepper = description["stepper"];
        scene << "}, stepper = { id = " << stepper["id"] << ", x = " << to.x << ", y = " << to.y
              << ", stepMs = " << stepper["stepMs"] << ", nextStepMs = " << stepper["nextStepMs"] << " } }\n";
        dir.write("scene.lua", scene.str());
        dir.write("init.lua", ReplayScript);

        // A slow run replays with the steps delayed (by up to eight times its first frame's time).
        s_result = new ProgramResult(
            runProgram(MORLIXA_BINARY, {}, {dir.path(), {{"ALSOFT_DRIVERS", "null"}}}, scaledTestTime(120s)));
    }

    // The suite objects are freed in reverse order of creation, so the temporary directory goes
    // last.
    static void TearDownTestSuite()
    {
        delete s_result;
        delete s_scene;
        delete s_dir;
    }

    // Screenshots are written in the work directory, because the script makes it the write
    // directory; the tests check the decoded image for null.
    static ImagePtr screenshot(const std::string& name)
    {
        const std::string bytes = readText(*s_dir / name);
        return Image::loadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    // The last window shot counted as taken while the stepper stood before ("before") or after ("after") its
    // step; empty when none was.
    static std::string lastShot(const std::string& label)
    {
        // Matches lines such as "before shot 1234 before-step-3.png", and group 1 is the file
        // name.
        const std::regex shot(label + " shot \\d+ (" + label + "-step-\\d+\\.png)");
        std::string last;
        // Each match overwrites the last one, so the file kept is the latest shot the script
        // counted while the stepper still stood.
        for (auto it = std::sregex_iterator(s_result->out.begin(), s_result->out.end(), shot);
             it != std::sregex_iterator(); ++it)
            last = (*it)[1].str();
        return last;
    }

    // The number printed after a line's prefix, or -1.
    static int valueAfter(const std::string& prefix)
    {
        // Only the first matching line counts. The prefix is used as a regex, and the prefixes
        // passed here contain no special characters; a digit must follow the single space, so
        // "moved 5" never matches "moved 57".
        std::smatch match;
        if (!std::regex_search(s_result->out, match, std::regex(prefix + " (\\d+)")))
            return -1;
        return std::stoi(match[1].str());
    }

    // A time of the sample recording as the replay played it: a slow run plays a copy whose times from the
    // stepper's step on come later (see the script).
    static int played(int recordedMs)
    {
        // A missing "steps delayed" line gives -1, which is taken as no delay. With stepMs 3000,
        // nextStepMs 5000 and delay 400, a recorded 1000 stays 1000, 4000 plays at 4400 and 6000
        // at 6800, which is the same rule the script uses to rewrite the copy.
        const int delay = std::max(valueAfter("steps delayed"), 0);
        const nlohmann::json& stepper = (*s_scene)["stepper"];
        return recordedMs + (recordedMs >= stepper["stepMs"].get<int>() ? delay : 0) +
               (recordedMs >= stepper["nextStepMs"].get<int>() ? delay : 0);
    }

    // These are created in SetUpTestSuite, deleted in TearDownTestSuite, and null outside that
    // span.
    static inline TempDir* s_dir = nullptr;
    static inline nlohmann::json* s_scene = nullptr;
    static inline ProgramResult* s_result = nullptr;
};

} // namespace

TEST_F(SampleSessionReplay, EveryRecordParsesAndTheSessionEndsByItself)
{
    // Status 0 needs the script's own exit after the game ends; a run that hit the time limit or
    // crashed fails here, and the output is shown.
    ASSERT_EQ(s_result->status, 0) << s_result->out << s_result->err;
    EXPECT_THAT(s_result->out, HasSubstr("game start"));
    EXPECT_THAT(s_result->out, HasSubstr("player 1000 1000 7"));
    // The end must come no earlier than the session's length as it was played, including any delay
    // added to the steps.
    EXPECT_GE(valueAfter("replay ended"), played((*s_scene)["durationMs"].get<int>()));
    // When packet.log exists, its content goes into the failure message.
    EXPECT_FALSE(fs::exists(*s_dir / "packet.log")) << readText(*s_dir / "packet.log");

    // Nothing the replay does logs an error.
    const std::string all = s_result->out + s_result->err;
    // Output from before the replay starts, such as start-up messages, is not checked. All of
    // stderr is checked.
    const size_t start = s_result->out.find("replay starting");
    ASSERT_NE(start, std::string::npos);
    std::istringstream lines(s_result->out.substr(start) + s_result->err);
    for (std::string line; std::getline(lines, line);) {
        // Lines from the ALSA library are skipped, since they come from the sound system and not
        // from the replay.
        if (line.find("ALSA lib") != std::string::npos)
            continue;
        // The match is case-sensitive, so only a lowercase "error" fails a line.
        EXPECT_THAT(line, ::testing::Not(HasSubstr("error"))) << all;
    }
}

TEST_F(SampleSessionReplay, TheCreaturesWalkTheirRounds)
{
    ASSERT_EQ(s_result->status, 0) << s_result->err;
    // early counts the walkers whose first move was seen before the stepper's second step was
    // played; at least two must have moved by then.
    int early = 0;
    for (const auto& walker : (*s_scene)["walkers"]) {
        // A walker that was never seen moving gives -1, which fails the next check and is not
        // counted as early.
        const int ms = valueAfter("moved " + std::to_string(walker["id"].get<uint32_t>()));
        EXPECT_GE(ms, played(walker["firstStepMs"].get<int>())) << walker;
        early += ms >= 0 && ms < played((*s_scene)["stepper"]["nextStepMs"].get<int>()) ? 1 : 0;
    }
    EXPECT_GE(early, 2) << s_result->out;
    // The stepper's first step ends before its second begins.
    const int afterStep = valueAfter("after step");
    // The first moment the stepper stood on its target square must fall strictly between its
    // played first step and its played second step.
    EXPECT_GT(afterStep, played((*s_scene)["stepper"]["stepMs"].get<int>()));
    EXPECT_LT(afterStep, played((*s_scene)["stepper"]["nextStepMs"].get<int>())) << s_result->out;
}

TEST_F(SampleSessionReplay, TheMapShowsTheSceneBeforeAndAfterAStepNorth)
{
    ASSERT_EQ(s_result->status, 0) << s_result->err;
    // Each shot comes from the latest frame counted while the stepper stood still, on its first
    // square or on its target.
    const std::string beforeShot = lastShot("before");
    const std::string afterShot = lastShot("after");
    // An empty name means the script never finished a shot in that phase, for example because the
    // stepper never stood still there.
    ASSERT_FALSE(beforeShot.empty()) << s_result->out;
    ASSERT_FALSE(afterShot.empty()) << s_result->out;
    SCOPED_TRACE("shots " + beforeShot + " and " + afterShot);
    const ImagePtr before = screenshot(beforeShot);
    const ImagePtr after = screenshot(afterShot);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    // The shot must cover the whole 482 x 354 widget, so that every pixel read below lies inside
    // it.
    ASSERT_GE(before->getWidth(), 482);
    ASSERT_GE(before->getHeight(), 354);

    const nlohmann::json& scene = *s_scene;
    const auto groundSprite = scene["plainGround"]["sprite"].get<uint32_t>();
    EXPECT_TRUE(showsSprite(*before, squareOf(scene["plainGround"]["square"]), groundSprite));
    // A square without a tile shows the sea.
    const auto [holeLeft, holeTop] = screenOf(squareOf(scene["emptySquare"]));
    // Both the centre (16, 16) and the bottom-left pixel (0, 31) of the empty square are checked.
    EXPECT_EQ(pixelOf(*before, holeLeft + 16, holeTop + 16), (Pixel{39, 76, 165}));
    EXPECT_EQ(pixelOf(*before, holeLeft, holeTop + 31), (Pixel{39, 76, 165}));
    // Floor 6 is drawn one square up-left.
    EXPECT_TRUE(showsSprite(*before, squareOf(scene["upperItem"]["square"]), scene["upperItem"]["sprite"].get<uint32_t>()));

    // The same north-facing sprite is looked for on the stepper's first square before the step and
    // on its target after it.
    const auto north = scene["stepper"]["northSprite"].get<uint32_t>();
    const Square from = squareOf(scene["stepper"]["from"]);
    const Square to = squareOf(scene["stepper"]["to"]);
    EXPECT_TRUE(showsSprite(*before, from, north)) << "the idle creature facing north";
    EXPECT_TRUE(showsSprite(*after, to, north)) << "the creature one square up";
    // The square it left must show the plain ground sprite again after the step.
    EXPECT_TRUE(showsSprite(*after, from, groundSprite)) << "its old square bare ground";
}

// The generator must reproduce sample.rec byte for byte from the rule set, and must fail with a
// message naming the problem when the manifest is missing, has no 1098 set, or asks for game
// feature 13.
TEST(SampleSessionGenerator, WritesTheSameSessionAgainAndNamesWhatItCannotUse)
{
    TempDir dir;
    const auto generate = [&](const fs::path& things) {
        return runProgram(MAKE_ASSETS_BINARY,
                          {"--session", (dir / "out.rec").string(), "--things", things.string()}, {dir.path(), {}});
    };
    const ProgramResult again = generate(SampleThings);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readText(dir / "out.rec"), readText(SampleSession / "sample.rec"));

    // A things directory with no manifest makes the generator's stderr name the manifest path it
    // tried; the exit status is not checked here.
    EXPECT_THAT(generate(dir / "none").err, HasSubstr((dir / "none" / "manifest.json").string()));
    nlohmann::json manifest = readJson(SampleThings / "manifest.json");
    // Each variant writes only a changed manifest.json into its own subfolder, with no thing
    // files, and runs the generator on that subfolder.
    const auto withSets = [&](const std::string& name, const nlohmann::json& sets) {
        nlohmann::json changed = manifest;
        changed["sets"] = sets;
        dir.write(name + "/manifest.json", changed.dump());
        return generate(dir / name);
    };
    nlohmann::json others = nlohmann::json::array();
    nlohmann::json protocolFeature = nlohmann::json::array();
    // others keeps every set except 1098. protocolFeature keeps only the 1098 set, with feature 13
    // added to its features.
    for (const auto& set : manifest["sets"]) {
        if (set["version"] != 1098) {
            others.push_back(set);
            continue;
        }
        nlohmann::json changed = set;
        changed["features"].push_back(13);
        protocolFeature.push_back(changed);
    }
    const ProgramResult noSet = withSets("no1098", others);
    EXPECT_EQ(noSet.status, 1);
    EXPECT_THAT(noSet.err, HasSubstr("no thing set of client version 1098"));
    const ProgramResult feature = withSets("feature13", protocolFeature);
    EXPECT_EQ(feature.status, 1);
    EXPECT_THAT(feature.err, HasSubstr("game feature 13"));
}

// The art set is the rule set dressed: every type keeps its shape and attributes, and only its sprites, its
// minimap colour and a lamp's light change.
TEST(SampleArtSet, EveryTypeKeepsItsShapeAndAttributesAndShowsItsKind)
{
    // The two manifests are compared set by set and type by type by position, so both must list
    // them in the same order.
    const nlohmann::json rule = readJson(SampleThings / "manifest.json");
    const nlohmann::json art = readJson(fs::path(MORLIXA_SAMPLE_ART_THINGS) / "manifest.json");
    ASSERT_EQ(rule["sets"].size(), art["sets"].size());
    for (size_t s = 0; s < rule["sets"].size(); ++s) {
        const nlohmann::json& ruleSet = rule["sets"][s];
        const nlohmann::json& artSet = art["sets"][s];
        SCOPED_TRACE(ruleSet["version"].dump());
        EXPECT_EQ(ruleSet["counts"], artSet["counts"]);
        ASSERT_EQ(ruleSet["types"].size(), artSet["types"].size());
        // regular is the largest sprite id the art set may use.
        const auto regular = artSet["sprites"]["regular"].get<uint32_t>();
        std::set<std::string> kinds;
        for (size_t t = 0; t < ruleSet["types"].size(); ++t) {
            nlohmann::json before = ruleSet["types"][t];
            nlohmann::json after = artSet["types"][t];
            SCOPED_TRACE(before["category"].dump() + " " + before["id"].dump());
            const std::string kind = after["art"].get<std::string>();
            kinds.insert(kind);
            // 0 pads the tiles a smaller frame group lacks.
            for (const auto& sprite : after["sprites"]) {
                const auto id = sprite.get<uint32_t>();
                // Every sprite id is either the padding 0, or at most regular and not a multiple
                // of 50.
                EXPECT_TRUE(id == 0 || (id <= regular && id % 50 != 0)) << id;
            }
            // At least one sprite of each type must be non-zero, meaning the type shows something.
            EXPECT_NE(after["sprites"].size(), std::count(after["sprites"].begin(), after["sprites"].end(), 0));
            // Category 0 types must get a minimap colour, and a lamp must also give light.
            if (before["category"] == 0) {
                EXPECT_NE(after["minimapColor"], 0) << kind;
                if (kind == "lamp") {
                    EXPECT_GT(after["light"]["intensity"], 0);
                }
            }
            // What may change; the rest stays as the rule set has it.
            // The minimap colour is attribute 28, whose flag is bit 29.
            std::set<int> attributes = before["attributes"].get<std::set<int>>();
            std::set<int> flagBits = before["flagBits"].get<std::set<int>>();
            if (before["category"] == 0) {
                // Only category 0 types may gain the minimap attribute and its flag; for every
                // other type, the attributes and flag bits must be exactly the rule set's.
                attributes.insert(28);
                flagBits.insert(29);
            }
            EXPECT_EQ(after["attributes"].get<std::set<int>>(), attributes);
            EXPECT_EQ(after["flagBits"].get<std::set<int>>(), flagBits);
            // Once the keys that may change are removed, everything left, such as the id, category
            // and counts, must match exactly.
            for (const char* key : {"sprites", "attributes", "flagBits", "minimapColor", "light", "art"}) {
                before.erase(key);
                after.erase(key);
            }
            EXPECT_EQ(before, after);
        }
        // Each set as a whole must show at least these seven kinds, and it may show others
        // besides.
        EXPECT_THAT(kinds, ::testing::IsSupersetOf({"grass", "water", "stone", "sand", "roof", "wall", "figure"}));
    }
}
