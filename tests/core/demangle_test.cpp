/*
 * Tests stdext demangling. demangle_type gives source-form names for built-in, namespaced and
 * pointer types, and demangle_name returns text that is not mangled unchanged and turns empty or
 * null input into "". Concurrent calls must not mix their results.
 */
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/demangle.h"
#include "core/exception.h"


namespace demangle_fixture {
// An empty type in its own namespace, so the expected name carries the namespace qualifier.
struct Widget
{
};
} // namespace demangle_fixture

namespace {

TEST(Demangle, GivesReadableTypeNames)
{
    EXPECT_EQ(stdext::demangle_type<int>(), "int");
    EXPECT_EQ(stdext::demangle_type<bool>(), "bool");
    EXPECT_EQ(stdext::demangle_type<double>(), "double");
    EXPECT_EQ(stdext::demangle_type<stdext::cast_exception>(), "stdext::cast_exception");
    EXPECT_EQ(stdext::demangle_type<demangle_fixture::Widget*>(), "demangle_fixture::Widget*");
}

TEST(Demangle, NameThatIsNotMangledComesBackAsIs)
{
    EXPECT_EQ(stdext::demangle_name("not a mangled name"), "not a mangled name");
    EXPECT_EQ(stdext::demangle_name(""), "");
    EXPECT_EQ(stdext::demangle_name(nullptr), "");
}

TEST(Demangle, ThreadsDoNotShareAResultArea)
{
    std::vector<std::string> names(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < names.size(); ++i) {
        // Even-numbered threads ask for int and odd-numbered ones for Widget, 200 times each; a
        // shared result area would let one thread read the other type's name.
        threads.emplace_back([&names, i] {
            for (int round = 0; round < 200; ++round)
                names[i] = i % 2 ? stdext::demangle_type<demangle_fixture::Widget>() : stdext::demangle_type<int>();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], i % 2 ? "demangle_fixture::Widget" : "int");
}

} // namespace
