// A temporary folder mounted as the resource manager's search path, for tests that read files through the
// virtual file system (dat, spr, cwm and sheet readers). Tests only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/file_stream.h"
#include "core/resource_manager.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

class VfsFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(dir.path().string(), true));
    }

    void TearDown() override
    {
        g_resources.removeSearchPath(dir.path().string());
        g_resources.terminate();
    }

    // Writes the bytes as a file of the folder and returns its virtual path.
    std::string writeFile(const std::string& name, const std::string& bytes) const
    {
        dir.write(name, bytes);
        return "/" + name;
    }

    // The bytes as a memory-cached stream positioned at their start.
    FileStreamPtr streamOf(const std::string& bytes, const std::string& name = "piece.bin") const
    {
        const FileStreamPtr stream = g_resources.openFile(writeFile(name, bytes));
        stream->cache();
        return stream;
    }

    std::vector<std::string> loggedErrors() const { return logMark.texts(Fw::LogError); }

    TempDir dir;
    LogMark logMark;
};
