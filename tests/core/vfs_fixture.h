// A fresh PhysicsFS session and resource manager for one test, with a temporary folder to mount and write.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <physfs.h>

#include "core/logger.h"
#include "core/resource_manager.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

// The whole content of a host file.
inline std::string readHostFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VfsTest : public ::testing::Test
{
protected:
    void SetUp() override { resources.init("core_tests"); }
    void TearDown() override
    {
        releaseDeviceHandles();
        resources.terminate();
        ASSERT_FALSE(PHYSFS_isInit()) << "PhysicsFS could not close every file";
    }

    // PhysicsFS syncs a write handle when it closes it, which a character device such as /dev/full refuses,
    // so such a handle can never be closed and keeps PhysicsFS from ending. Put a regular file under each
    // such descriptor so the next test starts clean.
    void releaseDeviceHandles() const
    {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(entry.path(), ec) != "/dev/full")
                continue;
            const int replacement = ::open((temp / "released").c_str(), O_RDWR | O_CREAT, 0600);
            ::dup2(replacement, std::stoi(entry.path().filename().string()));
            ::close(replacement);
        }
    }

    static std::string readHost(const std::filesystem::path& file) { return readHostFile(file); }

    // The host folder as PhysicsFS takes it.
    std::string host(const std::string& name = "") const { return (temp / name).string(); }

    // Every mounted search path, front first, as PhysicsFS reports them.
    static std::vector<std::string> mounted()
    {
        std::vector<std::string> paths;
        char** list = PHYSFS_getSearchPath();
        for (char** entry = list; entry && *entry; ++entry)
            paths.emplace_back(*entry);
        PHYSFS_freeList(list);
        return paths;
    }

    // Error messages logged since the test began.
    std::vector<std::string> loggedErrors() const { return logMark.texts(Fw::LogError); }

    TempDir temp;
    ResourceManager resources;
    LogMark logMark;
};
