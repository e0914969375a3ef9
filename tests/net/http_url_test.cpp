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

TEST(HttpUrl, RefusesWhatCannotBeConnectedTo)
{
    for (const char* url : {"", "example.com/a", "ftp://example.com/", "http://", "http://:80/", "http://host:0/",
                            "http://host:65536/", "http://host:8x/", "http://user:pw@host/", "http://[::1/"})
        EXPECT_FALSE(parseHttpUrl(url)) << url;
}

TEST(HttpUrl, RedirectLocationsResolveAgainstTheAnsweringUrl)
{
    const HttpUrl base = *parseHttpUrl("https://example.com:8443/dir/page?x=1");
    EXPECT_EQ(resolveRedirectLocation(base, "http://other/"), "http://other/");
    EXPECT_EQ(resolveRedirectLocation(base, "//cdn.example/f"), "https://cdn.example/f");
    EXPECT_EQ(resolveRedirectLocation(base, "/root"), "https://example.com:8443/root");
    EXPECT_EQ(resolveRedirectLocation(base, "next?y=2"), "https://example.com:8443/dir/next?y=2");
    EXPECT_EQ(resolveRedirectLocation(*parseHttpUrl("http://[::1]:81/a"), "/b"), "http://[::1]:81/b");
}

} // namespace
