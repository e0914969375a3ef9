/*
 * Decides which relative paths a release may touch, and whether a path resolved through the file
 * system stays inside a base folder. isAllowedUpdatePath first checks the raw text: its length,
 * its separators and each segment through isSafeSegment. It then matches the ASCII lower-cased
 * form against the renderer file set, the folder prefixes, the fixed top-level names and a
 * top-level library pattern. checkUpdateDestination resolves the deepest existing ancestor with
 * fs::canonical and reattaches the missing tail, and ensureInsideClientDir resolves both the base
 * and the join that way and compares them as byte prefixes.
 */
#include "updater/path_allow_list.h"

#include <cerrno>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <regex>
#include <set>
#include <vector>

#include "updater/update_error.h"

namespace fs = std::filesystem;

namespace updater {

namespace {

// Longest manifest path, in bytes.
constexpr size_t kMaxUpdatePathLength = 240;

const std::set<std::string>& rendererFiles()
{
    // An immediately invoked lambda initialises the static once, on the first call, and C++ makes
    // that initialisation thread-safe. The entries are lower case so they can be compared with
    // toLowerAscii output.
    static const std::set<std::string> files = [] {
        static constexpr std::array angle = {
            "abseil_dll.dll", "archive.dll", "brotlicommon.dll", "brotlidec.dll", "bz2.dll", "fmt.dll",
            "freetype.dll", "glew32.dll", "libcrypto-3-x64.dll", "libegl.dll", "libgcc_s_seh-1.dll",
            "libglesv2.dll", "liblzma.dll", "libpng16.dll", "libprotobuf.dll", "libssl-3-x64.dll",
            "libstdc++-6.dll", "libwinpthread-1.dll", "licencas/angleproject/license",
            "licencas/libgcc/copying.runtime", "licencas/libgcc/copying3", "licencas/libstdc++/copying.runtime",
            "licencas/libstdc++/copying3", "licencas/libwinpthread/copying", "licencas/zlib/license", "lua51.dll",
            "lz4.dll", "morlixa.exe", "msvcp140.dll", "msvcp140_atomic_wait.dll", "ogg.dll", "openal32.dll",
            "origem.json", "physfs.dll", "spdlog.dll", "vantor-license.txt", "vcruntime140.dll",
            "vcruntime140_1.dll", "vorbis.dll", "vorbisfile.dll", "z.dll", "zlib1.dll", "zstd.dll",
        };
        static constexpr std::array mesa = {
            "abseil_dll.dll", "archive.dll", "brotlicommon.dll", "brotlidec.dll", "bz2.dll", "dxil.dll", "fmt.dll",
            "freetype.dll", "glew32.dll", "libcrypto-3-x64.dll", "libffi-8.dll", "libgallium_wgl.dll",
            "libgcc_s_seh-1.dll", "libiconv-2.dll", "libintl-8.dll", "libllvm-23.dll", "liblzma.dll",
            "libpng16.dll", "libprotobuf.dll", "libspirv-tools.dll", "libssl-3-x64.dll", "libstdc++-6.dll",
            "libsystre-0.dll", "libtre-5.dll", "libwinpthread-1.dll", "libxml2-16.dll", "libz-1.dll",
            "libzstd.dll", "licenses/gettext-runtime/copying", "licenses/gettext-runtime/intl/copying.lib",
            "licenses/gettext-runtime/libasprintf/copying", "licenses/gettext-runtime/libasprintf/copying.lib",
            "licenses/libffi/license", "licenses/libgcc/copying.runtime", "licenses/libgcc/copying3",
            "licenses/libiconv/copying", "licenses/libiconv/copying.lib", "licenses/libiconv/libcharset/copying.lib",
            "licenses/libiconv/readme", "licenses/libstdc++/copying.runtime", "licenses/libstdc++/copying3",
            "licenses/libsystre/license", "licenses/libtre/license", "licenses/libwinpthread/copying",
            "licenses/libxml2/copying", "licenses/llvm-libs/license", "licenses/mesa/apache-2.0",
            "licenses/mesa/bsl-1.0", "licenses/mesa/exceptions/linux-syscall-note", "licenses/mesa/gpl-1.0-or-later",
            "licenses/mesa/gpl-2.0-only", "licenses/mesa/mit", "licenses/mesa/sgi-b-2.0",
            "licenses/spirv-tools/license", "licenses/windows-sdk/sdk_license.rtf",
            "licenses/windows-sdk/sdk_third_party_notices.rtf", "licenses/zlib/license", "licenses/zstd/license",
            "lua51.dll", "lz4.dll", "morlixa.exe", "msvcp140.dll", "msvcp140_atomic_wait.dll", "ogg.dll",
            "openal32.dll", "opengl32.dll", "origem.json", "physfs.dll", "spdlog.dll", "vcruntime140.dll",
            "vcruntime140_1.dll", "vorbis.dll", "vorbisfile.dll", "z.dll", "zlib1.dll", "zstd.dll",
        };
        static constexpr std::array opengl = {
            "abseil_dll.dll", "archive.dll", "brotlicommon.dll", "brotlidec.dll", "bz2.dll", "fmt.dll",
            "freetype.dll", "glew32.dll", "libcrypto-3-x64.dll", "liblzma.dll", "libpng16.dll", "libprotobuf.dll",
            "libssl-3-x64.dll", "lua51.dll", "lz4.dll", "morlixa.exe", "msvcp140.dll", "msvcp140_atomic_wait.dll",
            "ogg.dll", "openal32.dll", "physfs.dll", "spdlog.dll", "vcruntime140.dll", "vcruntime140_1.dll",
            "vorbis.dll", "vorbisfile.dll", "z.dll", "zstd.dll",
        };
        // Guards the lists' combined length: adding or dropping a name without updating this count
        // fails the build. Names shared by the three lists stay distinct through their folder
        // prefix.
        static_assert(angle.size() + mesa.size() + opengl.size() == 147);
        std::set<std::string> all;
        for (const char* name : angle)
            all.insert(std::string("renderizadores/angle/") + name);
        for (const char* name : mesa)
            all.insert(std::string("renderizadores/mesa/") + name);
        for (const char* name : opengl)
            all.insert(std::string("renderizadores/opengl/") + name);
        return all;
    }();
    return files;
}

// Folders under data/ whose whole contents are accepted; the trailing slash means
// "data/imagesx/..." does not match "data/images/".
constexpr std::array<std::string_view, 7> kDataPrefixes = {
    "data/images/", "data/fonts/", "data/styles/", "data/locales/", "data/particles/", "data/cursors/", "data/json/",
};

// Exact names, accepted only at the top level and compared in lower case, so the entries here must
// stay lower case.
constexpr std::array<std::string_view, 6> kTopLevelFiles = {
    "init.lua", "quendarrc.lua", "quendar.exe", "morlixa.exe", "calvendra.exe", "morlixa cliente 15.25.exe",
};

bool isSafeSegment(std::string_view segment)
{
    // Rejects empty segments (from a doubled slash), "." and "..", names ending in a dot or a
    // blank, and control bytes or the listed reserved characters; bytes from 0x80 up pass, so
    // UTF-8 names are accepted.
    if (segment.empty() || segment == "." || segment == "..")
        return false;
    if (segment.back() == '.' || segment.back() == ' ')
        return false;
    return std::none_of(segment.begin(), segment.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*';
    });
}

} // namespace

// Only ASCII letters change, byte by byte, so multibyte UTF-8 sequences pass through intact.
std::string toLowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool isAllowedUpdatePath(std::string_view path)
{
    // The length limit applies to the raw bytes, before lower-casing.
    if (path.empty() || path.size() > kMaxUpdatePathLength)
        return false;
    if (path.front() == '/' || path.back() == '/')
        return false;
    // The explicit length 3 keeps the NUL byte in the set, because a plain literal would end at
    // it. Backslash and colon are refused anywhere in the path.
    if (path.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
        return false;

    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        // The last segment runs to the end (npos length). For "a/b", "a" is tested with start 0
        // and slash 1, then "b" from start 2.
        if (!isSafeSegment(path.substr(start, slash == std::string_view::npos ? slash : slash - start)))
            return false;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }

    const std::string lower = toLowerAscii(path);
    // Every match from here on uses the lower-cased text, so case variants of an allowed path are
    // accepted too.
    if (rendererFiles().contains(lower))
        return true;
    // Anything under these folders is accepted at any depth, once the segment checks above have
    // passed.
    if (lower.starts_with("modules/") || lower.starts_with("mods/"))
        return true;
    for (std::string_view prefix : kDataPrefixes) {
        if (lower.starts_with(prefix))
            return true;
    }
    if (lower == "data/setup.vtml")
        return true;
    // Past this point only top-level names can match, so a nested path that matched nothing above
    // is refused.
    if (lower.find('/') != std::string::npos)
        return false;
    if (std::find(kTopLevelFiles.begin(), kTopLevelFiles.end(), lower) != kTopLevelFiles.end())
        return true;
    // regex_match needs the whole name to match: "Foo-1.2.DLL" lowers to "foo-1.2.dll" and
    // matches, while "foo bar.dll" fails because a blank is not in the class.
    static const std::regex libraryName(R"([a-z0-9_.-]+\.dll)");
    return std::regex_match(lower, libraryName);
}

fs::path checkUpdateDestination(const fs::path& path)
{
    fs::path current = path;
    std::vector<fs::path> missing;
    while (!current.empty()) {
        struct stat status{};
        // lstat, like a query of a link's own attributes: a dangling link is found here and then fails to resolve,
        // instead of passing as a missing name that a later write would follow.
        if (::lstat(current.c_str(), &status) == 0) {
            std::error_code ec;
            // canonical resolves every link in the existing prefix, a final one included; a
            // dangling or looping link fails here and is thrown.
            fs::path resolved = fs::canonical(current, ec);
            if (ec)
                throwFileSystemError("canonical", current, ec);
            // Names collected while walking upward are appended in reverse order. For
            // /base/new/file.txt with only /base existing, missing holds file.txt then new, and
            // the result is canonical(/base)/new/file.txt.
            for (auto name = missing.rbegin(); name != missing.rend(); ++name)
                resolved /= *name;
            // lexically_normal folds "." and ".." in the unresolved tail by text alone, without
            // asking the file system.
            return resolved.lexically_normal();
        }
        // ENOENT or ENOTDIR means this prefix does not exist or runs through a non-directory, so
        // the walk moves up; any other error stops it.
        if (errno != ENOENT && errno != ENOTDIR)
            throw UpdateError("Sem acesso para verificar o destino da atualizacao.");

        fs::path name = current.filename();
        fs::path parent = current.parent_path();
        // At the root, parent_path returns the path itself. A relative path instead reaches empty
        // and leaves the loop. Both cases end in "Destino invalido.".
        if (parent == current)
            break;
        // A trailing slash yields an empty filename, which is skipped rather than appended.
        if (!name.empty())
            missing.push_back(std::move(name));
        current = std::move(parent);
    }
    throw UpdateError("Destino invalido.");
}

fs::path ensureInsideClientDir(const fs::path& base, std::string_view relative)
{
    // An absolute `relative` replaces base under operator/, and the resolved comparison below then
    // refuses it.
    const fs::path joined = base / fs::path(relative);
    const std::string resolvedBase = checkUpdateDestination(base).native();
    const std::string resolvedJoined = checkUpdateDestination(joined).native();

    // The trailing slash makes the prefix match whole segments: with base /srv/client, a join that
    // resolves to /srv/client2/x does not start with /srv/client/ and is refused.
    std::string prefix = resolvedBase;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    // Byte for byte: the file system is case-sensitive, so a name in another case is another file.
    if (resolvedJoined.size() > prefix.size() && resolvedJoined.starts_with(prefix))
        return joined;
    // Also reached when the join resolves to the base itself, since the size test needs at least
    // one byte after the slash.
    throw UpdateError("Caminho externo a pasta do cliente recusado.");
}

} // namespace updater
