// A binary file of the virtual file system, handed out by g_resources.openFile (reading) and createFile
// (writing); always held by FileStreamPtr. All multi-byte values are little-endian.
//
// File mode: every operation goes straight to the PhysicsFS handle. Cached mode (after cache()): the whole
// file lives in memory with the position kept here; writes reach the file only through flush().
// Every failure raises stdext::exception "in file '<name>': <what>" (with the PhysicsFS error appended
// where the file was asked). Not synchronised: one thread uses a stream at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lua/lua_object.h"

struct PHYSFS_File;

class FileStream : public LuaObject
{
public:
    // Takes ownership of an open handle.
    FileStream(std::string name, PHYSFS_File* fileHandle, bool writeable);
    // Closes the handle (without flushing) unless the application or PhysicsFS has ended; a close error is
    // logged.
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Read streams load the whole file and close the handle; write streams collect writes in memory.
    void cache();
    // Does not flush: a cached writer calls flush() first.
    void close();
    // Writes a cached stream back to its file and flushes the handle. Raises on a stream that is not writeable.
    void flush();

    // Reads whole items; returns the number of items read.
    uint32_t read(void* buffer, uint32_t itemSize, uint32_t itemCount = 1);
    void write(const void* data, uint32_t length);

    void seek(uint32_t position);
    void skip(uint32_t count);
    uint32_t size();
    uint32_t tell();
    const std::string& name() const { return m_name; }

    uint8_t getU8();
    uint16_t getU16();
    uint32_t getU32();
    int16_t get16();
    int32_t get32();
    // A 16-bit byte count, then the bytes; at most MaxStringLength bytes.
    std::string getString();

    void addU8(uint8_t value);
    void addU16(uint16_t value);
    void addU32(uint32_t value);
    // Raises for a text longer than a 16-bit count can state.
    void addString(std::string_view text);

    std::shared_ptr<FileStream> asFileStream()
    {
        return std::static_pointer_cast<FileStream>(shared_from_this());
    }

    static constexpr uint16_t MaxStringLength = 8191;

private:
    [[noreturn]] void throwError(std::string_view message, bool withPhysfsError = false) const;
    PHYSFS_File* openHandle(std::string_view failure) const;
    // Cached reads of N bytes: checks the bound before moving.
    const uint8_t* takeCached(uint32_t count);
    void writeCached(const void* data, uint32_t length);
    // One little-endian value, from the cache or straight from the file.
    template<typename T>
    T getValue();
    template<typename T>
    void addValue(T value);

    std::vector<uint8_t> m_data;
    std::string m_name;
    PHYSFS_File* m_fileHandle;
    uint32_t m_position = 0;
    bool m_writeable;
    bool m_caching = false;
};

using FileStreamPtr = std::shared_ptr<FileStream>;
