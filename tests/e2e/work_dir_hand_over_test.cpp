// The client's start-up finds its work directory and hands over to a newer build of itself, run with a
// copy of the real binary in a folder of its own.
#include <chrono>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/await_file.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

namespace {

// The tests look for this exact fatal message in stderr, to tell whether the client searched for a
// work directory and found none.
const std::string FatalNoWorkDir = "Unable to find work directory, the application cannot be initialized.";

void makeExecutable(const fs::path& file)
{
    // Adds owner read, write and execute bits and keeps any permission the file already had.
    fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
}

void setAge(const fs::path& file, std::chrono::seconds age)
{
    // The tests backdate the running copy so that a fresh build file counts as newer, and backdate
    // older builds further than the copy.
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

// A stand-in for a newer build: records the arguments it was started with into `record`.
void writeRecorder(const fs::path& file, const fs::path& record)
{
    // The script writes its arguments one per line, an empty argument as an empty line, into a
    // .part file and then renames it, so the record only appears once it is complete.
    std::ofstream(file) << "#!/bin/sh\n"
                        << "printf '%s\\n' \"$@\" > '" << record.string() << ".part'\n"
                        << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
}

class ClientFolder : public ::testing::Test
{
protected:
    // The client copy sits in app/bin, away from cwd, so that each work directory candidate can be
    // told apart from the others.
    void SetUp() override
    {
        fs::create_directories(bin);
        fs::create_directories(cwd);
        fs::copy_file(MORLIXA_BINARY, client);
        makeExecutable(client);
    }

    // Runs the copied client with cwd as its working directory and no extra environment.
    ProgramResult run(const std::vector<std::string>& args) { return runProgram(client.string(), args, {cwd, {}}); }

    TempDir root;
    const fs::path app = root / "app";
    const fs::path bin = app / "bin";
    const fs::path cwd = root / "cwd";
    const fs::path client = bin / "morlixa";
    const fs::path record = root / "started-with";
};

} // namespace

TEST_F(ClientFolder, EachWorkDirCandidateIsFound)
{
    // Each candidate gets an init.lua in turn, and it is removed afterwards, so only one candidate
    // holds one at any time.
    const std::vector<fs::path> candidates{cwd, bin, bin / "game_data", app, app / "share" / "vantor"};
    for (const fs::path& candidate : candidates) {
        fs::create_directories(candidate);
        std::ofstream(candidate / "init.lua") << "-- probe\n";

        const ProgramResult result = run({"--help"});
        EXPECT_EQ(result.status, 0) << candidate;
        EXPECT_THAT(result.out, HasSubstr("Usage: " + client.string())) << candidate;
        fs::remove(candidate / "init.lua");
    }

    // With no init.lua in any candidate, the client must stop with status 255.
    const ProgramResult none = run({"--help"});
    EXPECT_EQ(none.status, 255);
    EXPECT_THAT(none.err, HasSubstr(FatalNoWorkDir));
}

TEST_F(ClientFolder, HandsOverToANewerBuildWithTheSameArguments)
{
    const fs::path newer = bin / "morlixa-1700000000";
    writeRecorder(newer, record);
    makeExecutable(newer);
    setAge(client, 1000s);

    // No work directory here: only a hand-over ends this run cleanly.
    const ProgramResult result = run({"--user-dir=a b", "-x", ""});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(awaitLines(record), ElementsAre("--user-dir=a b", "-x", ""));
    EXPECT_THAT(result.err, Not(HasSubstr(FatalNoWorkDir)));
    EXPECT_TRUE(fs::exists(newer));
    EXPECT_FALSE(fs::exists(client)) << "older builds go once the newer one runs";
}

TEST_F(ClientFolder, ANewerBuildThatCannotStartLeavesTheRunGoingAndDeletesNothing)
{
    // init.lua in cwd gives this run a work directory, so it can go on when the hand-over fails.
    std::ofstream(cwd / "init.lua") << "";
    const fs::path newer = bin / "morlixa-1700000000";
    std::ofstream(newer) << "not a program";
    makeExecutable(newer);
    const fs::path older = bin / "morlixa-1600000000";
    writeRecorder(older, record);
    makeExecutable(older);
    setAge(older, 2000s);
    setAge(client, 1000s);

    const ProgramResult result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, HasSubstr("Usage: ")) << "the current build keeps running";
    EXPECT_THAT(result.out + result.err, HasSubstr("Unable to start process '" + newer.string() + "'"));
    EXPECT_TRUE(fs::exists(newer));
    EXPECT_TRUE(fs::exists(older));
    EXPECT_TRUE(fs::exists(client));
}

// A name without digits, a file without execute rights, a suffixed name and a folder must each be
// ignored: none of them is started or deleted.
TEST_F(ClientFolder, OnlyExecutableFilesNamedWithDigitsAreBuilds)
{
    std::ofstream(cwd / "init.lua") << "";
    const fs::path named = bin / "morlixa-foo";
    const fs::path plain = bin / "morlixa-1800000000";
    const fs::path otherType = bin / "morlixa-1900000000.sh";
    const fs::path folder = bin / "morlixa-2000000000";
    for (const fs::path& file : {named, plain, otherType})
        writeRecorder(file, record);
    makeExecutable(named);
    makeExecutable(otherType);
    fs::create_directory(folder);
    setAge(client, 1000s);

    const ProgramResult result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, HasSubstr("Usage: "));
    for (const fs::path& file : {named, plain, otherType, folder})
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(record)) << "nothing was started";
}

TEST_F(ClientFolder, TheNewestRunningBuildRemovesOlderOnes)
{
    std::ofstream(cwd / "init.lua") << "";
    const fs::path older = bin / "morlixa-1600000000";
    writeRecorder(older, record);
    makeExecutable(older);
    setAge(older, 1000s);

    // With no newer build present, the running copy starts nothing and deletes the backdated older
    // build.
    const ProgramResult result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, HasSubstr("Usage: "));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(client));
    EXPECT_FALSE(fs::exists(record));
}
