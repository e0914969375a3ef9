/*
 * Unit tests for the updater's argument parsing. parseWaitPid turns text into a 32-bit process id
 * with stoul's rules and error messages. parseUpdaterOptions reads arguments left to right,
 * returns the last --wait-pid value and sets the silent flag as it goes, so a failure keeps what
 * was set before it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "updater/update_error.h"
#include "updater/updater_options.h"

namespace {

using testing::ThrowsMessage;

TEST(UpdaterOptions, WaitPidIsAnUnsigned32BitNumberLikeStoulOn32Bits)
{
    struct Case
    {
        const char* text;
        uint32_t pid;
    };
    // Leading blanks and a sign are accepted and trailing text is ignored. A negative value wraps
    // modulo 2^32, so "-1" gives 4294967295 and "-4294967295" gives 4294967296 - 4294967295 = 1.
    const Case cases[] = {
        {"0", 0},           {"4242", 4242},        {"  17", 17},      {"\t+17", 17},
        {"17abc", 17},      {"4294967295", 4294967295u}, {"-1", 4294967295u}, {"-4294967295", 1},
        {"0004242", 4242},
    };
    for (const Case& c : cases)
        EXPECT_EQ(updater::parseWaitPid(c.text), c.pid) << c.text;

    for (const char* invalid : {"", "x", " ", "+", "-x", "abc17"}) {
        EXPECT_THAT([&] { (void)updater::parseWaitPid(invalid); },
                    ThrowsMessage<updater::UpdateError>("invalid stoul argument"))
            << invalid;
    }
    // Values beyond 32 bits, with either sign, are reported out of range rather than wrapped.
    for (const char* tooLarge : {"4294967296", "-4294967296", "99999999999999999999999"}) {
        EXPECT_THAT([&] { (void)updater::parseWaitPid(tooLarge); },
                    ThrowsMessage<updater::UpdateError>("stoul argument out of range"))
            << tooLarge;
    }
}

TEST(UpdaterOptions, OptionsAreTakenLeftToRight)
{
    bool silent = false;
    EXPECT_EQ(updater::parseUpdaterOptions({}, silent), 0u);
    EXPECT_FALSE(silent);

    // A later --wait-pid overrides an earlier one, and --apply and --launch leave silent
    // unchanged.
    EXPECT_EQ(updater::parseUpdaterOptions({"--apply", "--wait-pid", "12", "--launch", "--wait-pid", "34"}, silent),
              34u);
    EXPECT_FALSE(silent);

    EXPECT_EQ(updater::parseUpdaterOptions({"--silent", "--wait-pid", "0"}, silent), 0u);
    EXPECT_TRUE(silent);
}

TEST(UpdaterOptions, BadOptionsFailAfterTheSilentFlagsBeforeThem)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* message;
        bool silent;
    };
    // In "--wait-pid --silent" the flag is taken as the number and fails as one, while "--Silent"
    // shows that option names are case-sensitive.
    const Case cases[] = {
        {{"--silent", "--wait-pid"}, "Parametro do atualizador invalido.", true},
        {{"--wait-pid", "x", "--silent"}, "invalid stoul argument", false},
        {{"--silent", "--Silent"}, "Parametro do atualizador invalido.", true},
        {{"--update", "--silent"}, "Parametro do atualizador invalido.", false},
        {{"--wait-pid", "--silent"}, "invalid stoul argument", false},
    };
    for (const Case& c : cases) {
        bool silent = false;
        EXPECT_THAT([&] { (void)updater::parseUpdaterOptions(c.arguments, silent); },
                    ThrowsMessage<updater::UpdateError>(c.message));
        EXPECT_EQ(silent, c.silent);
    }
}

} // namespace
