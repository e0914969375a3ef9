// The record of one HTTP or WebSocket operation of the scripts' HTTP module, shared between the module, its
// transfer callbacks and the download cache. The transfer's worker writes status, size, response and error
// before it posts the completion event; the logic thread reads them in that event. Once a result is in the
// download cache it no longer changes, so any thread may read its response.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct HttpRequest;

struct HttpResult
{
    std::string url; // as the script passed it
    int32_t operationId = 0;
    int32_t status = 0;    // HTTP status once finished
    int32_t size = 0;      // body length once finished
    std::atomic<int32_t> progress{0}; // 0..100
    std::atomic<int32_t> speed{0};    // bytes per second, downloads only
    std::atomic<bool> finished{false};
    std::atomic<bool> canceled{false};
    std::string postData;
    std::string response; // the body; for a finished download, the downloaded file's bytes
    std::string error;    // empty on success
    std::shared_ptr<HttpRequest> request; // absent for WebSockets; lets a cancel abort the transfer
};

using HttpResultPtr = std::shared_ptr<HttpResult>;
