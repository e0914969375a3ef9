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
};

// Null for anything but an absolute URL of the four schemes with a host and a port in 1..65535.
std::optional<HttpUrl> parseHttpUrl(std::string_view url);

// The absolute URL that a redirect's Location names, relative to the URL that answered.
std::string resolveRedirectLocation(const HttpUrl& base, std::string_view location);
