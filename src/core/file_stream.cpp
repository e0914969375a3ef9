/*
 * FileStream works in two modes: in file mode each call reaches the PhysicsFS handle through
 * openHandle, and in cached mode reads and writes work on m_data with m_position as the cursor.
 * For a reader, cache() loads the whole file and drops the handle, so later calls never touch
 * PhysicsFS; a cached writer keeps its handle, and only flush() copies m_data out. Fixed-width
 * values pass through getValue and addValue and the little-endian helpers, so the layout does not
 * depend on host byte order.
 */
#include "core/file_stream.h"

#include <cstring>
#include <limits>

#include <physfs.h>

#include "app/graphical_application.h"
#include "core/exception.h"
#include "core/logger.h"

namespace {

const char* physfsError()
{
    return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
}

template<typename T>
T fromLittleEndian(const uint8_t* bytes)
{
    using Unsigned = std::make_unsigned_t<T>;
    // Byte i supplies bits 8i to 8i+7; for int16_t the bytes 0xFE, 0xFF give 0xFFFE, which the
    // final cast turns into -2. Working unsigned keeps the shifts off a signed sign bit.
    Unsigned value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<Unsigned>(static_cast<Unsigned>(bytes[i]) << (8 * i));
    return static_cast<T>(value);
}

template<typename T>
void toLittleEndian(T value, uint8_t* bytes)
{
    using Unsigned = std::make_unsigned_t<T>;
    // The unsigned copy makes the shifts logical, so int16_t -2 is written as 0xFE then 0xFF.
    const auto bits = static_cast<Unsigned>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

} // namespace

FileStream::FileStream(std::string name, PHYSFS_File* fileHandle, bool writeable)
    : m_name(std::move(name)), m_fileHandle(fileHandle), m_writeable(writeable)
{
}

FileStream::~FileStream()
{
    if (!m_fileHandle || g_app.isTerminated() || !PHYSFS_isInit())
        return;
    // A destructor cannot report to its caller: log instead of ending the program.
    if (!PHYSFS_close(m_fileHandle))
        g_logger.error("Unable to close file '{}': {}", m_name, physfsError());
}

void FileStream::throwError(std::string_view message, bool withPhysfsError) const
{
    std::string text = fmt::format("in file '{}': {}", m_name, message);
    if (withPhysfsError) {
        text += ": ";
        text += physfsError();
    }
    throw stdext::exception(std::move(text));
}

void FileStream::cache()
{
    // The flag is set for a writer or a closed stream too: a writer then collects its writes in
    // m_data, which starts empty at position 0.
    m_caching = true;
    if (m_writeable || !m_fileHandle)
        return;

    const PHYSFS_sint64 position = PHYSFS_tell(m_fileHandle);
    const PHYSFS_sint64 length = PHYSFS_fileLength(m_fileHandle);
    // The 32-bit limit keeps every later size and position within m_position's uint32_t; seeking
    // to 0 lets the whole file be read while the old position is kept below.
    if (position < 0 || length < 0 || length > std::numeric_limits<int32_t>::max() || !PHYSFS_seek(m_fileHandle, 0))
        throwError("unable to read file data", true);

    m_data.resize(static_cast<size_t>(length));
    if (PHYSFS_readBytes(m_fileHandle, m_data.data(), static_cast<PHYSFS_uint64>(length)) != length) {
        // Clearing drops the partly read bytes, so a failed cache leaves no stale data behind.
        m_data.clear();
        throwError("unable to read file data", true);
    }
    m_position = static_cast<uint32_t>(position);

    PHYSFS_close(m_fileHandle);
    // A null handle sends getString to m_data and lets close and the destructor skip PhysicsFS.
    m_fileHandle = nullptr;
}

void FileStream::close()
{
    bool failed = false;
    if (m_fileHandle && PHYSFS_isInit())
        failed = !PHYSFS_close(m_fileHandle);
    // The handle and cache are dropped before any error is raised, so even a failed close leaves
    // the stream closed.
    m_fileHandle = nullptr;
    m_data.clear();
    m_position = 0;
    if (failed)
        throwError("close failed", true);
}

void FileStream::flush()
{
    if (!m_writeable)
        throwError("filestream is not writeable");
    if (!m_fileHandle)
        return;
    // A cached writer rewrites the file from its start with m_data; a file-mode writer has already
    // written its bytes and only needs the flush.
    if (m_caching) {
        if (!PHYSFS_seek(m_fileHandle, 0))
            throwError("flush seek failed", true);
        const auto length = static_cast<uint32_t>(m_data.size());
        if (PHYSFS_writeBytes(m_fileHandle, m_data.data(), length) != length)
            throwError("flush write failed", true);
    }
    if (!PHYSFS_flush(m_fileHandle))
        throwError("flush failed", true);
}

uint32_t FileStream::read(void* buffer, uint32_t itemSize, uint32_t itemCount)
{
    if (itemSize == 0 || itemCount == 0)
        return 0;
    if (!m_caching) {
        // Computed in 64 bits so that itemSize times itemCount cannot wrap.
        const PHYSFS_uint64 length = static_cast<PHYSFS_uint64>(itemSize) * itemCount;
        const PHYSFS_sint64 bytes = PHYSFS_readBytes(openHandle("read failed"), buffer, length);
        if (bytes < 0)
            throwError("read failed", true);
        // Partial items are not counted: 10 bytes read with itemSize 4 returns 2, though all 10
        // bytes were consumed.
        return static_cast<uint32_t>(static_cast<PHYSFS_uint64>(bytes) / itemSize);
    }

    const size_t remaining = m_data.size() - m_position;
    // Only whole items are copied: with 10 bytes left and itemSize 4, 2 items (8 bytes) are copied
    // and 2 bytes stay unread.
    const uint32_t items = static_cast<uint32_t>(std::min<size_t>(itemCount, remaining / itemSize));
    // An empty buffer has no storage to copy from, not even nothing.
    if (items == 0)
        return 0;
    const size_t bytes = static_cast<size_t>(items) * itemSize;
    std::memcpy(buffer, m_data.data() + m_position, bytes);
    m_position += static_cast<uint32_t>(bytes);
    return items;
}

void FileStream::writeCached(const void* data, uint32_t length)
{
    // Writing past the end grows m_data: 3 bytes at position 5 of a 6-byte buffer make it 8 bytes
    // long. The 64-bit end rejects a length that would wrap m_position.
    const uint64_t end = static_cast<uint64_t>(m_position) + length;
    if (end > std::numeric_limits<uint32_t>::max())
        throwError("write failed");
    if (end > m_data.size())
        m_data.resize(static_cast<size_t>(end));
    if (length > 0)
        std::memcpy(m_data.data() + m_position, data, length);
    m_position = static_cast<uint32_t>(end);
}

void FileStream::write(const void* data, uint32_t length)
{
    if (m_caching) {
        writeCached(data, length);
        return;
    }
    if (PHYSFS_writeBytes(openHandle("write failed"), data, length) != static_cast<PHYSFS_sint64>(length))
        throwError("write failed", true);
}

void FileStream::seek(uint32_t position)
{
    if (m_caching) {
        // A position equal to the size is allowed, leaving the cursor at the end for appending.
        if (position > m_data.size())
            throwError("seek failed");
        m_position = position;
        return;
    }
    if (!PHYSFS_seek(openHandle("seek failed"), position))
        throwError("seek failed", true);
}

void FileStream::skip(uint32_t count)
{
    // tell() gives the current mode's position; the sum is taken in 64 bits so an overlong skip
    // raises instead of wrapping, with the PhysicsFS error added only in file mode.
    const uint64_t target = static_cast<uint64_t>(tell()) + count;
    if (target > std::numeric_limits<uint32_t>::max())
        throwError("seek failed", !m_caching);
    seek(static_cast<uint32_t>(target));
}

uint32_t FileStream::size()
{
    if (m_caching)
        return static_cast<uint32_t>(m_data.size());
    return static_cast<uint32_t>(PHYSFS_fileLength(openHandle("size failed")));
}

uint32_t FileStream::tell()
{
    if (m_caching)
        return m_position;
    return static_cast<uint32_t>(PHYSFS_tell(openHandle("tell failed")));
}

PHYSFS_File* FileStream::openHandle(std::string_view failure) const
{
    // A closed stream has no handle to give PhysicsFS.
    if (!m_fileHandle)
        throwError(failure);
    return m_fileHandle;
}

const uint8_t* FileStream::takeCached(uint32_t count)
{
    if (static_cast<uint64_t>(m_position) + count > m_data.size())
        throwError("read failed");
    const uint8_t* bytes = m_data.data() + m_position;
    m_position += count;
    return bytes;
}

template<typename T>
T FileStream::getValue()
{
    // A cached read is bounds-checked in takeCached; a file read must return all sizeof(T) bytes
    // or it raises.
    if (m_caching)
        return fromLittleEndian<T>(takeCached(sizeof(T)));
    uint8_t bytes[sizeof(T)];
    if (PHYSFS_readBytes(openHandle("read failed"), bytes, sizeof(T)) != static_cast<PHYSFS_sint64>(sizeof(T)))
        throwError("read failed", true);
    return fromLittleEndian<T>(bytes);
}

uint8_t FileStream::getU8() { return getValue<uint8_t>(); }
uint16_t FileStream::getU16() { return getValue<uint16_t>(); }
uint32_t FileStream::getU32() { return getValue<uint32_t>(); }
int16_t FileStream::get16() { return getValue<int16_t>(); }
int32_t FileStream::get32() { return getValue<int32_t>(); }

std::string FileStream::getString()
{
    const uint16_t length = getU16();
    if (length == 0)
        return {};
    if (length > MaxStringLength)
        throwError("[FileStream::getString] - Read failed because string is too big");

    // A writeable stream in cached mode still reads its text bytes from the file.
    if (m_fileHandle) {
        std::string text(length, '\0');
        if (PHYSFS_readBytes(m_fileHandle, text.data(), length) != length)
            throwError("read failed", true);
        return text;
    }

    // Comparing the remaining bytes, not position plus length, cannot overflow.
    if (m_data.size() - m_position < length)
        throwError("[FileStream::getString] - Read failed");
    std::string text(reinterpret_cast<const char*>(m_data.data() + m_position), length);
    m_position += length;
    return text;
}

template<typename T>
void FileStream::addValue(T value)
{
    uint8_t bytes[sizeof(T)];
    toLittleEndian(value, bytes);
    // Each value becomes exactly sizeof(T) bytes sent through write, so it follows the cached or
    // file path like any other write.
    write(bytes, sizeof(bytes));
}

void FileStream::addU8(uint8_t value) { addValue(value); }
void FileStream::addU16(uint16_t value) { addValue(value); }
void FileStream::addU32(uint32_t value) { addValue(value); }

void FileStream::addString(std::string_view text)
{
    // A longer text would be stored with a wrapped count that no reader can follow.
    if (text.size() > std::numeric_limits<uint16_t>::max())
        throwError("[FileStream::addString] - Write failed because string is too big");
    addU16(static_cast<uint16_t>(text.size()));
    write(text.data(), static_cast<uint32_t>(text.size()));
}
