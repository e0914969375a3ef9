// The parts of an absolute http(s) or ws(s) URL that a client needs to connect and to ask for a resource.
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct HttpUrl
{
    std::string scheme; // lower case: "http", "https", "ws" or "wss"
    std::string host;   // without the brackets of an IPv6 address
    uint16_t port = 0;  // the scheme's default when the URL names none
    std::string target; // path and query, at least "/"; the fragment is dropped

    bool isSecure() const { return scheme == "https" || scheme == "wss"; }
    // Same scheme, host (any case) and port.
    bool hasSameOrigin(const HttpUrl& other) const;
    bool hasDefaultPort() const;
    // "host:port", with an IPv6 address in brackets.
    std::string hostAndPort() const;
    // The Host header's value: the port only when it is not the scheme's default.
    std::string hostHeader() const;
};

// Null for anything but an absolute URL of the four schemes with a host (in brackets only an IPv6 address)
// and a port in 1..65535; `problem` then says what is wrong. Spaces and control characters are refused:
// they would reach the request line raw.
std::optional<HttpUrl> parseHttpUrl(std::string_view url, std::string* problem = nullptr);

// The absolute URL that a redirect's Location names, relative to the URL that answered.
std::string resolveRedirectLocation(const HttpUrl& base, std::string_view location);
