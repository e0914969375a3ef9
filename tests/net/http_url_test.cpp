/*
 * Checks the URL helpers against cases. parseHttpUrl returns a result whose scheme, host, port,
 * target and hostHeader are used, or nothing with a reason written through its optional string
 * pointer. resolveRedirectLocation turns a Location value into a full URL against the URL that
 * answered.
 */
#include "net/http_url.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpUrl, ParsesSchemeHostPortAndTarget)
{
    struct Case
    {
        const char* url;
        const char* scheme;
        const char* host;
        uint16_t port;
        const char* target;
    };
    const Case cases[] = {
        {"http://example.com", "http", "example.com", 80, "/"},
        {"HTTPS://example.com/a/b?c=d#frag", "https", "example.com", 443, "/a/b?c=d"},
        {"ws://127.0.0.1:8080/chat", "ws", "127.0.0.1", 8080, "/chat"},
        {"wss://[::1]:9443", "wss", "::1", 9443, "/"},
        {"http://[2001:db8::ffff:192.0.2.1]/x", "http", "2001:db8::ffff:192.0.2.1", 80, "/x"},
        {"http://host?q=1", "http", "host", 80, "/?q=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto parsed = parseHttpUrl(c.url);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->scheme, c.scheme);
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(parsed->target, c.target);
    }
}

TEST(HttpUrl, RefusesWhatCannotBeConnectedToAndSaysWhy)
{
    // Ports must lie from 1 to 65535 and not be empty. Bracketed text must be an IPv6 address
    // without a zone. Spaces and control characters are refused, which keeps CR LF out of the
    // request.
    const std::pair<const char*, const char*> cases[] = {
        {"example.com/a", "no scheme"},
        {"ftp://example.com/", "unknown scheme 'ftp'"},
        {"http://", "no host"},
        {"http://:80/", "no host"},
        {"http://host:0/", "bad port '0'"},
        {"http://host:65536/", "bad port '65536'"},
        {"http://host:8x/", "bad port '8x'"},
        {"http://host:/", "bad port ''"},
        {"http://user:pw@host/", "user information is not supported"},
        {"http://[::1/", "unclosed '[' in the host"},
        {"http://[::1]x/", "unexpected 'x' after the host"},
        {"http://[[]", "'[' in brackets is no IPv6 address"},
        {"http://[]/", "'' in brackets is no IPv6 address"},
        {"http://[127.0.0.1]/", "'127.0.0.1' in brackets is no IPv6 address"},
        {"http://[example.com]:80/", "'example.com' in brackets is no IPv6 address"},
        {"http://[::1%eth0]/", "'::1%eth0' in brackets is no IPv6 address"},
        {"http://host/a b", "it contains a space or control character"},
        {"http://host/\r\nX-Injected: 1", "it contains a space or control character"},
    };
    for (const auto& [url, reason] : cases) {
        std::string problem;
        EXPECT_FALSE(parseHttpUrl(url, &problem)) << url;
        EXPECT_EQ(problem, reason) << url;
    }
}

TEST(HttpUrl, RedirectLocationsResolveAgainstTheAnsweringUrl)
{
    const HttpUrl base = *parseHttpUrl("https://example.com:8443/dir/page?x=1");
    // An absolute URL is kept. "//" takes the base scheme. A rooted path keeps host and port. A
    // relative path replaces the last segment, "/dir/page" becoming "/dir/next", and drops the
    // base query. IPv6 hosts are bracketed again.
    EXPECT_EQ(resolveRedirectLocation(base, "http://other/"), "http://other/");
    EXPECT_EQ(resolveRedirectLocation(base, "//cdn.example/f"), "https://cdn.example/f");
    EXPECT_EQ(resolveRedirectLocation(base, "/root"), "https://example.com:8443/root");
    EXPECT_EQ(resolveRedirectLocation(base, "next?y=2"), "https://example.com:8443/dir/next?y=2");
    EXPECT_EQ(resolveRedirectLocation(*parseHttpUrl("http://[::1]:81/a"), "/b"), "http://[::1]:81/b");
}

TEST(HttpUrl, HostHeaderNamesThePortOnlyWhenItIsNotTheDefault)
{
    // The port is left out only when it is the scheme's default: ws uses 80, so ":80" is omitted,
    // while wss uses 443, so ":80" stays.
    EXPECT_EQ(parseHttpUrl("ws://example.com:80/")->hostHeader(), "example.com");
    EXPECT_EQ(parseHttpUrl("wss://example.com:80/")->hostHeader(), "example.com:80");
    EXPECT_EQ(parseHttpUrl("https://[::1]/")->hostHeader(), "[::1]");
    EXPECT_EQ(parseHttpUrl("https://[::1]:8443/")->hostHeader(), "[::1]:8443");
}

} // namespace
