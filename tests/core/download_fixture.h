// A virtual file system with a work directory (holding init.lua), a separate write directory and a
// download cache standing in for the HTTP module's finished downloads.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/download_cache.h"
#include "core/vfs_fixture.h"

// The whole content of a host file.
inline std::string readHostFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DownloadTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        temp.write("work/init.lua", "");
        std::filesystem::create_directories(temp / "write");
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(temp / "work");
        const bool found = resources.discoverWorkDir("init.lua");
        std::filesystem::current_path(previous);
        ASSERT_TRUE(found);
        ASSERT_TRUE(resources.setWriteDir(host("write"), false));
        resources.setDownloadCache(downloads);
    }

    void download(const std::string& path, std::string body)
    {
        auto result = std::make_shared<HttpResult>();
        result->response = std::move(body);
        downloads->add(path, std::move(result));
    }

    static std::string readHost(const std::filesystem::path& file) { return readHostFile(file); }

    // The work directory as it is mounted (with its trailing "/").
    std::string workDir() const { return host("work") + "/"; }

    std::shared_ptr<DownloadCache> downloads = std::make_shared<DownloadCache>();
};
