#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/control_files.h"
#include "updater/folder_lock.h"
#include "updater/update_error.h"
#include "updater/updater_main.h"
#include "updater/updater_paths.h"
#include "updater/updater_test_support.h"

namespace {

using namespace updater_test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using SpecialFiles = UpdaterFolderTest;

// An updater operation that meets a special file at `path`.
struct SpecialFileCase
{
    const char* name;
    fs::path path;
    std::function<void()> operation;
};

std::string pidSuffix()
{
    return std::to_string(::getpid());
}

// Runs `operation` and tells whether it ended by itself. One still blocked after a while waits for the FIFO's other
// end: the test then opens that end to set it free, so the fault fails the test instead of hanging the program.
bool endsWithoutAPeer(const fs::path& fifo, const std::function<void()>& operation)
{
    auto done = std::async(std::launch::async, [&operation] {
        try {
            operation();
        } catch (const std::exception&) {
            // What the operation reports is for the caller to check.
        }
    });
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return true;
    // A blocked open for writing needs a reader; a blocked open for reading needs a writer, whose close is its end.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    done.wait();
    if (reader >= 0)
        ::close(reader);
    return false;
}

void makeFifo(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

TEST_F(SpecialFiles, AFifoUnderAFileNameFailsAtOnce)
{
    const fs::path source = m_temp.path() / "staged.lua";
    writeFile(source, "new");
    const fs::path destination = client() / "init.lua";
    writeFile(destination, "old");

    const SpecialFileCase cases[] = {
        {"the temporary of a control file", state() / ("journal.json.tmp-" + pidSuffix()),
         [this] {
             EXPECT_THAT([this] { updater::writeControlFile(state() / "journal.json", "{}"); },
                         testing::ThrowsMessage<updater::UpdateError>("Falha ao gravar arquivo de controle."));
         }},
        {"the source of a replacement", m_temp.path() / "fifo-source",
         [&] {
             EXPECT_THAT([&] { updater::replaceFileAtomically(m_temp.path() / "fifo-source", destination); },
                         testing::ThrowsMessage<fs::filesystem_error>(HasSubstr("copy_file")));
         }},
        {"the temporary of a replacement", client() / ("init.lua.update-" + pidSuffix()),
         [&] {
             EXPECT_THAT([&] { updater::replaceFileAtomically(source, destination); },
                         testing::ThrowsMessage<fs::filesystem_error>(HasSubstr("copy_file")));
         }},
        {"a control file", state() / "pending.json",
         [this] { EXPECT_ANY_THROW((void)updater::readControlFile(state() / "pending.json")); }},
        {"the log", state() / "update.log", [] { EXPECT_NO_THROW(updater::appendUpdateLog("linha")); }},
        {"the lock file", state() / "MorlixaUpdate-1.lock",
         [this] { EXPECT_FALSE(updater::FolderLock(state() / "MorlixaUpdate-1.lock").held()); }},
    };
    for (const SpecialFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        makeFifo(c.path);
        EXPECT_TRUE(endsWithoutAPeer(c.path, c.operation)) << "waited for the FIFO's other end";
        EXPECT_EQ(readFile(destination), "old");
        fs::remove(c.path);
    }
}

TEST_F(SpecialFiles, ALinkAtANameTheUpdaterWritesIsNotFollowed)
{
    const fs::path outside = m_temp.path() / "outside.txt";
    const fs::path source = m_temp.path() / "staged.lua";
    writeFile(source, "new");
    const fs::path destination = client() / "init.lua";
    writeFile(destination, "old");

    const SpecialFileCase cases[] = {
        {"the temporary of a control file", state() / ("journal.json.tmp-" + pidSuffix()),
         [this] { EXPECT_ANY_THROW(updater::writeControlFile(state() / "journal.json", "{}")); }},
        {"the temporary of a replacement", client() / ("init.lua.update-" + pidSuffix()),
         [&] { EXPECT_ANY_THROW(updater::replaceFileAtomically(source, destination)); }},
        {"the log", state() / "update.log", [] { EXPECT_NO_THROW(updater::appendUpdateLog("linha")); }},
        {"the lock file", state() / "MorlixaUpdate-1.lock",
         [this] { EXPECT_FALSE(updater::FolderLock(state() / "MorlixaUpdate-1.lock").held()); }},
    };
    for (const SpecialFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(outside, "kept");
        fs::create_directories(c.path.parent_path());
        fs::create_symlink(outside, c.path);
        c.operation();
        EXPECT_EQ(readFile(outside), "kept");
        EXPECT_EQ(readFile(destination), "old");
        EXPECT_TRUE(fs::is_symlink(c.path));
        fs::remove(c.path);
    }
    // A link that points nowhere yet is not created through either.
    fs::create_symlink(m_temp.path() / "created.lock", state() / "MorlixaUpdate-2.lock");
    EXPECT_FALSE(updater::FolderLock(state() / "MorlixaUpdate-2.lock").held());
    EXPECT_FALSE(fs::exists(m_temp.path() / "created.lock"));
}

TEST_F(SpecialFiles, NoLogLineGoesThroughAStateFolderThatLeavesTheClientFolder)
{
    const fs::path outside = m_temp.path() / "outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, state());

    updater::appendUpdateLog("linha");
    updater::reportUpdateFailure("Caminho externo a pasta do cliente recusado.");
    EXPECT_TRUE(fs::is_empty(outside));

    // A state folder linked to a folder inside the client folder passes the run's check, and logs as usual.
    fs::remove(state());
    fs::create_directories(client() / "state-elsewhere");
    fs::create_directory_symlink(client() / "state-elsewhere", state());
    updater::appendUpdateLog("linha");
    EXPECT_THAT(logMessages(client() / "state-elsewhere" / "update.log"), ElementsAre("linha"));
}

} // namespace
