// Copies of the fake client program (fake_client.cpp) for the updater's tests, each with its behaviour appended.
#pragma once

#include <filesystem>
#include <string>

namespace updater_test {

// The fake client's bytes followed by "\n@@fake-client@@ <tag> <mode>\n".
[[nodiscard]] std::string fakeClientBytes(const std::string& tag, const std::string& mode);
// Writes those bytes to `path` as an executable.
void installFakeClient(const std::filesystem::path& path, const std::string& tag, const std::string& mode);

} // namespace updater_test
