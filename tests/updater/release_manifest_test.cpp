/*
 * Checks updater::validateStagedRelease against a release staged on disk, and
 * updater::manifestSize on its own. The fixture stages two files for release 1. Each test edits a
 * copy of the matching manifest and compares the thrown text with the expected message, so the
 * tests pin both which rule fires and its wording. Limits are probed on both sides of the edge:
 * entry count, size per file, total size, symlinks that leave the staging or client folder, and
 * numbers that are negative, fractional or too large.
 */
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/release_manifest.h"
#include "updater/sha256_file.h"
#include "updater/update_error.h"
#include "updater/updater_test_support.h"

namespace {

using namespace updater_test;
using testing::HasSubstr;
using testing::ThrowsMessage;

// The text of the error that stops the check, or "" when it passes.
std::string validationError(const json& manifest)
{
    // Any std::exception is caught. If a library's own text leaks out, it is returned as well, and
    // the comparison with the expected message then fails.
    try {
        updater::validateStagedRelease(manifest);
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

class ReleaseManifest : public UpdaterFolderTest
{
protected:
    // m_release is built in the initializer list, so the staged files exist before any test body
    // runs. write() puts them under state()/staging/<release>, where later tests remove, replace
    // or link them.
    ReleaseManifest() : m_release(state(), releaseId(1))
    {
        // init.lua holds 8 bytes and a.lua holds 1 byte, and the cases below rely on these sizes.
        // A size of 9 for init.lua is one byte too many, and 1.9 truncates to a.lua's 1.
        m_release.file("init.lua", "new init").file("modules/game/a.lua", "a");
        m_release.write();
    }

    StagedRelease m_release;
};

TEST_F(ReleaseManifest, AStagedReleaseThatMatchesItsManifestPasses)
{
    json manifest = m_release.manifest();
    manifest["removed"] = {"mods/old.lua", "absent.dll"}; // absent files are dealt with by the apply
    // Members the validator does not know are ignored, not refused.
    manifest["unknown"] = 1;
    EXPECT_EQ(validationError(manifest), "");
    // A null removed list is accepted like an absent one.
    manifest["removed"] = nullptr;
    EXPECT_EQ(validationError(manifest), "");
    // An empty file list passes, since there is no size or digest left to check.
    manifest["files"] = json::array();
    EXPECT_EQ(validationError(manifest), "");
}

TEST_F(ReleaseManifest, RefusesEveryBrokenRuleWithItsText)
{
    const std::string invalid = "Pacote de atualizacao invalido.";
    const std::string refused = "Arquivo ou metadado de atualizacao recusado.";
    const std::string incomplete = "Arquivo incompleto ou SHA-256 incorreto: ";
    const std::string removal = "Remocao de arquivo recusada.";
    using Change = std::function<void(json&)>;
    // Returns a reference into the manifest, so a case can edit entry i in place.
    const auto file = [](json& m, size_t i) -> json& { return m["files"][i]; };
    struct Case
    {
        const char* name;
        Change change;
        std::string error; // "" when the manifest passes
    };
    // Index 0 is init.lua and index 1 is modules/game/a.lua. A value that just passes a limit goes
    // on to be hashed against the staged bytes and fails with the incomplete text. That is how the
    // at-the-limit cases show the limit itself was passed. The 20000-entry case passes the count
    // but repeats one path, so it is refused.
    const Case cases[] = {
        {"manifest not an object", [](json& m) { m = json::array({m}); }, invalid},
        {"release missing", [](json& m) { m.erase("release"); }, invalid},
        {"release not a text", [](json& m) { m["release"] = 7; }, invalid},
        {"release malformed", [](json& m) { m["release"] = "2026"; }, invalid},
        {"release in upper case", [](json& m) { m["release"] = releaseId(0xab).substr(0, 15) + "ABCDEF" + releaseId(0xab).substr(21); }, invalid},
        {"files missing", [](json& m) { m.erase("files"); }, invalid},
        {"files not an array", [](json& m) { m["files"] = json::object(); }, invalid},
        {"20001 entries", [&](json& m) { m["files"] = json::array(); for (int i = 0; i < 20001; ++i) m["files"].push_back(file(m, 0)); }, invalid},
        {"20000 entries pass the count", [](json& m) { json one = m["files"][0]; m["files"] = json::array(); for (int i = 0; i < 20000; ++i) m["files"].push_back(one); }, refused},
        {"entry not an object", [](json& m) { m["files"][1] = "init.lua"; }, refused},
        {"path missing", [&](json& m) { file(m, 1).erase("path"); }, refused},
        {"sha256 not a text", [&](json& m) { file(m, 1)["sha256"] = 1; }, refused},
        {"size missing", [&](json& m) { file(m, 1).erase("size"); }, refused},
        {"path refused", [&](json& m) { file(m, 1)["path"] = "config.ini"; }, refused},
        {"path leaves the folder", [&](json& m) { file(m, 1)["path"] = "modules/../../x.lua"; }, refused},
        {"path repeated in another case", [&](json& m) { file(m, 1)["path"] = "INIT.lua"; }, refused},
        {"digest in upper case", [&](json& m) { file(m, 1)["sha256"] = std::string(64, 'A'); }, refused},
        {"digest too short", [&](json& m) { file(m, 1)["sha256"] = std::string(63, 'a'); }, refused},
        {"size one byte over", [&](json& m) { file(m, 1)["size"] = 104857601u; }, refused},
        {"size at the limit passes it", [&](json& m) { file(m, 1)["size"] = 104857600u; }, incomplete + "modules/game/a.lua"},
        {"renderer library at its own limit", [&](json& m) { file(m, 1)["path"] = "renderizadores/mesa/libLLVM-23.dll"; file(m, 1)["size"] = 152425543u; }, incomplete + "renderizadores/mesa/libLLVM-23.dll"},
        {"renderer library over its limit", [&](json& m) { file(m, 1)["path"] = "renderizadores/mesa/libLLVM-23.dll"; file(m, 1)["size"] = 152425544u; }, refused},
        {"renderer library in another case", [&](json& m) { file(m, 1)["path"] = "renderizadores/mesa/libllvm-23.dll"; file(m, 1)["size"] = 104857601u; }, refused},
        {"negative size", [&](json& m) { file(m, 1)["size"] = -1; }, refused},
        {"negative fraction", [&](json& m) { file(m, 1)["size"] = -0.5; }, refused},
        {"size beyond 64 bits", [&](json& m) { file(m, 1)["size"] = 1e30; }, refused},
        {"size as text", [&](json& m) { file(m, 1)["size"] = "1"; }, refused},
        {"size as boolean", [&](json& m) { file(m, 1)["size"] = true; }, refused},
        {"fractional size is truncated", [&](json& m) { file(m, 1)["size"] = 1.9; }, ""},
        {"staged file one byte short", [&](json& m) { file(m, 0)["size"] = 9u; }, incomplete + "init.lua"},
        {"staged file of another digest", [&](json& m) { file(m, 1)["sha256"] = std::string(64, '0'); }, incomplete + "modules/game/a.lua"},
        {"staged file missing", [&](json& m) { m["files"].push_back({{"path", "mods/x.lua"}, {"sha256", std::string(64, '0')}, {"size", 0}}); }, incomplete + "mods/x.lua"},
        {"removal refused", [](json& m) { m["removed"] = {"mods/x.lua", "config.ini"}; }, removal},
        {"removal of an installed file", [](json& m) { m["removed"] = {"Init.lua"}; }, removal},
        {"removal repeated", [](json& m) { m["removed"] = {"mods/x.lua", "MODS/x.lua"}; }, removal},
        {"removal not a text", [](json& m) { m["removed"] = {"mods/x.lua", 3}; }, removal},
        {"removed as one text is walked as one element", [](json& m) { m["removed"] = "config.ini"; }, removal},
    };
    // All cases share one EXPECT_EQ, so SCOPED_TRACE names the case that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json manifest = m_release.manifest();
        c.change(manifest);
        EXPECT_EQ(validationError(manifest), c.error);
    }
}

TEST_F(ReleaseManifest, AStagedFolderInPlaceOfAFileIsIncomplete)
{
    // A directory with the file's name exists but is not a regular file, so it counts as
    // incomplete, not as a path error.
    fs::remove(state() / "staging" / releaseId(1) / "init.lua");
    fs::create_directories(state() / "staging" / releaseId(1) / "init.lua");
    EXPECT_EQ(validationError(m_release.manifest()), "Arquivo incompleto ou SHA-256 incorreto: init.lua");
}

TEST_F(ReleaseManifest, LinksOutOfTheStagingOrClientFolderAreRefused)
{
    // The link target lies in the temporary folder beside state and client, outside both.
    fs::create_directories(m_temp.path() / "outside");
    writeFile(m_temp.path() / "outside" / "a.lua", "a");

    // The real folder is moved aside so the link can take its name. It is moved back before the
    // second half.
    fs::rename(state() / "staging" / releaseId(1) / "modules" / "game", m_temp.path() / "moved");
    fs::create_directory_symlink(m_temp.path() / "outside", state() / "staging" / releaseId(1) / "modules" / "game");
    EXPECT_EQ(validationError(m_release.manifest()), "Caminho externo a pasta do cliente recusado.");

    fs::remove(state() / "staging" / releaseId(1) / "modules" / "game");
    fs::rename(m_temp.path() / "moved", state() / "staging" / releaseId(1) / "modules" / "game");
    // The staging tree is whole again and the link now sits in the client folder, so the check
    // also follows paths in the install target.
    fs::create_directory_symlink(m_temp.path() / "outside", client() / "modules");
    EXPECT_EQ(validationError(m_release.manifest()), "Caminho externo a pasta do cliente recusado.");
}

TEST_F(ReleaseManifest, TheSizesMayAddUpToTwoGibibytesAndNoMore)
{
    // Sparse files: 20 links to one file of 100 MiB and one of the remaining 48 MiB, 2^31 bytes in all.
    const fs::path staging = state() / "staging" / releaseId(1);
    // ftruncate on a new empty file sets its length without writing data, so the large files cost
    // little disk space. A failed open or truncate stops the lambda through ASSERT.
    const auto sparse = [](const fs::path& path, off_t size) {
        fs::create_directories(path.parent_path());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    };
    sparse(staging / "modules/big/0.bin", 104857600);
    sparse(staging / "modules/big/rest.bin", 50331648);
    json manifest{{"release", releaseId(1)}, {"files", json::array()}};
    // Hard links share the content of 0.bin, so one digest serves all twenty entries: 20 ×
    // 104857600 + 50331648 = 2147483648 bytes.
    const std::string bigDigest = updater::sha256OfFile(staging / "modules/big/0.bin");
    for (int i = 0; i < 20; ++i) {
        const std::string path = "modules/big/" + std::to_string(i) + ".bin";
        if (i > 0)
            fs::create_hard_link(staging / "modules/big/0.bin", staging / path);
        manifest["files"].push_back({{"path", path}, {"sha256", bigDigest}, {"size", 104857600u}});
    }
    manifest["files"].push_back({{"path", "modules/big/rest.bin"},
                                 {"sha256", updater::sha256OfFile(staging / "modules/big/rest.bin")},
                                 {"size", 50331648u}});
    EXPECT_EQ(validationError(manifest), "");

    manifest["files"].push_back(m_release.manifest()["files"][1]); // one more byte
    // Every entry is within its own limit and matches its staged file, so the failure comes from
    // the sum, 2^31 + 1 bytes.
    EXPECT_EQ(validationError(manifest), "Pacote excedeu o limite de tamanho.");
}

TEST(ManifestSize, ReadsNumbersAsUnsigned64BitValues)
{
    // Values that are negative, not finite or at least 2^64 saturate to this maximum, which the
    // validator then refuses as too large.
    constexpr uint64_t kAbove = UINT64_MAX;
    EXPECT_EQ(updater::manifestSize(json::parse("0")), 0u);
    EXPECT_EQ(updater::manifestSize(json::parse("18446744073709551615")), kAbove);
    EXPECT_EQ(updater::manifestSize(json::parse("104857600")), 104857600u);
    // Fractions are truncated toward zero: 7.99 gives 7.
    EXPECT_EQ(updater::manifestSize(json::parse("7.99")), 7u);
    EXPECT_EQ(updater::manifestSize(json::parse("-1")), kAbove);
    EXPECT_EQ(updater::manifestSize(json::parse("-0.25")), kAbove);
    // This double equals 2^64, one past the largest uint64_t, so it saturates instead of wrapping.
    EXPECT_EQ(updater::manifestSize(json::parse("1.8446744073709552e19")), kAbove);
    EXPECT_EQ(updater::manifestSize(json(std::numeric_limits<double>::infinity())), kAbove);
    EXPECT_EQ(updater::manifestSize(json(std::numeric_limits<double>::quiet_NaN())), kAbove);
    EXPECT_EQ(updater::manifestSize(json(5)), 5u);
    // Booleans and null are not numbers, so they throw instead of reading as 0 or 1.
    EXPECT_THROW((void)updater::manifestSize(json(false)), updater::UpdateError);
    EXPECT_THROW((void)updater::manifestSize(json()), updater::UpdateError);
}

} // namespace
