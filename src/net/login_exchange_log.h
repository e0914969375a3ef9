// The masking rules of the login's HTTP exchange trace (LoginHttp::logExchange): passwords, tokens, session
// data and cookies never reach the log in the clear. Pure functions; any thread.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

// The body as the trace shows it: compact JSON with secrets masked, or "[unparsed-body] " and the raw text
// cut to 2048 bytes (on a character boundary) when it is not JSON or nests too deep. A body that parsed is never
// shown raw. Empty for an empty body.
std::string maskedBody(const std::string& body, bool isRequest);

// Masks, in place and recursively, every member whose key holds a sensitive word: in a request "password",
// "token" or "session" (value becomes "***"); in a response "token", "session" or "cookie" (a string longer
// than 8 bytes keeps at most its first and last 4 bytes, whole characters only; anything else becomes "***").
void maskJson(nlohmann::json& value, bool isRequest);

// Authorization, Proxy-Authorization, Cookie, Set-Cookie and X-Auth-Token, in any ASCII letter case.
bool isSensitiveHeader(std::string_view name);

// The trace of one exchange, one debug line each: the request (method, path, masked body, headers) and the
// response (version, status, reason, masked body, redirect location, headers), sensitive header values "***".
std::vector<std::string> exchangeLogLines(const httplib::Request& request, const httplib::Response& response);
