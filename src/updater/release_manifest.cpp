#include "updater/release_manifest.h"

#include <cmath>
#include <limits>
#include <regex>
#include <set>
#include <string>

#include "updater/path_allow_list.h"
#include "updater/sha256_file.h"
#include "updater/update_error.h"
#include "updater/updater_paths.h"

namespace fs = std::filesystem;

namespace updater {

uint64_t manifestSize(const json& size)
{
    constexpr uint64_t kAboveEveryLimit = std::numeric_limits<uint64_t>::max();
    switch (size.type()) {
    case json::value_t::number_unsigned:
        return size.get<uint64_t>();
    case json::value_t::number_integer: {
        const int64_t value = size.get<int64_t>();
        return value < 0 ? kAboveEveryLimit : static_cast<uint64_t>(value);
    }
    case json::value_t::number_float: {
        const double value = size.get<double>();
        // 2^64 itself does not fit; converting it, a negative or a non-finite value would be undefined.
        if (!std::isfinite(value) || value < 0.0 || value >= 18446744073709551616.0)
            return kAboveEveryLimit;
        return static_cast<uint64_t>(value);
    }
    default:
        // The library itself would turn a boolean into 0 or 1.
        throw UpdateError(kRefusedEntry);
    }
}

std::vector<std::string> removedPaths(const json& manifest)
{
    std::vector<std::string> paths;
    const auto removed = manifest.find("removed");
    if (removed == manifest.end())
        return paths;
    for (const json& element : *removed)
        paths.push_back(element.get<std::string>());
    return paths;
}

namespace {

// The text member `key` of a manifest entry; a missing member, a non-text or an entry that is not an object is
// refused (find gives end() on anything but an object).
const std::string& entryText(const json& entry, const char* key)
{
    const auto member = entry.find(key);
    if (member == entry.end() || !member->is_string())
        throw UpdateError(kRefusedEntry);
    return member->get_ref<const std::string&>();
}

} // namespace

void validateStagedRelease(const json& manifest)
{
    const auto releaseMember = manifest.find("release");
    if (releaseMember == manifest.end() || !releaseMember->is_string())
        throw UpdateError(kInvalidManifest);
    const std::string& release = releaseMember->get_ref<const std::string&>();
    const auto files = manifest.find("files");
    if (!isValidReleaseId(release) || files == manifest.end() || !files->is_array() ||
        files->size() > kMaxManifestFiles)
        throw UpdateError(kInvalidManifest);

    // Compiled once: building the pattern costs far more than matching it, and a release lists thousands of files.
    static const std::regex digestForm("[a-f0-9]{64}");
    const fs::path stagingRoot = stateDir / kStagingFolder / release;
    std::set<std::string> seen;
    uint64_t total = 0;
    for (const json& entry : *files) {
        const std::string& path = entryText(entry, "path");
        const std::string& sha256 = entryText(entry, "sha256");
        const auto sizeMember = entry.find("size");
        if (sizeMember == entry.end())
            throw UpdateError(kRefusedEntry);
        const uint64_t size = manifestSize(*sizeMember);
        const uint64_t limit = path == kLlvmPath ? kMaxLlvmFileSize : kMaxFileSize;

        if (!isAllowedUpdatePath(path) || !seen.insert(toLowerAscii(path)).second ||
            !std::regex_match(sha256, digestForm) || size > limit)
            throw UpdateError(kRefusedEntry);

        total += size;
        if (total > kMaxReleaseSize)
            throw UpdateError("Pacote excedeu o limite de tamanho.");

        const fs::path staged = ensureInsideClientDir(stagingRoot, path);
        (void)ensureInsideClientDir(clientDir, path);

        // Hash only a regular file of the right size: the cheap tests come first.
        bool matches = false;
        if (fileTypeOf(staged) == fs::file_type::regular && fileSizeOf(staged) == size)
            matches = sha256OfFile(staged) == sha256;
        if (!matches)
            throw UpdateError("Arquivo incompleto ou SHA-256 incorreto: " + path);
    }

    const auto removed = manifest.find("removed");
    if (removed == manifest.end())
        return;
    for (const json& element : *removed) {
        if (!element.is_string())
            throw UpdateError(kRefusedRemoval);
        const std::string& path = element.get_ref<const std::string&>();
        if (!isAllowedUpdatePath(path) || !seen.insert(toLowerAscii(path)).second)
            throw UpdateError(kRefusedRemoval);
        (void)ensureInsideClientDir(clientDir, path);
    }
}

} // namespace updater
