#include "net/login_exchange_log.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <vector>

#include "core/logger.h"
#include "net/login_http.h"
#include "net/login_json.h"

namespace {

using json = nlohmann::json;

// Enough of a body to recognise it without flooding the log.
constexpr size_t MaxUnparsedBodyBytes = 2048;
// Response strings longer than this keep their first and last KeptEdgeBytes, which helps tell sessions apart.
constexpr size_t MaxFullyMaskedBytes = 8;
constexpr size_t KeptEdgeBytes = 4;
constexpr std::string_view Mask = "***";

std::string asciiLower(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

bool isSensitiveKey(std::string_view key, bool isRequest)
{
    static constexpr std::array<std::string_view, 3> RequestWords{"password", "token", "session"};
    static constexpr std::array<std::string_view, 3> ResponseWords{"token", "session", "cookie"};
    const std::string lowered = asciiLower(key);
    for (const auto word : isRequest ? RequestWords : ResponseWords) {
        if (lowered.find(word) != std::string::npos)
            return true;
    }
    return false;
}

bool isUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// At most the first `bytes` bytes, ending on a character boundary: half a character would make the masked
// value unserialisable.
std::string_view leadingCharacters(std::string_view text, size_t bytes)
{
    size_t end = std::min(bytes, text.size());
    while (end > 0 && end < text.size() && isUtf8Continuation(text[end]))
        --end;
    return text.substr(0, end);
}

// At most the last `bytes` bytes, starting on a character boundary.
std::string_view trailingCharacters(std::string_view text, size_t bytes)
{
    size_t start = text.size() > bytes ? text.size() - bytes : 0;
    while (start < text.size() && isUtf8Continuation(text[start]))
        ++start;
    return text.substr(start);
}

std::string unparsedBody(const std::string& body)
{
    if (body.size() > MaxUnparsedBodyBytes)
        return fmt::format("[unparsed-body] {}...", leadingCharacters(body, MaxUnparsedBodyBytes));
    return fmt::format("[unparsed-body] {}", body);
}

void appendHeaders(std::vector<std::string>& lines, const httplib::Headers& headers)
{
    for (const auto& [name, value] : headers)
        lines.push_back(fmt::format("{}\t{}", name, isSensitiveHeader(name) ? std::string(Mask) : value));
}

// Mirrors the logger's filter (core/logger.h): it writes nothing below info or below its set level.
bool loggerAcceptsDebug()
{
    return Fw::LogDebug >= Fw::LogInfo && Fw::LogDebug >= g_logger.getLevel();
}

} // namespace

bool isSensitiveHeader(std::string_view name)
{
    const std::string lowered = asciiLower(name);
    return lowered == "authorization" || lowered == "proxy-authorization" || lowered == "cookie" ||
           lowered == "set-cookie" || lowered == "x-auth-token";
}

void maskJson(json& value, bool isRequest)
{
    if (value.is_array()) {
        for (auto& element : value)
            maskJson(element, isRequest);
        return;
    }
    if (!value.is_object())
        return;
    for (auto& [key, member] : value.items()) {
        if (!isSensitiveKey(key, isRequest)) {
            maskJson(member, isRequest);
        } else if (!isRequest && member.is_string() && member.get_ref<const std::string&>().size() > MaxFullyMaskedBytes) {
            const std::string_view text = member.get_ref<const std::string&>();
            member = fmt::format("{}...{}", leadingCharacters(text, KeptEdgeBytes),
                                 trailingCharacters(text, KeptEdgeBytes));
        } else {
            member = Mask;
        }
    }
}

std::string maskedBody(const std::string& body, bool isRequest)
{
    if (body.empty())
        return {};
    json value;
    try {
        value = parseLoginJson(body);
    } catch (const json::exception&) {
        return unparsedBody(body);
    }
    maskJson(value, isRequest);
    // Never the raw body from here on: it holds the secrets just masked. Parsed strings are valid UTF-8, and the
    // replacement handler keeps even a bad one from failing the dump.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::vector<std::string> exchangeLogLines(const httplib::Request& request, const httplib::Response& response)
{
    std::vector<std::string> lines{"======= HTTP LOG =======", "-- REQUEST --", request.method, request.path,
                                   maskedBody(request.body, true)};
    appendHeaders(lines, request.headers);
    lines.insert(lines.end(), {"-- RESPONSE --", response.version, std::to_string(response.status), response.reason,
                               maskedBody(response.body, false), response.location});
    appendHeaders(lines, response.headers);
    lines.emplace_back("=========");
    return lines;
}

void LoginHttp::logExchange(const httplib::Request& request, const httplib::Response& response)
{
    // Parsing and masking cost something: skip them when the lines would be dropped anyway.
    if (!loggerAcceptsDebug())
        return;
    for (const auto& line : exchangeLogLines(request, response))
        g_logger.debug(line);
}
