// Thing type and sprite sheet loading against the bare work they cannot avoid, each pair timed inside the same
// iterations (time_vs_reference):
// - BM_LoadDat reads a generated dat of 40,000 item types into the catalog; its reference reads the same file
//   into one plain record per type. Goal: at most 1.5 times as long. The counter bytes_per_type is the heap
//   growth per loaded type (no textures, no images). Goal: under 350 bytes.
// - BM_LoadSpriteSheet decodes a sheet into its pixels; its reference only runs the LZMA decoder over the same
//   sheet. Goal: at most 1.5 times as long.
// - BM_LoadAppearances reads a catalog of 40,000 generated appearances into the catalog; its reference parses
//   the same bytes as protobuf messages, the whole file into an arena as the library's own parse does (the
//   loader reads one appearance at a time into one message). Goal: at most 1.5 times as long.
//   Counters: sheets_decoded (0: sheets are only listed) and bytes_per_type (at most 1 KiB).
// - BM_BuildAtlases builds every phase's atlas of the generated appearance types (CPU, no upload); its
//   reference fetches the same sprites and blits them into images of the same sizes. Goal: at most 1.5 times
//   as long.
// The assets come from make-assets, run into a temporary folder at start-up; a headless GL context gives
// textures the size limit they check, as in the client.
#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>
#include <lzma.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "against_reference.h"
#include "appearances.pb.h"
#include "support/bench_graphics.h"
#include "client/things/sprite_appearances.h"
#include "client/things/sprite_manager.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/resource_manager.h"

namespace {

constexpr const char* ItemTypes = "40000";
constexpr const char* PlainAppearances = "40000";
// From this protocol version sprites come from the sheets.
constexpr uint16_t AppearancesVersion = 1340;
// The set read by the dat benchmarks: 16-bit sprite ids, pattern z, no frame groups or animations.
constexpr uint16_t DatVersion = 860;
constexpr const char* DatFile = "/860/things.dat";
constexpr const char* SheetFile = "sheets/sprites-1-144.bmp.lzma";
constexpr size_t DecodedSheetSize = 589946;

std::filesystem::path g_assets;

std::string readHostFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void generateAssets()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "things-bench.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    g_assets = pattern;
    std::vector<std::string> args = {MAKE_ASSETS_BINARY, "--out", g_assets.string(), "--types", ItemTypes,
                                     "--appearances", PlainAppearances};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("make-assets failed");
}

// ---- the plain reference: one record per type, the 860 layout only ----

struct PlainType
{
    uint64_t attributes[4] = {};
    uint16_t groundSpeed = 0;
    uint16_t maxTextLength = 0;
    uint16_t light[2] = {};
    uint16_t displacement[2] = {};
    uint16_t elevation = 0;
    uint16_t minimapColor = 0;
    uint16_t lensHelp = 0;
    uint16_t clothSlot = 0;
    uint16_t market[5] = {};
    std::string marketName;
    uint16_t defaultAction = 0;
    uint8_t geometry[8] = {};
    std::vector<uint32_t> sprites;
};

class Cursor
{
public:
    explicit Cursor(const std::string& bytes) : m_bytes(bytes) {}
    uint8_t u8()
    {
        if (m_position >= m_bytes.size())
            throw std::runtime_error("end of data");
        return static_cast<uint8_t>(m_bytes[m_position++]);
    }
    uint16_t u16()
    {
        const uint8_t low = u8();
        return static_cast<uint16_t>(low | (u8() << 8));
    }
    uint32_t u32()
    {
        const uint16_t low = u16();
        return low | (uint32_t{u16()} << 16);
    }
    std::string text()
    {
        const uint16_t length = u16();
        if (m_position + length > m_bytes.size())
            throw std::runtime_error("end of data");
        std::string text = m_bytes.substr(m_position, length);
        m_position += length;
        return text;
    }

private:
    const std::string& m_bytes;
    size_t m_position = 0;
};

PlainType plainEntry(Cursor& in)
{
    PlainType type;
    for (uint8_t attr = in.u8(); attr != 255; attr = in.u8()) {
        type.attributes[attr / 64] |= uint64_t{1} << (attr % 64);
        switch (attr) {
            case 0:
                type.groundSpeed = in.u16();
                break;
            case 8:
            case 9:
                type.maxTextLength = in.u16();
                break;
            case 21:
                type.light[0] = in.u16();
                type.light[1] = in.u16();
                break;
            case 24:
                type.displacement[0] = in.u16();
                type.displacement[1] = in.u16();
                break;
            case 25:
                type.elevation = in.u16();
                break;
            case 28:
                type.minimapColor = in.u16();
                break;
            case 29:
                type.lensHelp = in.u16();
                break;
            case 32:
                type.clothSlot = in.u16();
                break;
            case 33:
                type.market[0] = in.u16();
                type.market[1] = in.u16();
                type.market[2] = in.u16();
                type.marketName = in.text();
                type.market[3] = in.u16();
                type.market[4] = in.u16();
                break;
            case 251:
                type.defaultAction = in.u16();
                break;
            default:
                break;
        }
    }
    const uint8_t width = in.u8();
    const uint8_t height = in.u8();
    type.geometry[0] = width;
    type.geometry[1] = height;
    if (width > 1 || height > 1)
        type.geometry[2] = in.u8();
    size_t count = size_t{width} * height;
    for (int i = 3; i < 8; ++i) {
        type.geometry[i] = in.u8();
        count *= type.geometry[i];
    }
    type.sprites.resize(count);
    for (uint32_t& sprite : type.sprites)
        sprite = in.u16();
    return type;
}

std::vector<PlainType> plainParse(const std::string& bytes)
{
    Cursor in(bytes);
    in.u32();
    uint32_t counts[4];
    for (uint32_t& count : counts)
        count = in.u16();
    std::vector<PlainType> types;
    types.reserve(counts[0] + counts[1] + counts[2] + counts[3]);
    for (int category = 0; category < 4; ++category) {
        for (uint32_t id = category == 0 ? 100 : 1; id <= counts[category]; ++id)
            types.push_back(plainEntry(in));
    }
    return types;
}

// ---- benchmarks ----

void useDatVersion()
{
    g_gameConfig.setLastSupportedVersion(DatVersion);
    g_game.setClientVersion(0);
    g_game.setClientVersion(DatVersion);
    g_game.enableFeature(56);
}

size_t loadedTypes()
{
    size_t count = 0;
    for (int category = 0; category < 4; ++category) {
        for (const ThingTypePtr& type : g_things.getThingTypes(static_cast<ThingCategory>(category)))
            count += !type->isNull();
    }
    return count;
}

// Heap growth of one load into empty lists, per loaded type.
template<typename Load>
double bytesPerType(benchmark::State& state, Load&& load)
{
    g_things.clearCategories();
    g_things.resetThingTypes();
    const size_t before = mallinfo2().uordblks;
    if (!load())
        state.SkipWithError("the load failed");
    const size_t after = mallinfo2().uordblks;
    return static_cast<double>(after - before) / static_cast<double>(loadedTypes());
}

void BM_LoadDat(benchmark::State& state)
{
    useDatVersion();
    const std::filesystem::path file = g_assets / "860" / "things.dat";
    bench::runAgainstReference(
        state,
        [&] {
            if (!g_things.loadDat(DatFile))
                state.SkipWithError("the dat did not load");
        },
        [&] {
            std::vector<PlainType> types = plainParse(readHostFile(file));
            benchmark::DoNotOptimize(types.data());
        });
    state.counters["bytes_per_type"] = bytesPerType(state, [] { return g_things.loadDat(DatFile); });
}
BENCHMARK(BM_LoadDat)->UseManualTime()->Unit(benchmark::kMillisecond);

// The raw LZMA stream of the sheet file: its decoder settings and where the data starts.
struct SheetStream
{
    std::string file;
    size_t position = 0;
    lzma_options_lzma options{};
};

SheetStream readSheetStream()
{
    SheetStream sheet;
    sheet.file = readHostFile(g_assets / SheetFile);
    const std::string& file = sheet.file;
    // The sheet header: zero padding and its end byte, 4 bytes, a variable-length number, the properties,
    // the dictionary size and 8 more bytes.
    size_t position = 0;
    while (file[position] == 0)
        ++position;
    position += 5;
    while (static_cast<uint8_t>(file[position]) & 0x80)
        ++position;
    ++position;
    const auto properties = static_cast<uint8_t>(file[position++]);
    sheet.options.lc = properties % 9;
    sheet.options.lp = (properties / 9) % 5;
    sheet.options.pb = properties / 45;
    sheet.options.dict_size = 1 << 20;
    sheet.position = position + 4 + 8;
    return sheet;
}

void BM_LoadSpriteSheet(benchmark::State& state)
{
    g_spriteAppearances.setPath("/");
    SheetStream sheet = readSheetStream();
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &sheet.options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> output(DecodedSheetSize);
    bench::runAgainstReference(
        state,
        [&] {
            const auto loaded = std::make_shared<SpriteSheet>(1, 144, 0, SheetFile);
            g_spriteAppearances.setSpriteSheets({loaded});
            if (!g_spriteAppearances.loadSpriteSheet(loaded))
                state.SkipWithError("the sheet did not load");
        },
        [&] {
            // The decoder alone over the same stream.
            lzma_stream stream = LZMA_STREAM_INIT;
            if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
                state.SkipWithError("no decoder");
            stream.next_in = reinterpret_cast<const uint8_t*>(sheet.file.data()) + sheet.position;
            stream.avail_in = sheet.file.size() - sheet.position;
            stream.next_out = output.data();
            stream.avail_out = output.size();
            const lzma_ret result = lzma_code(&stream, LZMA_RUN);
            lzma_end(&stream);
            if (result != LZMA_STREAM_END && result != LZMA_OK)
                state.SkipWithError("decoding failed");
            benchmark::DoNotOptimize(output.data());
        });
    g_spriteAppearances.unload();
}
BENCHMARK(BM_LoadSpriteSheet)->UseManualTime()->Unit(benchmark::kMillisecond);

void useAppearancesVersion()
{
    g_gameConfig.setLastSupportedVersion(AppearancesVersion);
    g_game.setClientVersion(0);
    g_game.setClientVersion(AppearancesVersion);
    g_game.setProtocolVersion(AppearancesVersion);
}

void BM_LoadAppearances(benchmark::State& state)
{
    useAppearancesVersion();
    bench::runAgainstReference(
        state,
        [&] {
            if (!g_things.loadAppearances("/plain/"))
                state.SkipWithError("the appearances did not load");
        },
        [&] {
            // The same bytes parsed whole into an arena of 64 KiB blocks, read as a file's whole parse reads them.
            google::protobuf::ArenaOptions options;
            options.max_block_size = 64 * 1024;
            google::protobuf::Arena arena(options);
            auto& appearances =
                *google::protobuf::Arena::CreateMessage<vantor::protobuf::appearances::Appearances>(&arena);
            if (!appearances.ParseFromString(g_resources.readFileContents("/plain/appearances.dat")))
                state.SkipWithError("the appearances did not parse");
            benchmark::DoNotOptimize(appearances.object_size());
        });
    // The catalog's one sheet: listed, never decoded by the load.
    bool loading = false;
    const SpriteSheetPtr sheet = g_spriteAppearances.getSheetBySpriteId(1, loading, false);
    state.counters["sheets_decoded"] = sheet && sheet->getState() == SpriteSheet::Loaded ? 1 : 0;
    state.counters["bytes_per_type"] = bytesPerType(state, [] { return g_things.loadAppearances("/plain/"); });
}
BENCHMARK(BM_LoadAppearances)->UseManualTime()->Unit(benchmark::kMillisecond);

// The generated appearance types that have sprites.
ThingTypeList appearanceTypes()
{
    ThingTypeList types;
    for (int category = 0; category < 4; ++category) {
        for (const ThingTypePtr& type : g_things.getThingTypes(static_cast<ThingCategory>(category))) {
            if (!type->isNull() && !type->getSprites().empty())
                types.push_back(type);
        }
    }
    return types;
}

// Per type and phase: the atlas size its build made and the phase's sprite ids.
struct AtlasPhase
{
    Size size;
    std::vector<uint32_t> sprites;
};

std::vector<AtlasPhase> atlasPhases(const ThingTypeList& types)
{
    std::vector<AtlasPhase> phases;
    for (const ThingTypePtr& type : types) {
        const ThingType::SpriteIdList& sprites = type->getSprites();
        int count = 0;
        while (count < 256 && (type->loadTexture(count), type->getFrameRecords(count).size() > 0))
            ++count;
        for (int phase = 0; phase < count; ++phase) {
            const size_t perPhase = sprites.size() / static_cast<size_t>(count);
            const TexturePtr texture = type->getTexture(phase);
            const ImagePtr atlas = texture ? texture->getPendingImage() : nullptr;
            const auto first = sprites.begin() + static_cast<std::ptrdiff_t>(perPhase * phase);
            phases.push_back({atlas ? atlas->getSize() : Size(32, 32),
                              std::vector<uint32_t>(first, first + static_cast<std::ptrdiff_t>(perPhase))});
        }
    }
    return phases;
}

void BM_BuildAtlases(benchmark::State& state)
{
    useAppearancesVersion();
    if (!g_things.loadAppearances("/"))
        state.SkipWithError("the appearances did not load");
    const ThingTypeList types = appearanceTypes();
    // Decodes the sheets once, outside the measurement.
    const std::vector<AtlasPhase> phases = atlasPhases(types);
    bench::runAgainstReference(
        state,
        [&] {
            for (const ThingTypePtr& type : types) {
                type->releaseTextures();
                // Every phase: a phase beyond the type's slots returns at once.
                for (int phase = 0; phase < 256; ++phase)
                    type->loadTexture(phase);
            }
        },
        [&] {
            // The same sprites fetched and blitted into images of the same sizes.
            for (const AtlasPhase& phase : phases) {
                Image atlas(phase.size, 4);
                int x = 0;
                for (const uint32_t id : phase.sprites) {
                    bool loading = false;
                    if (const ImagePtr sprite = g_sprites.getSpriteImage(id, loading)) {
                        atlas.blit(Point(x % phase.size.width(), 0), sprite);
                        x += sprite->getWidth();
                    }
                }
                benchmark::DoNotOptimize(atlas.getPixelData());
            }
        });
    g_things.clearCategories();
    g_things.resetThingTypes();
}
BENCHMARK(BM_BuildAtlases)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Textures check their size against the GL limit, as in the client.
    BenchGraphics graphics;
    if (!graphics.ok())
        return 1;
    generateAssets();
    g_resources.init(nullptr);
    if (!g_resources.addSearchPath(g_assets.string(), true))
        return 1;

    benchmark::RunSpecifiedBenchmarks();

    g_things.clearCategories();
    g_resources.removeSearchPath(g_assets.string());
    g_resources.terminate();
    std::filesystem::remove_all(g_assets);
    benchmark::Shutdown();
    return 0;
}
