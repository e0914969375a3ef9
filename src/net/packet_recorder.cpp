/*
 * Turns sent bodies and received payloads into text lines of a recording file. The constructor
 * fixes the clock origin and opens the file. Each add call formats one line through writeLine,
 * which does nothing when the file never opened.
 */
#include "net/packet_recorder.h"

#include <filesystem>
#include <system_error>

#include "core/clock.h"
#include "core/logger.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

constexpr const char* RecordsFolder = "records";
constexpr char HexDigits[] = "0123456789abcdef";

} // namespace

namespace net {

std::string recordFilePath(std::string_view fileName)
{
    // Both checks are textual: "a..b" is refused too, while a relative name such as "game.rec"
    // becomes "records/game.rec".
    if (std::filesystem::path(fileName).is_absolute() || fileName.find("..") != std::string_view::npos) {
        g_logger.error("Refusing record file '{}': recordings stay inside \"{}\"", fileName, RecordsFolder);
        return {};
    }
    return std::string(RecordsFolder) + "/" + std::string(fileName);
}

} // namespace net

PacketRecorder::PacketRecorder(std::string_view fileName) : m_startTime(g_clock.millis())
{
    const std::string path = net::recordFilePath(fileName);
    if (path.empty())
        return;
    std::error_code ignored;
    // A failure here is ignored; it shows up as the open below failing, and the recorder then
    // writes nothing.
    std::filesystem::create_directories(RecordsFolder, ignored);
    m_stream.open(path, std::ios::out | std::ios::trunc);
}

void PacketRecorder::addInputPacket(const InputMessage& message)
{
    const std::string_view data = message.getBuffer();
    // The payload starts at the header reserve whatever framing words came before it.
    const size_t skip = message.getHeaderReserve() > message.getHeaderPos()
                            ? message.getHeaderReserve() - message.getHeaderPos()
                            : 0;
    // Example: a reserve of 8 and a header position of 2 skip the 6 framing bytes; a skip that
    // reaches past the data records an empty payload.
    const std::string_view payload = skip < data.size() ? data.substr(skip) : std::string_view();
    writeLine('<', reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
}

void PacketRecorder::addOutputPacket(const OutputMessage& message)
{
    // Only one body per recorder is dropped: the first one that reaches it.
    if (m_skipFirstOutput) {
        m_skipFirstOutput = false;
        return;
    }
    const std::string_view body = message.getBuffer();
    writeLine('>', reinterpret_cast<const uint8_t*>(body.data()), body.size());
}

void PacketRecorder::writeLine(char direction, const uint8_t* bytes, size_t size)
{
    if (!m_stream.is_open())
        return;
    // Prefilled with '0' and overwritten nibble by nibble: byte 0xA5 becomes "a5".
    std::string hex(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        hex[2 * i] = HexDigits[bytes[i] >> 4];
        hex[2 * i + 1] = HexDigits[bytes[i] & 0x0F];
    }
    // The time is measured with the same clock the player uses, so a replay keeps the original
    // spacing between packets.
    m_stream << direction << ' ' << (g_clock.millis() - m_startTime) << ' ' << hex << '\n';
}
