// Servers for the WebSocket client tests, all on 127.0.0.1 with an ephemeral port.
// WebSocketEchoServer: a python3-websockets child process (plain or TLS) that echoes every text message and obeys
// a few commands: "close4000" closes with code 4000, "headers" answers the handshake headers (one "name: value"
// a line), "path" answers the request target, "awaitping" answers "pinged" once a ping arrived, "vanish" drops
// the connection without a close frame, "mute" stops reading (so pings and closes go unanswered) and then answers
// "muted", "big" sends a binary message one byte over 16 MiB.
// SilentListener: a socket that listens but never accepts, so a handshake never gets an answer.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "net/closed_port.h"
#include "net/test_certificate.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

class WebSocketEchoServer
{
public:
    // With a certificate the server speaks TLS (wss) with it.
    explicit WebSocketEchoServer(const TestCertificate* certificate = nullptr)
    {
        std::vector<std::string> args{m_dir.write("server.py", Script).string()};
        if (certificate) {
            args.push_back(m_dir.write("cert.pem", certificate->pem()).string());
            args.push_back(m_dir.write("key.pem", keyPem(*certificate)).string());
        }
        m_process = std::make_unique<ChildProcess>("/usr/bin/python3", args, ChildProcess::Options{});
        if (!m_process->waitForOutput(" READY", std::chrono::seconds(20)))
            throw std::runtime_error("the WebSocket test server did not start: " + m_process->err());
        const std::string& out = m_process->out();
        const auto start = out.find("PORT ") + 5;
        m_port = static_cast<uint16_t>(std::stoi(out.substr(start, out.find(' ', start) - start)));
    }

    uint16_t port() const { return m_port; }

private:
    static std::string keyPem(const TestCertificate& certificate)
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(bio, certificate.key(), nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        std::string text(data, static_cast<size_t>(size));
        BIO_free(bio);
        return text;
    }

    static constexpr const char* Script = R"PY(
import asyncio, ssl, sys
import websockets

class Protocol(websockets.WebSocketServerProtocol):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.pinged = asyncio.Event()

    async def pong(self, data=b""):
        # Called to answer every ping the client sends.
        self.pinged.set()
        await super().pong(data)

async def handler(ws, path=None):
    async for message in ws:
        if message == "close4000":
            await ws.close(4000, "server says bye")
            return
        if message == "headers":
            await ws.send("\n".join(f"{name}: {value}" for name, value in ws.request_headers.raw_items()))
        elif message == "path":
            await ws.send(ws.path)
        elif message == "vanish":
            ws.transport.abort()
            return
        elif message == "awaitping":
            ws.pinged.clear()
            await ws.pinged.wait()
            await ws.send("pinged")
        elif message == "mute":
            # What the client sends after it has read the answer stays unread; what came with the command may
            # already have been read and is still answered.
            ws.transport.pause_reading()
            await ws.send("muted")
        elif message == "big":
            await ws.send(b"x" * (16 * 1024 * 1024 + 1))
        else:
            await ws.send(message)

async def main():
    context = None
    if len(sys.argv) == 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
    async with websockets.serve(handler, "127.0.0.1", 0, ssl=context, max_size=None, ping_interval=None,
                                create_protocol=Protocol) as server:
        print(f"PORT {server.sockets[0].getsockname()[1]} READY", flush=True)
        await asyncio.Future()

asyncio.run(main())
)PY";

    TempDir m_dir;
    std::unique_ptr<ChildProcess> m_process;
    uint16_t m_port = 0;
};

class SilentListener
{
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot open a listening socket");
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(m_fd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};
