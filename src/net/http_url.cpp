#include "net/http_url.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

std::string lowerAscii(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

std::optional<uint16_t> defaultPort(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    return std::nullopt;
}

std::string authority(const HttpUrl& url)
{
    const std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    return url.scheme + "://" + host + ":" + std::to_string(url.port);
}

} // namespace

std::optional<HttpUrl> parseHttpUrl(std::string_view url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    HttpUrl parsed;
    parsed.scheme = lowerAscii(url.substr(0, schemeEnd));
    const std::optional<uint16_t> port = defaultPort(parsed.scheme);
    if (!port)
        return std::nullopt;
    parsed.port = *port;

    std::string_view rest = url.substr(schemeEnd + 3);
    const size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view hostPort = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    if (hostPort.find('@') != std::string_view::npos)
        return std::nullopt; // credentials in a URL are not supported

    std::string_view portText;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        parsed.host = hostPort.substr(1, close - 1);
        const std::string_view after = hostPort.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            portText = after.substr(1);
        }
    } else {
        const size_t colon = hostPort.find(':');
        parsed.host = hostPort.substr(0, colon);
        if (colon != std::string_view::npos)
            portText = hostPort.substr(colon + 1);
    }
    if (parsed.host.empty())
        return std::nullopt;
    if (!portText.empty()) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        if (error != std::errc{} || end != portText.data() + portText.size() || value == 0 || value > 65535)
            return std::nullopt;
        parsed.port = static_cast<uint16_t>(value);
    }

    parsed.target = rest.substr(0, rest.find('#'));
    if (parsed.target.empty() || parsed.target.front() != '/')
        parsed.target.insert(0, "/");
    return parsed;
}

std::string resolveRedirectLocation(const HttpUrl& base, std::string_view location)
{
    if (location.find("://") != std::string_view::npos)
        return std::string(location);
    if (location.starts_with("//"))
        return base.scheme + ":" + std::string(location);
    if (location.starts_with("/"))
        return authority(base) + std::string(location);
    // Relative to the folder of the answering resource.
    const std::string path = base.target.substr(0, base.target.find('?'));
    return authority(base) + path.substr(0, path.rfind('/') + 1) + std::string(location);
}
