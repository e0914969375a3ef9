/*
 * Keeps finished downloads in a mutex-guarded map whose keys are paths without one leading slash;
 * add and getFile both pass through key, and the transparent hash lets a lookup use a string_view
 * without building a string.
 */
#include "core/download_cache.h"

#include <cstdint>
#include <utility>

size_t DownloadCache::PathHash::operator()(std::string_view path) const
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : path) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

std::string_view DownloadCache::key(std::string_view path)
{
    // Only one slash is dropped, so "//a" is stored and looked up as "/a".
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return path;
}

void DownloadCache::add(std::string_view path, HttpResultPtr result)
{
    std::lock_guard lock(m_mutex);
    m_downloads.insert_or_assign(std::string(key(path)), std::move(result));
}

HttpResultPtr DownloadCache::getFile(std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_downloads.find(key(path));
    return it == m_downloads.end() ? nullptr : it->second;
}

void DownloadCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_downloads.clear();
}
