// Feeds a recorded game session back without a server (`PacketPlayer`): reads "records/<name>" at once
// (see PacketRecorder) and, once started, hands each received packet to the packet callback when its
// recorded time has come, measured by g_clock from the start. After the last packet, or when the client
// sends a logout (a body whose first byte is 20), the error callback receives the I/O library's end of
// file and the player stops. A missing or unreadable file plays nothing and ends after the first 50 ms.
// Held by shared pointer by the Protocol it feeds; logic-loop thread only (it runs as g_dispatcher
// events). Nothing in a record file can make it throw: malformed byte strings are converted, never refused.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/scheduled_event.h"
#include "lua/lua_object.h"

class OutputMessage;

class PacketPlayer : public LuaObject
{
public:
    using Packet = std::shared_ptr<std::vector<uint8_t>>;
    using PacketCallback = std::function<void(const Packet&)>;
    using ErrorCallback = std::function<void(const std::error_code&)>;

    // The first run comes this long after the start.
    static constexpr int32_t StartDelayMs = 50;
    static constexpr uint8_t LogoutOpcode = 20;

    explicit PacketPlayer(std::string_view fileName);

    void start(PacketCallback packetCallback, ErrorCallback errorCallback);
    // Delivers every packet due within 1 ms and schedules itself for the next one, or ends.
    void process();
    // Called instead of sending while the player is attached.
    void onOutputPacket(const OutputMessage& message);
    // Cancels the pending run; no callback runs afterwards.
    void stop();

    size_t pendingPackets() const { return m_input.size(); }

private:
    void finish();

    std::deque<std::pair<int64_t, Packet>> m_input;
    // Sent packets of the recording; playback does not use them.
    std::deque<std::pair<int64_t, Packet>> m_output;
    int64_t m_startTime{0};
    PacketCallback m_packetCallback;
    ErrorCallback m_errorCallback;
    std::shared_ptr<ScheduledEvent> m_event;
};

using PacketPlayerPtr = std::shared_ptr<PacketPlayer>;

namespace net {

// Two characters per byte from the start, each piece read from its leading hex digits (0 without any);
// a last single character is a byte of its own: "abc" gives AB 0C.
std::vector<uint8_t> parseRecordedBytes(std::string_view text);

} // namespace net
