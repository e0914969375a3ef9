#include "updater/control_files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <regex>

#include "updater/durable_file.h"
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

    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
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

json readControlFile(const fs::path& path)
{
    const std::string bytes = readControlFileWithLimit(path, kControlFileLimit);
    if (bytes.empty())
        return json::object();
    return json::parse(bytes, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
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
    createDirectories(stateDir);
    std::unique_ptr<FILE, int (*)(FILE*)> log(std::fopen((stateDir / kLogFile).c_str(), "ab"), &std::fclose);
    if (!log)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::string line = formatLogTimestamp(local);
    line += ' ';
    line += text;
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), log.get());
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

std::string textMember(const json& document, const char* key)
{
    return document.value(key, std::string());
}

} // namespace updater
