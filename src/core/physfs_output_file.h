// One file being written through the virtual file system, relative to the write directory, in pieces. Every
// write and the close are checked; a file that was not committed (a failed write, an error of the caller,
// an exception) is removed when the object goes, so no partial file is left behind.
//
// Any thread; one object belongs to one thread.
#pragma once

#include <cstddef>
#include <string>

struct PHYSFS_File;

class PhysfsOutputFile
{
public:
    PhysfsOutputFile() = default;
    ~PhysfsOutputFile();
    PhysfsOutputFile(const PhysfsOutputFile&) = delete;
    PhysfsOutputFile& operator=(const PhysfsOutputFile&) = delete;

    // Opens the file for writing, replacing an existing one; its directory must exist. False when that
    // fails, with the error left for the caller to log (lastError).
    [[nodiscard]] bool open(const std::string& path);
    // False, with the error logged, when not every byte was written.
    [[nodiscard]] bool write(const void* bytes, size_t length);
    // Closes the file and keeps it. False, with the error logged and the file removed, when the close fails.
    [[nodiscard]] bool commit();

    const std::string& path() const { return m_path; }
    // PhysicsFS's text for its last error.
    static const char* lastError();

private:
    void discard();

    std::string m_path;
    PHYSFS_File* m_file = nullptr;
};
