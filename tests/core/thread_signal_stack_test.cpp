/*
 * Checks that startThread runs its function on an alternate signal stack of
 * ThreadSignalStack::Size bytes, under the name it was given. A ThreadSignalStack must install its
 * own stack while it lives and then restore what the thread had before, whether that was none or
 * one the thread set up itself. sigaltstack called with a null new stack only reads the current
 * one.
 */
#include <pthread.h>

#include <array>
#include <csignal>
#include <vector>

#include <gtest/gtest.h>

#include "core/thread_signal_stack.h"

namespace {

stack_t currentSignalStack()
{
    stack_t current{};
    sigaltstack(nullptr, &current);
    return current;
}

// Whatever stack the thread had before (none, or a sanitizer's) is what it has after a ThreadSignalStack.
void expectPutBack(const stack_t& before)
{
    const stack_t after = currentSignalStack();
    // Only the disabled flag is compared, and base and size only when a stack was enabled; other
    // flag bits are left out.
    EXPECT_EQ(after.ss_flags & SS_DISABLE, before.ss_flags & SS_DISABLE);
    if ((before.ss_flags & SS_DISABLE) == 0) {
        EXPECT_EQ(after.ss_sp, before.ss_sp);
        EXPECT_EQ(after.ss_size, before.ss_size);
    }
}

} // namespace

TEST(ThreadSignalStack, AStartedThreadRunsOnItsOwnStackUnderItsOwnName)
{
    stack_t seen{};
    std::array<char, 16> name{};
    // The name has 15 characters, the most a Linux thread name holds beside its terminating null.
    std::thread thread = startThread("fifteen chars!!", [&] {
        seen = currentSignalStack();
        pthread_getname_np(pthread_self(), name.data(), name.size());
    });
    thread.join();
    EXPECT_EQ(seen.ss_flags & SS_DISABLE, 0);
    EXPECT_EQ(seen.ss_size, ThreadSignalStack::Size);
    EXPECT_STREQ(name.data(), "fifteen chars!!");
}

TEST(ThreadSignalStack, EndingPutsBackTheStackTheThreadHadBefore)
{
    std::thread thread([] {
        const stack_t initial = currentSignalStack();
        {
            const ThreadSignalStack stack;
            ASSERT_TRUE(stack.isActive());
            EXPECT_EQ(currentSignalStack().ss_size, ThreadSignalStack::Size);
        }
        expectPutBack(initial);

        // This vector stands in as a stack the thread had set up itself. Restoring initial at the
        // end removes it before the vector is freed.
        std::vector<char> earlier(ThreadSignalStack::Size);
        stack_t own{};
        own.ss_sp = earlier.data();
        own.ss_size = earlier.size();
        ASSERT_EQ(sigaltstack(&own, nullptr), 0);
        {
            const ThreadSignalStack stack;
            // A nested ThreadSignalStack must use its own memory rather than keep the stack
            // already installed.
            EXPECT_NE(currentSignalStack().ss_sp, own.ss_sp);
        }
        expectPutBack(own);
        ASSERT_EQ(sigaltstack(&initial, nullptr), 0);
    });
    thread.join();
}
