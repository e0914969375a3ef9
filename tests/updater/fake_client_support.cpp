/*
 * Builds fake client executables by appending the tag and mode marker that fake_client.cpp reads
 * back from its own file.
 */
#include "updater/fake_client_support.h"

#include "updater/updater_test_support.h"

namespace updater_test {

std::string fakeClientBytes(const std::string& tag, const std::string& mode)
{
    return readFile(UPDATER_FAKE_CLIENT) + "\n@@fake-client@@ " + tag + " " + mode + "\n";
}

void installFakeClient(const fs::path& path, const std::string& tag, const std::string& mode)
{
    writeFile(path, fakeClientBytes(tag, mode), fs::perms(0755));
}

} // namespace updater_test
