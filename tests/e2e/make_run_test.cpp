// What `make run` builds and starts: an optimised build, never the tests' debug build.
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.h"

using ::testing::HasSubstr;
using ::testing::Not;

TEST(MakeRun, StartsTheClientOfAnOptimisedBuildInItsOwnFolder)
{
    // A dry run prints what the target would do without doing it.
    const ProgramResult plan = runProgram("/usr/bin/make", {"-n", "-C", MORLIXA_SOURCE_DIR, "run"}, {});
    ASSERT_EQ(plan.status, 0) << plan.err;
    EXPECT_THAT(plan.out, HasSubstr("cmake --preset release"));
    EXPECT_THAT(plan.out, HasSubstr("cmake --build --preset release"));
    EXPECT_THAT(plan.out, HasSubstr("../build-release/bin/morlixa"));
    EXPECT_THAT(plan.out, Not(HasSubstr("../build/bin/morlixa")));

    std::ifstream presetsFile(std::string(MORLIXA_SOURCE_DIR) + "/CMakePresets.json");
    const nlohmann::json presets = nlohmann::json::parse(presetsFile);
    bool found = false;
    for (const auto& preset : presets["configurePresets"]) {
        if (preset["name"] != "release")
            continue;
        found = true;
        EXPECT_EQ(preset["binaryDir"], "${sourceDir}/build-release");
        EXPECT_EQ(preset["cacheVariables"]["CMAKE_BUILD_TYPE"], "RelWithDebInfo");
    }
    EXPECT_TRUE(found) << "no release preset";
}
