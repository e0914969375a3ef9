#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/base64.h"

using ::testing::Optional;

TEST(Base64, RoundTripsTheStandardVectors)
{
    // RFC 4648, section 10.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64::encode(plain), encoded);
        EXPECT_THAT(base64::decode(encoded), Optional(plain)) << encoded;
    }

    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    EXPECT_EQ(base64::encode(allBytes).substr(0, 8), "AAECAwQF");
    EXPECT_THAT(base64::decode(base64::encode(allBytes)), Optional(allBytes));
    EXPECT_THAT(base64::decode("+/+/"), Optional(std::string("\xfb\xff\xbf")));
}

TEST(Base64, RejectsAnythingButTheCanonicalForm)
{
    for (const char* text : {
             "Zg",       // missing padding
             "Zg=",      // length not a multiple of 4
             "Zh==",     // non-zero bits after the last byte
             "Zm9=",     // likewise with one "="
             "Zg==Zg==", // padding before the end
             "Z===",     // too much padding
             "Zm=v",     // "=" inside a group
             "Zm9v\n",   // whitespace
             "Zm 9",     // space
             "Zm-_",     // URL-safe alphabet
             "Zm9\xc3",  // non-ASCII byte
         }) {
        EXPECT_EQ(base64::decode(text), std::nullopt) << text;
    }
}
