// A relay host on 127.0.0.1 (ephemeral port) for the proxy tests, speaking the relay packets on its own
// thread: it answers pings with pongs (optionally late), records every packet it receives, can echo each
// data packet's payload back as the unit of a data packet of its own numbering, and sends what a test
// asks for to its newest client. Tests wait for its records with pumpUntil (the relay never needs the
// test thread). The test-side calls are queued to the relay thread in order.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class RelayFixture
{
public:
    // One packet as parsed from the wire, after its u16 length: three little-endian 32-bit words,
    // then the payload. Session 0 carries pings and pongs; on a real session, number 0 opens it
    // and -1 ends it.
    struct Packet
    {
        uint32_t session;
        int32_t number;
        // The open packet carries the game port here; a data packet carries the highest number
        // acknowledged.
        uint32_t third;
        std::string payload;
    };

    RelayFixture();
    ~RelayFixture();
    RelayFixture(const RelayFixture&) = delete;
    RelayFixture& operator=(const RelayFixture&) = delete;

    uint16_t port() const { return m_port; }

    void setAnswerPings(bool answer) { m_answerPings = answer; }
    // Read when a ping is handled, so pongs already queued keep the due time they got.
    void setPongDelay(std::chrono::milliseconds delay) { m_pongDelayMs = delay.count(); }
    // While held, pongs that are due wait; they go once released.
    void holdPongs(bool hold) { m_holdPongs = hold; }
    void setEcho(bool echo) { m_echo = echo; }
    // Answers every data packet with these bytes instead (a relay gone wrong).
    void setGarbageOnData(std::string bytes)
    {
        // Posted rather than assigned because m_garbage belongs to the relay thread; it applies
        // after any command queued earlier.
        post([this, bytes = std::move(bytes)] { m_garbage = bytes; });
    }

    // Everything received so far, pings included, in order of arrival.
    std::vector<Packet> packets() const;
    // The packets of one session (open, data, end), in order of arrival.
    std::vector<Packet> sessionPackets(uint32_t session) const;
    // The id of the first session that was opened here; 0 before any.
    uint32_t firstSession() const;
    // Counts every accept ever made, while openClients drops on each close by either side.
    int accepted() const { return m_accepted; }
    int openClients() const { return m_open; }

    // To the newest client.
    void sendRaw(const std::string& bytes);
    void sendPacket(uint32_t session, int32_t number, uint32_t third, const std::string& payload);
    // A data packet carrying one unit: the u16 count and the bytes.
    void sendUnit(uint32_t session, int32_t number, uint32_t acknowledged, const std::string& bytes);
    void closeClients();

    // Little-endian and truncated to the low 16 bits: 300 gives the bytes 0x2C, 0x01.
    static std::string u16(uint32_t value) { return {char(value & 0xFF), char((value >> 8) & 0xFF)}; }
    static std::string u32(uint32_t value) { return u16(value & 0xFFFF) + u16(value >> 16); }
    static std::string packet(uint32_t session, int32_t number, uint32_t third, const std::string& payload)
    {
        // The length counts the 12 header bytes and the payload but not itself: a payload "abc"
        // gives length 15 and 17 bytes in all.
        return u16(static_cast<uint32_t>(12 + payload.size())) + u32(session) + u32(static_cast<uint32_t>(number))
               + u32(third) + payload;
    }

private:
    using Clock = std::chrono::steady_clock;

    // Per-connection state on the relay thread; input holds the bytes of a packet not yet complete
    // across recv calls.
    struct Client
    {
        int fd;
        int id;
        std::string input;
        // Per-session echo counter; the map starts an entry at 0, so the first echo in a session
        // is numbered 1.
        std::map<uint32_t, int32_t> echoNumbers;
    };

    void run();
    void post(std::function<void()> command);
    void handle(Client& client, const Packet& packet);
    static void sendAll(int fd, const std::string& bytes);

    int m_listenFd{-1};
    int m_wakeFd{-1};
    uint16_t m_port{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answerPings{true};
    std::atomic<int64_t> m_pongDelayMs{0};
    std::atomic<bool> m_holdPongs{false};
    std::atomic<bool> m_echo{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_open{0};

    mutable std::mutex m_mutex;
    std::vector<Packet> m_packets;               // guarded by m_mutex
    std::vector<std::function<void()>> m_commands; // guarded by m_mutex

    // Relay thread only.
    std::string m_garbage;
    std::vector<Client> m_clients;
    int m_nextClientId{1};
    // Keyed by client id rather than fd, so a pong for a closed client finds no match and is
    // dropped even if a new socket reuses the fd.
    std::vector<std::pair<Clock::time_point, int>> m_pendingPongs; // due time, client id
    std::thread m_thread;
};

inline RelayFixture::RelayFixture()
{
    // The zeroed address leaves the port at 0, so the kernel picks one, which getsockname reads
    // back into address.
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(m_listenFd, 8) != 0
        || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the relay cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, so every field run reads is set before the thread starts.
    m_thread = std::thread([this] { run(); });
}

inline RelayFixture::~RelayFixture()
{
    // m_stop is set first and the empty command wakes poll; run checks m_stop at the top of its
    // loop, so the thread ends after at most one more pass.
    m_stop = true;
    post([] {});
    m_thread.join();
    // Clients are closed only after the join because m_clients is touched only by the relay
    // thread.
    for (const Client& client : m_clients)
        ::close(client.fd);
    ::close(m_listenFd);
    ::close(m_wakeFd);
}

inline std::vector<RelayFixture::Packet> RelayFixture::packets() const
{
    const std::lock_guard lock(m_mutex);
    return m_packets;
}

inline std::vector<RelayFixture::Packet> RelayFixture::sessionPackets(uint32_t session) const
{
    std::vector<Packet> result;
    for (Packet& packet : packets()) {
        // Session 0 is excluded, so pings never match and asking for session 0 gives an empty
        // list.
        if (packet.session == session && session != 0)
            result.push_back(std::move(packet));
    }
    return result;
}

inline uint32_t RelayFixture::firstSession() const
{
    for (const Packet& packet : packets()) {
        // The first open in arrival order, whichever client sent it.
        if (packet.session != 0 && packet.number == 0)
            return packet.session;
    }
    return 0;
}

inline void RelayFixture::post(std::function<void()> command)
{
    {
        const std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    const uint64_t one = 1;
    // The eventfd adds to its counter, so several posts may wake poll only once; run then takes
    // every queued command in a single swap.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof(one));
}

inline void RelayFixture::sendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; any error or zero send ends the
        // loop silently, leaving the rest unsent.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

inline void RelayFixture::sendRaw(const std::string& bytes)
{
    post([this, bytes] {
        // Accepts append to m_clients, so back() is the newest client; with no client the bytes
        // are dropped.
        if (!m_clients.empty())
            sendAll(m_clients.back().fd, bytes);
    });
}

inline void RelayFixture::sendPacket(uint32_t session, int32_t number, uint32_t third, const std::string& payload)
{
    sendRaw(packet(session, number, third, payload));
}

inline void RelayFixture::sendUnit(uint32_t session, int32_t number, uint32_t acknowledged, const std::string& bytes)
{
    sendPacket(session, number, acknowledged, u16(static_cast<uint32_t>(bytes.size())) + bytes);
}

inline void RelayFixture::closeClients()
{
    post([this] {
        for (const Client& client : m_clients)
            ::close(client.fd);
        // Pending pongs for these clients stay queued; their id lookup fails later and they are
        // erased unsent.
        m_open -= static_cast<int>(m_clients.size());
        m_clients.clear();
    });
}

inline void RelayFixture::handle(Client& client, const Packet& packet)
{
    {
        const std::lock_guard lock(m_mutex);
        // Every packet, pings included, is recorded before any answer, so a test that sees a
        // record may not yet see the reply.
        m_packets.push_back(packet);
    }
    if (packet.session == 0) {
        if (m_answerPings)
            m_pendingPongs.emplace_back(Clock::now() + std::chrono::milliseconds(m_pongDelayMs.load()), client.id);
    } else if (!m_garbage.empty() && packet.number > 0) {
        sendAll(client.fd, m_garbage);
    } else if (m_echo && packet.number > 0) {
        // The echo acknowledges the received number in its third word: data 1 and 2 on session 5
        // come back numbered 1 and 2 with third words 1 and 2.
        const int32_t number = ++client.echoNumbers[packet.session];
        sendAll(client.fd, RelayFixture::packet(packet.session, number, static_cast<uint32_t>(packet.number),
                                                packet.payload));
    }
}

inline void RelayFixture::run()
{
    while (!m_stop) {
        std::vector<std::function<void()>> commands;
        {
            const std::lock_guard lock(m_mutex);
            commands.swap(m_commands);
        }
        for (const auto& command : commands)
            command();

        const auto now = Clock::now();
        for (auto it = m_pendingPongs.begin(); it != m_pendingPongs.end();) {
            // A held pong stays queued whatever its due time; once released, every overdue one
            // goes in the next pass.
            if (it->first > now || m_holdPongs) {
                ++it;
                continue;
            }
            const int id = it->second;
            const auto client = std::ranges::find(m_clients, id, &Client::id);
            if (client != m_clients.end())
                sendAll(client->fd, packet(0, 0, 0, ""));
            it = m_pendingPongs.erase(it);
        }
        int timeoutMs = 50;
        // Held pongs are looked at again at the usual pace.
        for (const auto& [due, id] : m_pendingPongs) {
            if (m_holdPongs)
                break;
            // Poll wakes for the earliest due pong, plus 1 ms so truncation does not wake it just
            // before: due in 12 ms gives 13. Overdue values go negative and are clamped to 0
            // below.
            timeoutMs = std::min<int>(
                timeoutMs,
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1);
        }

        std::vector<pollfd> fds{{m_wakeFd, POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        for (const Client& client : m_clients)
            fds.push_back({client.fd, POLLIN, 0});
        // On a timeout or error the loop restarts, which rechecks m_stop and the pongs.
        if (::poll(fds.data(), fds.size(), std::max(timeoutMs, 0)) <= 0)
            continue;
        if (fds[0].revents) {
            uint64_t count = 0;
            // Reading resets the eventfd counter; without it poll would report the wake fd ready
            // forever.
            [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof(count));
        }
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
                m_clients.push_back({fd, m_nextClientId++, {}, {}});
                ++m_accepted;
                ++m_open;
            }
        }
        std::vector<int> closed;
        // Entries from 2 on are the clients polled this pass. A client is found again by fd
        // because the accept above may have grown m_clients.
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const auto client = std::ranges::find(m_clients, fds[i].fd, &Client::fd);
            if (client == m_clients.end())
                continue;
            char buffer[65536];
            // One recv of up to 64 KiB per readiness; anything more is read on the next pass.
            const ssize_t n = ::recv(client->fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                // Closing is deferred until after the loop so that m_clients is not erased while
                // being searched.
                closed.push_back(client->fd);
                continue;
            }
            client->input.append(buffer, static_cast<size_t>(n));
            std::string& input = client->input;
            while (input.size() >= 2) {
                // A whole packet must be buffered before parsing: with a length of 20 and only 15
                // bytes after the length word, the loop waits for more.
                const size_t length = static_cast<uint8_t>(input[0]) | (static_cast<uint8_t>(input[1]) << 8);
                if (input.size() < 2 + length)
                    break;
                const auto word = [&](size_t at) {
                    uint32_t value = 0;
                    for (int b = 0; b < 4; ++b)
                        value |= uint32_t{static_cast<uint8_t>(input[at + b])} << (8 * b);
                    return value;
                };
                // A packet shorter than 12 bytes is consumed without being recorded or answered.
                if (length >= 12)
                    handle(*client, {word(2), static_cast<int32_t>(word(6)), word(10), input.substr(14, length - 12)});
                input.erase(0, 2 + length);
            }
        }
        for (const int fd : closed) {
            ::close(fd);
            std::erase_if(m_clients, [fd](const Client& c) { return c.fd == fd; });
            // A client closed here is also erased from m_clients, so closeClients later does not
            // count it again.
            --m_open;
        }
    }
}
