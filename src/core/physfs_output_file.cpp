/*
 * Wraps one PhysicsFS write handle: open starts a file, write appends checked pieces, and commit
 * or discard ends it. Discard, which open and the destructor also run, closes and deletes the
 * file, so only a commit keeps it.
 */
#include "core/physfs_output_file.h"

#include <physfs.h>

#include "core/logger.h"

PhysfsOutputFile::~PhysfsOutputFile()
{
    discard();
}

const char* PhysfsOutputFile::lastError()
{
    return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
}

bool PhysfsOutputFile::open(const std::string& path)
{
    discard();
    m_file = PHYSFS_openWrite(path.c_str());
    if (!m_file)
        return false;
    m_path = path;
    return true;
}

bool PhysfsOutputFile::write(const void* bytes, size_t length)
{
    if (!m_file)
        return false;
    if (PHYSFS_writeBytes(m_file, bytes, length) != static_cast<PHYSFS_sint64>(length)) {
        g_logger.error("Unable to write file '{}': {}", m_path, lastError());
        return false;
    }
    return true;
}

bool PhysfsOutputFile::commit()
{
    if (!m_file)
        return false;
    // The handle is cleared before the close, so a failed commit leaves nothing for the
    // destructor's discard to close a second time.
    PHYSFS_File* file = m_file;
    m_file = nullptr;
    if (!PHYSFS_close(file)) {
        g_logger.error("Unable to close file '{}': {}", m_path, lastError());
        // PhysicsFS keeps a handle it could not flush; the partial file goes all the same.
        PHYSFS_delete(m_path.c_str());
        return false;
    }
    return true;
}

void PhysfsOutputFile::discard()
{
    if (!m_file)
        return;
    PHYSFS_close(m_file);
    m_file = nullptr;
    PHYSFS_delete(m_path.c_str());
}
