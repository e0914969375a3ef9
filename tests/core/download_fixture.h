// A virtual file system with a work directory (holding init.lua), a separate write directory and a
// download cache standing in for the HTTP module's finished downloads.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/download_cache.h"
#include "core/vfs_fixture.h"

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

    // The work directory as it is mounted (with its trailing "/").
    std::string workDir() const { return host("work") + "/"; }

    std::shared_ptr<DownloadCache> downloads = std::make_shared<DownloadCache>();
};
