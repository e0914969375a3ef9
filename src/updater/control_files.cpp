#include "updater/control_files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <regex>

#include "updater/durable_file.h"
#include "updater/path_allow_list.h"
#include "updater/regular_file.h"
#include "updater/unique_fd.h"
#include "updater/update_error.h"
#include "updater/updater_paths.h"

namespace fs = std::filesystem;

namespace updater {

namespace {

fs::path withProcessSuffix(const fs::path& path, const char* infix)
{
    fs::path temporary = path;
    temporary += infix + std::to_string(::getpid());
    return temporary;
}

} // namespace

void writeControlFile(const fs::path& path, std::string_view text)
{
    createDirectories(path.parent_path());
    const fs::path temporary = withProcessSuffix(path, ".tmp-");
    if (writeFileDurably(temporary, text))
        throw UpdateError("Falha ao gravar arquivo de controle.");
    if (moveOverDurably(temporary, path)) {
        removeIfPresent(temporary);
        throw UpdateError("Falha ao confirmar arquivo de controle.");
    }
}

std::string readControlFileWithLimit(const fs::path& path, uint64_t limit)
{
    if (!pathExists(path))
        return {};
    if (fileSizeOf(path) > limit)
        throw UpdateError("Arquivo de controle excedeu o limite.");

    std::error_code ec;
    const UniqueFd fd = openRegularFile(path, O_RDONLY, ec);
    if (ec)
        throw UpdateError("Nao foi possivel ler o arquivo de controle.");

    // The size seen above may be stale: read one byte past the limit to notice a file that grew since.
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw UpdateError("Nao foi possivel ler o arquivo de controle.");
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
        if (bytes.size() > limit)
            throw UpdateError("Arquivo de controle excedeu o limite.");
    }
    return bytes;
}

json parseControlJson(std::string_view text)
{
    // The parser keeps its own stack; the callback stops it before the value gets too deep for the recursive
    // walks that follow (serialising, comparing, copying).
    const auto limitDepth = [](int depth, json::parse_event_t event, json&) {
        const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        if (opens && depth >= kMaxControlJsonDepth)
            throw json::parse_error::create(
                101, 0, "syntax error: nesting deeper than " + std::to_string(kMaxControlJsonDepth) + " levels",
                nullptr);
        return true;
    };
    return json::parse(text, limitDepth, /*allow_exceptions=*/true, /*ignore_comments=*/false);
}

json readControlFile(const fs::path& path)
{
    const std::string bytes = readControlFileWithLimit(path, kControlFileLimit);
    if (bytes.empty())
        return json::object();
    return parseControlJson(bytes);
}

json readControlFile(const fs::path& path, const char* invalidText)
{
    try {
        return readControlFile(path);
    } catch (const json::exception&) {
        throw UpdateError(invalidText);
    }
}

std::string compactJson(const json& document)
{
    // nlohmann keeps object members in a std::map, so they come out in ascending byte order of their names;
    // invalid UTF-8 in a text throws rather than reaching the file.
    return document.dump();
}

std::string formatLogTimestamp(const std::tm& time)
{
    return std::to_string(time.tm_year + 1900) + "-" + std::to_string(time.tm_mon + 1) + "-" +
           std::to_string(time.tm_mday) + " " + std::to_string(time.tm_hour) + ":" + std::to_string(time.tm_min) +
           ":" + std::to_string(time.tm_sec);
}

void appendUpdateLog(std::string_view text)
{
    // A state folder that resolves outside the client folder is refused by the run; nothing is written through it,
    // not even the line that reports the refusal.
    try {
        (void)ensureInsideClientDir(clientDir, kStateFolderName);
    } catch (const std::exception&) {
        return;
    }
    createDirectories(stateDir);
    std::error_code ec;
    const UniqueFd log = openRegularFile(stateDir / kLogFile, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, ec);
    if (ec)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::string line = formatLogTimestamp(local);
    line += ' ';
    line += text;
    line += "\r\n";
    // Write errors are not reported.
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(log.get(), rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        rest.remove_prefix(static_cast<size_t>(written));
    }
}

bool isValidReleaseId(const std::string& text)
{
    static const std::regex releaseId("[0-9]{14}-[a-f0-9]{32}");
    return std::regex_match(text, releaseId);
}

void replaceFileAtomically(const fs::path& source, const fs::path& destination)
{
    createDirectories(destination.parent_path());
    const fs::path temporary = withProcessSuffix(destination, ".update-");
    if (std::error_code ec = copyFileDurably(source, temporary))
        throwFileSystemError("copy_file", temporary, ec);
    if (moveOverDurably(temporary, destination)) {
        removeIfPresent(temporary);
        throw UpdateError("Windows recusou substituir um arquivo. A versao anterior sera preservada.");
    }
}

std::string textMember(const json& document, const char* key, const char* invalidText)
{
    if (!document.is_object())
        throw UpdateError(invalidText);
    const auto member = document.find(key);
    if (member == document.end())
        return {};
    if (!member->is_string())
        throw UpdateError(invalidText);
    return member->get<std::string>();
}

} // namespace updater
