// For a test that takes the process-wide singletons through their whole life (an application from init to
// terminate): after it the dispatchers are shut down and the worker pool is gone for every later test of
// the same program. Such a test runs again, alone, in a child of this test program, and this process only
// checks that it passed. Tests only.
//
//   if (!inOwnProcess())
//       return;
//   ... the test body, which may end the singletons ...
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"

// True in the child, where the test body goes on; false in this process once the child's outcome is checked.
inline bool inOwnProcess()
{
    static constexpr const char* ChildMarker = "MORLIXA_TEST_IN_OWN_PROCESS";
    if (std::getenv(ChildMarker))
        return true;

    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const ProgramResult child =
        runProgram(self, {filter}, {std::filesystem::current_path(), {{ChildMarker, "1"}}}, std::chrono::minutes(2));
    EXPECT_EQ(child.status, 0) << "the test failed in its own process:\n" << child.out << child.err;
    return false;
}
