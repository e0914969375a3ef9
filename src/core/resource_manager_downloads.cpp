// Finished downloads: looking them up, LZMA-decoding and writing them, and replacing client files and the
// executable with them.
#include "core/resource_manager.h"
#include "core/string_utils.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include <fmt/format.h>
#include <lzma.h>
#include <physfs.h>

#include "core/crypt.h"
#include "core/download_cache.h"
#include "core/logger.h"
#include "core/physfs_output_file.h"
#include "core/time_utils.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view DownloadsDir = "downloads/";
constexpr size_t LzmaChunk = 8192;
// The decoder's memory is mostly its dictionary, which a header may claim at up to 4 GiB. A dictionary
// larger than the whole output is never needed, so the limit covers one as large as the output limit plus
// the decoder's own state; a stream that asks for more fails with a memory-limit error.
constexpr uint64_t LzmaMemoryLimit = ResourceManager::LzmaOutputLimit + 16 * 1024 * 1024;

// Ends the decoder however the decoding ends.
struct LzmaStream
{
    lzma_stream stream = LZMA_STREAM_INIT;
    ~LzmaStream() { lzma_end(&stream); }
};

} // namespace

std::shared_ptr<HttpResult> ResourceManager::getDownload(std::string_view path) const
{
    return m_downloads ? m_downloads->getFile(path) : nullptr;
}

std::shared_ptr<HttpResult> ResourceManager::findDownload(std::string_view downloadPath) const
{
    std::string path = toRelativePath(downloadPath);
    if (path.starts_with(DownloadsDir))
        path.erase(0, DownloadsDir.size());
    return getDownload(path);
}

bool ResourceManager::decompressLzma(std::string_view input, std::string& output)
{
    LzmaStream decoder;
    const lzma_ret init = lzma_auto_decoder(&decoder.stream, LzmaMemoryLimit, 0);
    if (init != LZMA_OK) {
        g_logger.error("Unable to initialize LZMA decoder: {}", static_cast<int>(init));
        return false;
    }

    output.clear();
    decoder.stream.next_in = reinterpret_cast<const uint8_t*>(input.data());
    decoder.stream.avail_in = input.size();
    uint8_t chunk[LzmaChunk];
    for (;;) {
        decoder.stream.next_out = chunk;
        decoder.stream.avail_out = sizeof(chunk);
        const lzma_ret ret = lzma_code(&decoder.stream, LZMA_FINISH);
        if (ret != LZMA_OK && ret != LZMA_STREAM_END) {
            g_logger.error("LZMA decompression failed: {}", static_cast<int>(ret));
            return false;
        }
        const size_t produced = sizeof(chunk) - decoder.stream.avail_out;
        if (output.size() + produced > LzmaOutputLimit) {
            g_logger.error("LZMA decompression output exceeded limit ({} bytes)", LzmaOutputLimit);
            return false;
        }
        output.append(reinterpret_cast<const char*>(chunk), produced);
        if (ret == LZMA_STREAM_END)
            return true;
    }
}

bool ResourceManager::writeDownloadedFile(const std::string& downloadPath, const std::string& destination,
                                          bool decompress)
{
    const std::shared_ptr<HttpResult> download = findDownload(downloadPath);
    if (!download) {
        g_logger.error("Cannot find downloaded file '{}'", downloadPath);
        return false;
    }
    if (!decompress)
        return writeData(destination, download->response, true);

    std::string decoded;
    if (!decompressLzma(download->response, decoded))
        return false;
    return writeData(destination, decoded, true);
}

bool ResourceManager::writeDownloadedFileToWorkDir(const std::string& downloadPath, const std::string& destination,
                                                   bool decompress)
{
    return inWorkDirWriteBracket([&] { return writeDownloadedFile(downloadPath, destination, decompress); });
}

void ResourceManager::updateFiles(const std::set<std::string>& files)
{
    g_logger.info("Updating client, {} files", files.size());
    // Without the work directory as write directory the files would land among the user's settings.
    inWorkDirWriteBracket([&] {
        for (std::string path : files) {
            if (path.size() > 1 && path.front() == '/')
                path.erase(0, 1);
            if (path.empty())
                continue;
            const std::shared_ptr<HttpResult> download = getDownload(path);
            if (!download) {
                g_logger.error("Cannot find file: {} in downloads", path);
                continue;
            }
            if (!writeData(path, download->response, true))
                g_logger.error("Cannot write file: {}", path);
        }
        return true;
    });
}

bool ResourceManager::updateExecutable(std::string fileName, const std::string& expectedSha256)
{
    if (fileName.size() <= 2) {
        g_logger.error("Invalid executable name");
        return false;
    }
    if (fileName.front() == '/')
        fileName.erase(0, 1);
    const std::shared_ptr<HttpResult> download = getDownload(fileName);
    if (!download) {
        g_logger.error("Cannot find executable: {} in downloads", fileName);
        return false;
    }
    if (!expectedSha256.empty() && !stdext::equalsIgnoringCase(Crypt::sha256(download->response), expectedSha256)) {
        g_logger.error("Downloaded executable '{}' does not have the expected SHA-256 {}", fileName, expectedSha256);
        return false;
    }

    const std::string newName = fmt::format("{}-{}{}", m_executablePath.stem().string(), stdext::time(),
                                            m_executablePath.extension().string());
    g_logger.info("Updating binary file: {}", newName);

    // The work directory is mounted in front again afterwards: this run goes on reading its files.
    return inWorkDirWriteBracket([&] {
        PhysfsOutputFile file;
        if (!file.open(newName)) {
            g_logger.error("Can't open {} for writing: {}", newName, PhysfsOutputFile::lastError());
            return false;
        }
        if (!file.write(download->response.data(), download->response.size()))
            return false;
        // The next start runs only executable builds.
        std::error_code ec;
        fs::permissions(fs::path(m_workDir) / newName,
                        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add,
                        ec);
        if (ec) {
            g_logger.error("Unable to make '{}' executable: {}", newName, ec.message());
            return false;
        }
        return file.commit();
    });
}
