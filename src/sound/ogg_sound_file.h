// An Ogg Vorbis sound file decoded by libvorbisfile from bytes in memory, which it shares with the other
// decoders of the same file; each decoder keeps its own read position.
//
// A chained file plays its links in order up to the first one whose channel count or rate differs from the
// first link's: the file ends where that link begins, whatever reads it, also when that link holds no samples.
// A damaged file plays every sample the decoder recovers from its first byte: a hole (a page missing or failing
// its checksum) is stepped over, and any other decoder error ends the file.
#pragma once

#include <vector>

#include <vorbis/vorbisfile.h>

#include "sound/sound_file.h"

class OggSoundFile : public SoundFile
{
public:
    explicit OggSoundFile(SoundBytesPtr bytes);
    ~OggSoundFile() override;

    // Opens the decoder and reads the stream information: 16-bit samples, the first link's channels and rate,
    // and the decoded size of the links that play. False when the decoder finds no stream information or that
    // size is not within 1..INT32_MAX bytes.
    bool prepareOgg();

    // Gives any length, a frame split across reads included; holes are stepped over.
    int read(void* buffer, int length) override;
    // Opens the decoder afresh on the same bytes: a seek back from where the decoder stands does not give the
    // first play's samples again for every file (a chain of links of one audio page each).
    int reset() override;

    // The decoder's callbacks read through this cursor.
    struct Cursor
    {
        SoundBytesPtr bytes;
        size_t position = 0;
    };

private:
    bool open();
    void close();
    // One ov_read into `out`, past any holes: the bytes it gave, or 0 when the file ended there (which ends it
    // for good).
    int decode(char* out, int length);
    // Moves what is left of a split frame into `out`; the bytes moved.
    int takeSplitFrame(char* out, int length);

    Cursor m_cursor;
    OggVorbis_File m_vorbisFile{};
    bool m_opened = false;
    long m_endLink = 0;            // the first link in another layout than the first; the link count if none
    bool m_ended = false;          // a read came back short
    std::vector<char> m_splitFrame; // one frame, decoded whole for a read shorter than it
    int m_splitTaken = 0;
    int m_splitSize = 0;
};
