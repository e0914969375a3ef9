// Writes a game session's packets to a text file in "records" below the process's working directory
// (`PacketRecorder`): one line per packet, "<" for received payloads and ">" for sent bodies, then the
// milliseconds since the recorder was made and the bytes as lower-case hex. The first sent packet of every
// recording is skipped. A name that cannot be opened, or that would leave "records" (absolute, or holding
// ".."), gives a recorder that writes nothing.
// Held by shared pointer by the Protocol it records; logic-loop thread only. The file is complete when the
// recorder is destroyed.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "lua/lua_object.h"

class InputMessage;
class OutputMessage;

class PacketRecorder : public LuaObject
{
public:
    explicit PacketRecorder(std::string_view fileName);

    // The payload as the game protocol parses it: from the header reserve to the end of the data.
    void addInputPacket(const InputMessage& message);
    // The body before framing.
    void addOutputPacket(const OutputMessage& message);

private:
    void writeLine(char direction, const uint8_t* bytes, size_t size);

    std::ofstream m_stream;
    int64_t m_startTime;
    bool m_skipFirstOutput{true};
};

using PacketRecorderPtr = std::shared_ptr<PacketRecorder>;

namespace net {

// "records/<name>", or nothing (after logging why) for a name that is absolute or holds "..".
std::string recordFilePath(std::string_view fileName);

} // namespace net
