// make-assets: writes synthetic game assets for the tests, the benchmarks and the sample work directory.
// Everything follows from the options, so the same command always writes the same bytes.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

#include "assets.h"
#include "manifest.h"
#include "png_writer.h"
#include "session_writer.h"
#include "sprite_rule.h"
#include "tone_writer.h"

namespace {

// Printed to stderr after every argument error, and to stdout for --help, where the sprite rule
// text follows it.
constexpr const char* Usage =
    "Usage: make-assets --out <folder> [--seed <n>] [--types <n>] [--sprites <n>] [--appearances <n>] [--art]\n"
    "                   [--tones <folder>]\n"
    "       make-assets --sound <file.ogg> --hz <f> --frames <n> [--rate 22050] [--channels 1] [--amplitude 0.5]\n"
    "       make-assets --session <file> --things <folder> [--describe <file.json>] [--typing-icon <file.png>]\n"
    "\n"
    "The third form writes a recorded game session of about a minute (\"< time hex\" lines) for client version\n"
    "1098 from the 1098 set of a folder this program wrote (its manifest.json): a map around the local player\n"
    "\"Player\" at (1000, 1000, 7) with several grounds, items, walls and a house with a floor above, walking\n"
    "creatures, talk and text messages, effects, missiles, animated texts and light changes. --describe writes\n"
    "where the scene's checkable squares are and which sprites they show; --typing-icon writes the icon that\n"
    "creatures load when they are made (12 x 12 pixels: three white dots on clear).\n"
    "\n"
    "The second form writes one sine tone as an Ogg Vorbis file that decodes to exactly <n> sample frames\n"
    "(1 to 8 channels, each the same tone).\n"
    "\n"
    "Writes one consistent set of synthetic assets into <folder>:\n"
    "  <version>/things.dat, <version>/things.spr   for the client versions 740, 760, 800, 860 and 1098,\n"
    "                                               each in its version's layout and attribute numbering\n"
    "  cwm/things.cwm                               120 sprites of 64 x 64 pixels as PNG images\n"
    "  sheets/*.bmp.lzma                            LZMA sprite sheets of several cell layouts, some\n"
    "                                               without the LZMA end marker (see the manifest)\n"
    "  catalog-content.json, assets.json.sha256     the asset catalog naming the sheets (the first one\n"
    "                                               claiming more sprites than it holds, a missing and a\n"
    "                                               corrupt one), two appearances files (the later wins)\n"
    "  appearances.dat, staticdata.dat              protobuf appearances covering every flag, frame groups\n"
    "                                               and loop type; three creature races\n"
    "  proficiencies.json                           the proficiencies file the catalog names\n"
    "  sounds/catalog-sound.json, sounds/sounds.dat the sounds catalog: tones, numeric sound effects (simple\n"
    "                                               and random) and ambience object streams with count\n"
    "                                               pairs; the tones in sounds/<version>/ for each version\n"
    "                                               (or in <version>/ of the --tones folder)\n"
    "  manifest.json, manifest.lua                  per set the version, the game features the files are\n"
    "                                               written for, the sprite size, the signatures and\n"
    "                                               counts, and the expected values of known thing types\n"
    "  sets.lua                                     the manifest's sets without their thing types\n"
    "spr sprites are 32 x 32 pixels, stored with 3-byte pixels (4-byte in sets written for feature 56).\n"
    "The 1098 set's missile count is 65535, the largest a dat can state.\n"
    "\n"
    "Options:\n"
    "  --out <folder>   where to write (made when missing)\n"
    "  --seed <n>       the seed every value follows from (default 1)\n"
    "  --types <n>      item types per dat (default 300); large values make large sets\n"
    "  --sprites <n>    rule sprites per spr file before the special sprites (default 600)\n"
    "  --appearances <n> also write plain/: a catalog of the first sheet and <n> plain one-sprite items\n"
    "  --art            the dat and spr sets show pictures instead of the sprite rule: grounds of grass,\n"
    "                   water, stone, sand and roof tiles (in turn), walls, chests, plants, barrels,\n"
    "                   lamps (items that give light, with a warm light), figures whose mask layer marks\n"
    "                   the outfit's head, body, legs and feet, and round effects and missiles; each type\n"
    "                   keeps its attributes and frame groups and gets the minimap colour of its kind, and\n"
    "                   the manifest names its kind (\"art\")\n"
    "  --tones <folder> write the catalog's tones into <folder>/<version>/, the client's \"/sounds/\" folder\n"
    "  --help           this text\n"
    "\n";

// Succeeds only when from_chars consumes the whole text: "", "12x", "+5", " 5", "-1" and values
// above the uint32_t range all fail. On failure out may still have been written, but every caller
// then rejects the option.
bool parseNumber(std::string_view text, uint32_t& out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Same whole-text rule as parseNumber; from_chars also accepts "inf" and "nan", which isfinite
// then rejects.
bool parseReal(std::string_view text, double& out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// The --sound form; argv[1] is "--sound".
int writeToneFile(int argc, char* argv[])
{
    // Rate, channels and amplitude keep ToneOptions' starting values unless given.
    ToneOptions tone;
    bool haveHz = false;
    bool haveFrames = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "make-assets: %s needs a value\n%s", argv[i], Usage);
            return 2;
        }
        const std::string_view value = argv[i + 1];
        bool ok = true;
        if (arg == "--sound") {
            tone.out = std::string(value);
        } else if (arg == "--hz") {
            // Zero and negative frequencies fail. haveHz is set even when the value is bad, but
            // the bad value already returns below.
            ok = parseReal(value, tone.hz) && tone.hz > 0;
            haveHz = true;
        } else if (arg == "--frames") {
            ok = parseNumber(value, tone.frames);
            haveFrames = true;
        } else if (arg == "--rate") {
            // Both bounds are inclusive: 8000 and 192000 are accepted; channels likewise take 1 to
            // 8.
            ok = parseNumber(value, tone.rate) && tone.rate >= 8000 && tone.rate <= 192000;
        } else if (arg == "--channels") {
            ok = parseNumber(value, tone.channels) && tone.channels >= 1 && tone.channels <= 8;
        } else if (arg == "--amplitude") {
            ok = parseReal(value, tone.amplitude) && tone.amplitude >= 0 && tone.amplitude <= 1;
        } else {
            // Options of the other forms, such as --out, are unknown here.
            ok = false;
        }
        if (!ok) {
            // Exit status 2 marks a usage error, and 1 a failure while writing, in all three
            // forms.
            std::fprintf(stderr, "make-assets: bad option %s %s\n%s", argv[i], argv[i + 1], Usage);
            return 2;
        }
    }
    // hz and frames must be given explicitly; the other options may be left out.
    if (!haveHz || !haveFrames) {
        std::fprintf(stderr, "make-assets: --sound needs --hz and --frames\n%s", Usage);
        return 2;
    }
    try {
        writeTone(tone);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-assets: %s\n", e.what());
        return 1;
    }
    return 0;
}

// Three white dots on clear, as a speech bubble's "...".
std::string typingIconPng()
{
    // A 12 x 12 image, fully transparent to start.
    constexpr int Size = 12;
    std::vector<Rgba> pixels(Size * Size, Rgba{0, 0, 0, 0});
    // Each dot is 2 x 2 pixels in rows 5 and 6, at columns dot and dot + 1: dots at 1-2, 5-6 and
    // 9-10, with two clear columns between dots and one at each edge.
    for (const int dot : {1, 5, 9}) {
        for (int y = 5; y < 7; ++y) {
            for (int x = dot; x < dot + 2; ++x)
                pixels[static_cast<size_t>(y * Size + x)] = {255, 255, 255, 255};
        }
    }
    return encodePng(Size, Size, pixels);
}

// The --session form; argv[1] is "--session".
int writeSessionFiles(int argc, char* argv[])
{
    // Same pairwise reading as the tone form; only --things is checked as required below.
    std::string record, things, describe, typingIcon;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "make-assets: %s needs a value\n%s", argv[i], Usage);
            return 2;
        }
        if (arg == "--session")
            record = argv[i + 1];
        else if (arg == "--things")
            things = argv[i + 1];
        else if (arg == "--describe")
            describe = argv[i + 1];
        else if (arg == "--typing-icon")
            typingIcon = argv[i + 1];
        else {
            // Here the message names only the option, because its value is not part of the test.
            std::fprintf(stderr, "make-assets: bad option %s\n%s", argv[i], Usage);
            return 2;
        }
    }
    if (things.empty()) {
        std::fprintf(stderr, "make-assets: --session needs --things\n%s", Usage);
        return 2;
    }
    try {
        // The --things folder must hold the manifest.json the generator form writes; writeSession
        // takes the whole manifest.
        const std::filesystem::path manifestPath = std::filesystem::path(things) / "manifest.json";
        std::ifstream manifestFile(manifestPath);
        if (!manifestFile)
            throw std::runtime_error("cannot read " + manifestPath.string());
        nlohmann::json manifest;
        try {
            // nlohmann errors are rethrown with the path in front, so the one handler below
            // reports which file failed.
            manifest = nlohmann::json::parse(manifestFile);
        } catch (const nlohmann::json::exception& e) {
            throw std::runtime_error(manifestPath.string() + ": " + e.what());
        }
        // The record is written always; the description and the icon are written only when their
        // options were given, and nothing is written if writeSession throws.
        const SessionFiles files = writeSession(manifest);
        writeFile(record, files.record);
        if (!describe.empty())
            writeFile(describe, files.description.dump(2) + "\n");
        if (!typingIcon.empty())
            writeFile(typingIcon, typingIconPng());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-assets: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

// The form is chosen by argv[1] alone, so --sound or --session must come first; any other first
// argument is read as the generator form.
int main(int argc, char* argv[])
{
    if (argc > 1 && std::string_view(argv[1]) == "--sound")
        return writeToneFile(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "--session")
        return writeSessionFiles(argc, argv);
    AssetOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // --help prints and exits 0 wherever it appears, but only if no earlier option has already
        // failed.
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            std::fputs(SpriteRuleText, stdout);
            return 0;
        }
        // --art is the only option without a value, so it must be checked before the value test.
        if (arg == "--art") {
            options.art = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "make-assets: %s needs a value\n%s", argv[i], Usage);
            return 2;
        }
        // The ++i consumes the value so the loop skips it; argv[i - 1] is therefore the option in
        // the error message below.
        const std::string_view value = argv[++i];
        bool ok = true;
        if (arg == "--out")
            options.out = std::string(value);
        else if (arg == "--seed")
            ok = parseNumber(value, options.seed);
        else if (arg == "--tones")
            options.tones = std::string(value);
        else if (arg == "--types")
            ok = parseNumber(value, options.itemTypes) && options.itemTypes <= 65535 - 99;
        else if (arg == "--appearances")
            ok = parseNumber(value, options.plainAppearances) && options.plainAppearances <= 65535 - 99;
        else if (arg == "--sprites")
            ok = parseNumber(value, options.sprites) && options.sprites > 0 && options.sprites <= 60000;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "make-assets: bad option %s %s\n%s", argv[i - 1], argv[i], Usage);
            return 2;
        }
    }
    // --out is the only required option here; seed, types and sprites keep AssetOptions' starting
    // values.
    if (options.out.empty()) {
        std::fprintf(stderr, "make-assets: --out is required\n%s", Usage);
        return 2;
    }
    // Any std::exception from generation is reported with exit status 1.
    try {
        generateAssets(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
