// The record of one HTTP operation, shared between the HTTP module and whoever reads its result. The
// resource manager reads only the response body of finished downloads.
#pragma once

#include <memory>
#include <string>

struct HttpResult
{
    // The response body; for a finished download, the downloaded file's bytes.
    std::string response;
};

using HttpResultPtr = std::shared_ptr<HttpResult>;
