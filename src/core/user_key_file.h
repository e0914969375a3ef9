// The per-user secret key behind protected texts: 32 random bytes in a file of mode 0600 in the user's data
// folder, made once. Two processes racing to make it end up with the same key (the first file to land
// wins; the other process reads it). The key is wiped from memory when the object goes.
//
// Any thread; the object is used by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

class UserKeyFile
{
public:
    static constexpr size_t KeySize = 32;
    enum class CreateMissing { No, Yes };

    // `folder` is the user's data folder; an empty folder has no key.
    UserKeyFile(std::string_view folder, std::string_view name);
    ~UserKeyFile();
    UserKeyFile(const UserKeyFile&) = delete;
    UserKeyFile& operator=(const UserKeyFile&) = delete;

    // Reads the key, making the file first when it is missing and asked to. False, with the reason logged,
    // when there is no folder, the file is not a regular file of exactly KeySize bytes, or it cannot be
    // read or made; false without a log for a missing file that is not to be made.
    bool load(CreateMissing create);
    const unsigned char* bytes() const { return m_key.data(); }
    const std::string& path() const { return m_path; }

private:
    enum class ReadResult { Ok, Missing, Failed };
    ReadResult read();
    bool create();

    std::string m_path;
    std::array<unsigned char, KeySize> m_key{};
};
