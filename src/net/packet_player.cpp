/*
 * Loads a recording into two time-ordered queues and replays the received one on the dispatcher.
 * start arms a first run, and each run delivers what is due and rearms itself for the next packet.
 * finish or stop ends playback by cancelling the pending event and dropping both callbacks. The
 * scheduled closures hold a shared pointer to the player, which keeps it alive while a run is
 * pending.
 */
#include "net/packet_player.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

#include <asio/error.hpp>

#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/string_utils.h"
#include "net/output_message.h"
#include "net/packet_recorder.h"

namespace {

// Record files are outside input: times near the 64-bit limits must not overflow the arithmetic.
int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    // Overflow needs both operands to share a sign, so b's sign picks the limit: adding 5 to the
    // maximum gives the maximum, not a wrapped negative.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

} // namespace

namespace net {

std::vector<uint8_t> parseRecordedBytes(std::string_view text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve((text.size() + 1) / 2);
    // Steps in pairs, so an odd length leaves a one-character last piece.
    for (size_t i = 0; i < text.size(); i += 2) {
        const std::string_view piece = text.substr(i, 2);
        int value = 0;
        for (const char c : piece) {
            const int digit = stdext::hexValue(c);
            // A non-hex character ends the piece with the digits read so far: "4z" gives 4 and
            // "z4" gives 0.
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

} // namespace net

PacketPlayer::PacketPlayer(std::string_view fileName)
{
    const std::string path = net::recordFilePath(fileName);
    // A refused name leaves both queues empty, so the first run finishes at once.
    if (path.empty())
        return;
    std::ifstream in(path);
    std::string direction;
    int64_t time = 0;
    std::string text;
    // Reading stops at the first token that cannot be read: the end, or a time that is no number.
    while (in >> direction >> time >> text) {
        auto packet = std::make_shared<std::vector<uint8_t>>(net::parseRecordedBytes(text));
        // Lines with any other direction token are ignored.
        if (direction == "<")
            m_input.emplace_back(time, std::move(packet));
        else if (direction == ">")
            m_output.emplace_back(time, std::move(packet));
    }
}

void PacketPlayer::start(PacketCallback packetCallback, ErrorCallback errorCallback)
{
    m_packetCallback = std::move(packetCallback);
    m_errorCallback = std::move(errorCallback);
    m_startTime = g_clock.millis();
    const auto self = std::static_pointer_cast<PacketPlayer>(shared_from_this());
    m_event = g_dispatcher.scheduleEvent([self] { self->process(); }, StartDelayMs);
}

void PacketPlayer::process()
{
    m_event.reset();
    int64_t remaining = 0;
    while (!m_input.empty()) {
        // Time until the packet is due: recorded at 300 ms, started at 1000, now 1200 gives 100,
        // so the loop stops and the next run comes 100 ms later.
        remaining = saturatingAdd(saturatingAdd(m_input.front().first, m_startTime), -g_clock.millis());
        if (remaining > 1)
            break;
        // Moved out and popped before the callback runs, so the callback already sees the queue
        // advanced.
        const Packet packet = std::move(m_input.front().second);
        m_input.pop_front();
        if (m_packetCallback)
            m_packetCallback(packet);
    }
    if (m_input.empty()) {
        finish();
        return;
    }
    // A time far in the future is clamped to the 32-bit limit, about 24.8 days, instead of being
    // truncated.
    const auto delay = static_cast<int32_t>(std::min<int64_t>(remaining, std::numeric_limits<int32_t>::max()));
    const auto self = std::static_pointer_cast<PacketPlayer>(shared_from_this());
    m_event = g_dispatcher.scheduleEvent([self] { self->process(); }, delay);
}

void PacketPlayer::onOutputPacket(const OutputMessage& message)
{
    const std::string_view body = message.getBuffer();
    // Any sent body that starts with the logout opcode ends playback as if the recording had run
    // out.
    if (!body.empty() && static_cast<uint8_t>(body.front()) == LogoutOpcode)
        finish();
}

void PacketPlayer::finish()
{
    // Copied out: stop() releases the callbacks, which may hold the last reference to their owner.
    const ErrorCallback callback = m_errorCallback;
    // stop runs before the callback, so a callback that drops or restarts the player finds no
    // pending run.
    stop();
    if (callback)
        callback(asio::error::make_error_code(asio::error::eof));
}

void PacketPlayer::stop()
{
    if (m_event) {
        m_event->cancel();
        m_event.reset();
    }
    m_packetCallback = nullptr;
    m_errorCallback = nullptr;
}
