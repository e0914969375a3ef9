/*
 * Splits an absolute URL into scheme, host, port and request target. It cuts at "://", then at the
 * fragment, then at the first '/' or '?', and each step refuses input it cannot use and reports
 * why through the optional problem string. resolveRedirectLocation rebuilds absolute URLs from
 * those same parts.
 */
#include "net/http_url.h"

#include <arpa/inet.h>

#include <charconv>

#include "core/string_utils.h"

namespace {

// Unknown schemes yield no port, which is how parseHttpUrl refuses them.
std::optional<uint16_t> defaultPort(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    return std::nullopt;
}

std::optional<HttpUrl> refuse(std::string* problem, std::string reason)
{
    if (problem)
        *problem = std::move(reason);
    return std::nullopt;
}

// Hosts from parseHttpUrl hold a colon only when they came from brackets, so a colon marks an IPv6
// address.
std::string bracketed(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

} // namespace

bool HttpUrl::hasDefaultPort() const { return defaultPort(scheme) == port; }

bool HttpUrl::hasSameOrigin(const HttpUrl& other) const
{
    return scheme == other.scheme && stdext::equalsIgnoringCase(host, other.host) && port == other.port;
}

std::string HttpUrl::hostAndPort() const { return bracketed(host) + ":" + std::to_string(port); }

std::string HttpUrl::hostHeader() const
{
    return hasDefaultPort() ? bracketed(host) : hostAndPort();
}

std::optional<HttpUrl> parseHttpUrl(std::string_view url, std::string* problem)
{
    for (const char c : url) {
        // Bytes 0x80 and above pass, so UTF-8 in a URL is kept as it is.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return refuse(problem, "it contains a space or control character");
    }
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return refuse(problem, "no scheme");
    HttpUrl parsed;
    parsed.scheme = url.substr(0, schemeEnd);
    stdext::tolower(parsed.scheme);
    const std::optional<uint16_t> port = defaultPort(parsed.scheme);
    if (!port)
        return refuse(problem, "unknown scheme '" + parsed.scheme + "'");
    parsed.port = *port;

    std::string_view rest = url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find('#'));
    const size_t authorityEnd = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos)
        return refuse(problem, "user information is not supported");

    std::optional<std::string_view> portText;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return refuse(problem, "unclosed '[' in the host");
        parsed.host = authority.substr(1, close - 1);
        // Brackets hold an IPv6 address and nothing else; any other text there is no host a client can use.
        in6_addr address{};
        if (inet_pton(AF_INET6, parsed.host.c_str(), &address) != 1)
            return refuse(problem, "'" + parsed.host + "' in brackets is no IPv6 address");
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return refuse(problem, "unexpected '" + std::string(after) + "' after the host");
            portText = after.substr(1);
        }
    } else {
        // Only the first colon splits. In "h:80:1" the port text is "80:1", which fails because
        // from_chars stops before its end.
        const size_t colon = authority.find(':');
        parsed.host = authority.substr(0, colon);
        if (colon != std::string_view::npos)
            portText = authority.substr(colon + 1);
    }
    if (parsed.host.empty())
        return refuse(problem, "no host");
    if (portText) {
        unsigned value = 0;
        const char* end = portText->data() + portText->size();
        const auto [last, error] = std::from_chars(portText->data(), end, value);
        // An empty port, as in "h:", and port 0 are refused just like text that is not a number.
        if (portText->empty() || error != std::errc{} || last != end || value == 0 || value > 65535)
            return refuse(problem, "bad port '" + std::string(*portText) + "'");
        parsed.port = static_cast<uint16_t>(value);
    }

    parsed.target = rest;
    if (parsed.target.empty() || parsed.target.front() != '/')
        parsed.target.insert(0, "/");
    return parsed;
}

std::string resolveRedirectLocation(const HttpUrl& base, std::string_view location)
{
    const std::string origin = base.scheme + "://" + base.hostAndPort();
    // Any text containing "://" is taken as absolute, whatever its scheme; the next parse judges
    // it.
    if (location.find("://") != std::string_view::npos)
        return std::string(location);
    if (location.starts_with("//"))
        return base.scheme + ":" + std::string(location);
    if (location.starts_with("/"))
        return origin + std::string(location);
    // Relative to the folder of the answering resource.
    const std::string path = base.target.substr(0, base.target.find('?'));
    return origin + path.substr(0, path.rfind('/') + 1) + std::string(location);
}
