// Finished downloads kept in memory under the path the download was made for, so the resource manager can
// serve, write out and unpack them. The HTTP module fills it; the resource manager reads it through
// getFile.
//
// Threads: any; one mutex guards the map. Results are shared and must not change once stored.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/http_result.h"

class DownloadCache
{
public:
    // Stores (or replaces) the download of `path`; one leading "/" is dropped from the key.
    void add(std::string_view path, HttpResultPtr result);
    // The download of `path` (one leading "/" dropped, then compared byte for byte), or null.
    HttpResultPtr getFile(std::string_view path) const;
    void clear();

private:
    // 64-bit FNV-1a over the key's bytes.
    struct PathHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view path) const;
    };

    static std::string_view key(std::string_view path);

    mutable std::mutex m_mutex; // guards m_downloads
    std::unordered_map<std::string, HttpResultPtr, PathHash, std::equal_to<>> m_downloads;
};
