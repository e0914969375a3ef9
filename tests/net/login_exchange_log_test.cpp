/*
 * Checks how the login exchange trace hides secrets. maskedBody rewrites a request or response
 * body as compact JSON with sensitive members replaced, isSensitiveHeader picks which headers to
 * hide, and exchangeLogLines turns one cpp-httplib request/response pair into the lines of the
 * trace. A body that does not parse as JSON is shown raw behind an "[unparsed-body] " prefix and
 * cut at 2048 bytes. The last test sends a real POST to the local LoginServer and checks that no
 * secret text reaches any line of the trace.
 */
#include "net/login_exchange_log.h"

#include <httplib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/login_http.h"
#include "net/login_server_fixture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// One maskedBody case. isRequest picks the request rules, where a matching key's value is masked
// whole, passwords included. Otherwise it picks the response rules, where long strings keep their
// edges and passwords stay visible.
struct MaskCase
{
    bool isRequest;
    std::string body;
    std::string expected;
};

TEST(LoginExchangeLog, MasksSecretsInJsonBodies)
{
    // Response strings longer than 8 bytes keep up to four bytes at each end around "...":
    // "abcdefghijkl" (12 bytes) gives "abcd...ijkl", 9 bytes give "abcd...fghi", and exactly 8
    // become "***". An edge that would split a multi-byte character is shortened. In the 14-byte
    // token case the first four bytes end inside a four-byte character, so only "x" is kept at the
    // front, and likewise only "z" at the end.
    const std::vector<MaskCase> cases = {
        // The login request itself.
        {true,
         R"({"authenticatorToken":"123456","email":"a@b.c","password":"hunter22","stayloggedin":true,"token":"123456","type":"login"})",
         R"({"authenticatorToken":"***","email":"a@b.c","password":"***","stayloggedin":true,"token":"***","type":"login"})"},
        // Substrings and any type count in a request.
        {true, R"({"mySessionKey":{"a":1},"sessionId":5})", R"({"mySessionKey":"***","sessionId":"***"})"},
        // Responses keep the edges of long strings only.
        {false, R"({"Session":{"key":"abc"}})", R"({"Session":"***"})"},
        {false, R"({"SESSION":7})", R"({"SESSION":"***"})"},
        {false, R"({"session":"abcdefghijkl"})", R"({"session":"abcd...ijkl"})"},
        {false, R"({"session":"abcdefgh"})", R"({"session":"***"})"},
        {false, R"({"session":"abcdefghi"})", R"({"session":"abcd...fghi"})"},
        // The search descends into arrays and plain members.
        {false, R"({"playdata":{"characters":[{"AuthToKen":"123456789","name":"Knight"}]}})",
         R"({"playdata":{"characters":[{"AuthToKen":"1234...6789","name":"Knight"}]}})"},
        {false, R"({"cookies":["a","b"]})", R"({"cookies":"***"})"},
        // Passwords are masked in requests only.
        {false, R"({"password":"pw"})", R"({"password":"pw"})"},
        // Compact, keys in byte order, non-ASCII as UTF-8.
        {false, "{ \"name\" : \"J\xc3\xbcrgen\", \"age\" : [ 1, 2 ] }", "{\"age\":[1,2],\"name\":\"J\xc3\xbcrgen\"}"},
        // The kept edges end on character boundaries, so the masked value still serialises.
        {false, "{\"session\":\"a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\"}",
         "{\"session\":\"a\xc3\xa9...\xc3\xa9\xc3\xa9\"}"},
        {false, "{\"session\":\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9z\"}",
         "{\"session\":\"\xc3\xa9\xc3\xa9...\xc3\xa9z\"}"},
        {false, "{\"token\":\"x\xf0\x9f\x94\x91yyyy\xf0\x9f\x94\x91z\"}", "{\"token\":\"x...z\"}"},
        {false, "", ""},
        {false, "<html>", "[unparsed-body] <html>"},
    };
    // Each failure also prints its input body, so the failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(maskedBody(c.body, c.isRequest), c.expected) << c.body;
}

TEST(LoginExchangeLog, CutsLongUnparsedBodies)
{
    // 2048 bytes is the largest unparsed body shown whole; a 3000-byte one is cut to its first
    // 2048 bytes with "..." appended.
    const std::string exact(2048, 'x');
    EXPECT_EQ(maskedBody(exact, false), "[unparsed-body] " + exact);
    EXPECT_EQ(maskedBody(std::string(3000, 'x'), false), "[unparsed-body] " + exact + "...");
    // Invalid UTF-8 in a string is not JSON: shown raw too.
    EXPECT_EQ(maskedBody("\"\xff\"", false), "[unparsed-body] \"\xff\"");
}

TEST(LoginExchangeLog, NeverShowsAMaskedSecretRaw)
{
    // Multi-byte characters around every cut of a response secret.
    for (const std::string secret :
         {"\xc3\xa9s3cr3t-\xc3\xa9", "ab\xe2\x82\xacs3cr3t\xe2\x82\xac", "\xf0\x9f\x94\x91s3cr3t\xf0\x9f\x94\x91"}) {
        // Each secret has multi-byte characters at or beside the four-byte edges. The second check
        // makes sure the masked JSON still serialised and the function did not fall back to the
        // raw text.
        const std::string text = maskedBody(R"({"session":")" + secret + "\"}", false);
        EXPECT_THAT(text, Not(HasSubstr("s3cr3t"))) << secret;
        EXPECT_THAT(text, Not(HasSubstr("[unparsed-body]"))) << secret;
    }
}

TEST(LoginExchangeLog, CutsUnparsedBodiesOnCharacterBoundaries)
{
    // The 2047 ASCII bytes are followed by a two-byte character that starts at byte 2047. A cut at
    // 2048 bytes would split that character, so the cut backs off to the 2047 bytes before it.
    const std::string head(2047, 'x');
    EXPECT_EQ(maskedBody(head + "\xc3\xa9 and more", false), "[unparsed-body] " + head + "...");
    // Nesting too deep to mask is not JSON to the trace: shown cut, like any other text.
    const std::string deep = std::string(70000, '[') + std::string(70000, ']');
    // The brackets are all single bytes, so the cut lands exactly at 2048 bytes.
    EXPECT_EQ(maskedBody(deep, false), "[unparsed-body] " + deep.substr(0, 2048) + "...");
}

TEST(LoginExchangeLog, SensitiveHeadersInAnyCase)
{
    // Matching ignores case but compares the whole name, so the near misses "X-Auth" and "cookies"
    // stay visible, as does the empty name.
    for (const char* name : {"Set-Cookie", "authorization", "X-AUTH-TOKEN", "Proxy-Authorization", "cookie"})
        EXPECT_TRUE(isSensitiveHeader(name)) << name;
    for (const char* name : {"Content-Type", "User-Agent", "X-Auth", "cookies", ""})
        EXPECT_FALSE(isSensitiveHeader(name)) << name;
}

TEST(LoginExchangeLog, TracesARealExchangeWithoutTheSecrets)
{
    LoginServer server;
    // The session key in this answer may appear in the trace only as "***".
    server.answer(200, R"({"session":{"sessionkey":"s3cr3t-session-key"},"playdata":{"characters":[],"worlds":[]}})");

    std::vector<std::string> lines;
    httplib::Client client("127.0.0.1", server.port());
    // The logger runs after the exchange has finished. Each call replaces lines, so after the
    // single POST it holds that exchange's trace.
    client.set_logger([&lines](const httplib::Request& request, const httplib::Response& response) {
        lines = exchangeLogLines(request, response);
    });
    // One plain header and one secret header, so the test sees one kept and one masked; each
    // header line is the name, a tab and the value.
    const httplib::Headers headers{{"User-Agent", "Mozilla/5.0"}, {"Authorization", "Bearer s3cr3t-bearer"}};
    ASSERT_TRUE(client.Post("/login", headers, LoginHttp::buildLoginBody("a@b.c", "s3cr3t-pw", "s3cr3t-tok", true),
                            "application/json"));

    ASSERT_GE(lines.size(), 12u);
    // Only the first five lines have a fixed order. Headers and the response body are looked up
    // anywhere, since their position depends on how many headers cpp-httplib adds.
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 5),
                ElementsAre("======= HTTP LOG =======", "-- REQUEST --", "POST", "/login",
                            R"({"authenticatorToken":"***","email":"a@b.c","password":"***",)"
                            R"("stayloggedin":true,"token":"***","type":"login"})"));
    EXPECT_THAT(lines, testing::Contains("Authorization\t***"));
    EXPECT_THAT(lines, testing::Contains("User-Agent\tMozilla/5.0"));
    EXPECT_THAT(lines, testing::Contains(R"({"playdata":{"characters":[],"worlds":[]},"session":"***"})"));
    EXPECT_THAT(lines, testing::Contains("-- RESPONSE --"));
    EXPECT_EQ(lines.back(), "=========");
    // This final sweep covers the password, both token fields, the bearer header and the session
    // key at once.
    for (const auto& line : lines)
        EXPECT_THAT(line, Not(HasSubstr("s3cr3t")));
}

} // namespace
