/*
 * Checks the update path rules from three sides. isAllowedUpdatePath is driven by one table of
 * paths and expected answers, and toLowerAscii is checked to fold A to Z only. The
 * InsideClientFolder fixture places a client folder beside two other folders. Its tests check that
 * ensureInsideClientDir returns the plain join for names that resolve inside, and throws for names
 * that resolve outside or to the folder itself. They also check that checkUpdateDestination
 * resolves the nearest existing ancestor and refuses what it cannot examine.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/path_allow_list.h"
#include "updater/update_error.h"
#include "updater/updater_test_support.h"

namespace {

using namespace updater_test;
using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(UpdatePathAllowList, AcceptsAndRefusesByTheListAndTheSegmentRules)
{
    // Each case pairs a relative path with the answer isAllowedUpdatePath must give.
    struct Case
    {
        std::string path;
        bool allowed;
    };
    // For the length pair, "modules/" is 8 bytes, so 8 + 232 = 240 bytes is the longest accepted
    // and 8 + 233 = 241 is refused.
    const Case cases[] = {
        // Tree and data prefixes, in any letter case.
        {"modules/game/x.lua", true},
        {"Modules/Game/x.lua", true},
        {"mods/a/b/c.vtui", true},
        {"data/images/a.png", true},
        {"DATA/Fonts/x.ttf", true},
        {"data/styles/a", true},
        {"data/locales/pt.lua", true},
        {"data/particles/p.vtps", true},
        {"data/cursors/c.png", true},
        {"data/json/x.json", true},
        {"data/setup.vtml", true},
        {"data/setup.vtml.bak", false},
        {"data/other/a.png", false},
        {"data/images", false},
        // Top level: listed names and library names only.
        {"init.lua", true},
        {"quendarrc.lua", true},
        {"Calvendra.exe", true},
        {"MorlixA.exe", true},
        {"Quendar.exe", true},
        {"morlixa cliente 15.25.exe", true},
        {"LIBFOO.DLL", true},
        {"lib-foo_1.2.dll", true},
        {"lib foo.dll", false},
        {".dll", false},
        {"modules", false},
        {"config.ini", false},
        {"MorlixaUpdater", false},
        // Renderer folders: exact files only, each folder its own list.
        {"renderizadores/mesa/opengl32.dll", true},
        {"renderizadores/opengl/opengl32.dll", false},
        {"renderizadores/opengl/MorlixA.exe", true},
        {"renderizadores/angle/licencas/zlib/license", true},
        {"renderizadores/mesa/licenses/mesa/exceptions/linux-syscall-note", true},
        {"renderizadores/mesa/libLLVM-23.dll", true},
        {"renderizadores/mesa/libllvm-23.dll", true},
        {"renderizadores/angle/extra.dll", false},
        {"renderizadores/x.dll", false},
        // Syntax.
        {"", false},
        {"/modules/x.lua", false},
        {"modules/x/", false},
        {"modules//x.lua", false},
        {"modules/./x.lua", false},
        {"modules/../init.lua", false},
        {"a/../../x", false},
        {"modules/x.", false},
        {"modules/x ", false},
        {"modules\\x.lua", false},
        {"modules/c:x.lua", false},
        {std::string("modules/x\0.lua", 14), false},
        {"modules/x\x1f.lua", false},
        {"modules/a<b", false},
        {"modules/a>b", false},
        {"modules/a\"b", false},
        {"modules/a|b", false},
        {"modules/a?b", false},
        {"modules/a*b", false},
        {"modules/ação.lua", true},
        // Length: 240 bytes pass, 241 do not.
        {"modules/" + std::string(232, 'a'), true},
        {"modules/" + std::string(233, 'a'), false},
    };
    // The streamed path names the failing case, since one line checks every entry.
    for (const Case& c : cases)
        EXPECT_EQ(updater::isAllowedUpdatePath(c.path), c.allowed) << '"' << c.path << '"';
}

TEST(UpdatePathAllowList, LowerCasesOnlyAsciiLetters)
{
    // É is two UTF-8 bytes outside A to Z, so it stays as it is while the ASCII letters around it
    // fold.
    EXPECT_EQ(updater::toLowerAscii("Modules/ÉCRAN/AbZ-09.LUA"), "modules/Écran/abz-09.lua");
}

class InsideClientFolder : public UpdaterFolderTest
{
protected:
    // client-sibling starts with the same text as client, so the tests below show that sharing a
    // text prefix is not being inside.
    void SetUp() override
    {
        fs::create_directories(client() / "modules");
        fs::create_directories(m_temp.path() / "outside");
        fs::create_directories(m_temp.path() / "client-sibling");
    }
};

TEST_F(InsideClientFolder, ReturnsThePlainJoinForPathsInside)
{
    // Only "modules" exists, so the plain join is returned for a path whose later parts are still
    // missing.
    EXPECT_EQ(updater::ensureInsideClientDir(client(), "modules/game/new/x.lua"), client() / "modules/game/new/x.lua");
    EXPECT_EQ(updater::ensureInsideClientDir(client(), ".morlixa-update"), client() / ".morlixa-update");

    // A link that stays inside is fine; the plain join is returned, not the resolved path.
    fs::create_directory_symlink(client() / "modules", client() / "mods");
    EXPECT_EQ(updater::ensureInsideClientDir(client(), "mods/x.lua"), client() / "mods/x.lua");
}

TEST_F(InsideClientFolder, RefusesPathsThatResolveOutsideOrToTheFolderItself)
{
    // Each link leads out another way: a directory outside, the sibling with the shared prefix, a
    // link whose target is missing, and a link back to the client folder itself.
    fs::create_directory_symlink(m_temp.path() / "outside", client() / "modules" / "out");
    fs::create_directory_symlink(m_temp.path() / "client-sibling", client() / "sibling");
    fs::create_symlink(m_temp.path() / "outside" / "missing.dll", client() / "dangling.dll");
    fs::create_symlink(client(), client() / "self");

    // The empty path, "." and "self" resolve to the client folder itself, which is refused like
    // the outside paths.
    for (const char* path : {"modules/out/x.lua", "modules/out", "sibling/x", "../client-sibling/x",
                                    "/etc/passwd", "", ".", "self"}) {
        // SCOPED_TRACE names the path in any failure from this pass of the loop.
        SCOPED_TRACE(path);
        EXPECT_THAT([&] { (void)updater::ensureInsideClientDir(client(), path); },
                    ThrowsMessage<updater::UpdateError>("Caminho externo a pasta do cliente recusado."));
    }
    // A dangling link is not taken for a missing name that a write would then follow.
    EXPECT_THAT([&] { (void)updater::ensureInsideClientDir(client(), "dangling.dll"); },
                ThrowsMessage<fs::filesystem_error>(HasSubstr("canonical")));
}

TEST_F(InsideClientFolder, ComparesTheResolvedPathsByteForByte)
{
    // "Client" is another folder than "client" on this file system, even though it shares the prefix but for case.
    const fs::path upper = m_temp.path() / "Client";
    fs::create_directories(upper);
    // The link inside client leads to Client, whose path differs from client's only in case.
    fs::create_directory_symlink(upper, client() / "modules" / "upper");
    // Both directions are refused: from client into Client, and from Client back into client.
    EXPECT_THROW((void)updater::ensureInsideClientDir(client(), "modules/upper/x"), updater::UpdateError);
    EXPECT_THROW((void)updater::ensureInsideClientDir(upper, "../client/x"), updater::UpdateError);
}

TEST_F(InsideClientFolder, ResolvesTheNearestExistingAncestorAndKeepsTheMissingRest)
{
    fs::create_directory_symlink(client() / "modules", m_temp.path() / "link-to-modules");
    // The link lies outside the client folder but resolves into it; the missing a/b.lua is
    // appended to the resolved ancestor.
    EXPECT_EQ(updater::checkUpdateDestination(m_temp.path() / "link-to-modules" / "a" / "b.lua"),
              client() / "modules" / "a" / "b.lua");
    // A trailing separator does not survive into the result.
    EXPECT_EQ(updater::checkUpdateDestination(client() / "modules/"), client() / "modules");
    // Only absolute destinations are taken.
    EXPECT_THAT([] { (void)updater::checkUpdateDestination("relative/path"); },
                ThrowsMessage<updater::UpdateError>("Destino invalido."));
}

TEST_F(InsideClientFolder, APrefixThatCannotBeExaminedIsRefused)
{
    // A symlink loop cannot be looked through, like a folder without access.
    fs::create_symlink(client() / "loop", client() / "loop");
    // Resolving "loop" fails, so the destination is refused with the access message instead of
    // being treated as missing.
    EXPECT_THAT([&] { (void)updater::checkUpdateDestination(client() / "loop" / "x"); },
                ThrowsMessage<updater::UpdateError>("Sem acesso para verificar o destino da atualizacao."));
}

} // namespace
