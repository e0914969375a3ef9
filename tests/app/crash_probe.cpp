// A program for the crash handler tests: installs the handler and then crashes in the way its first argument
// names ("null-write", "divide", "recursion", "worker-recursion", "decoder-recursion", "abort", "illegal"); a
// second argument renames the application first, as init.lua does. Like the client, it exports no functions:
// the report names them from its file.
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string_view>

#include <sys/resource.h>

#include "app/crash_handler.h"
#include "app/graphical_application.h"
#include "app/thread_pool.h"
#include "sound/sound_file.h"
#include "sound/stream_decoder.h"

namespace crash_probe {

int* volatile nullTarget = nullptr;
volatile int zero = 0;
volatile bool keepGoing = true;

[[gnu::noinline]] void writeThroughNull() { *nullTarget = 42; }

[[gnu::noinline]] int divideByZero(int value) { return value / zero; }

[[gnu::noinline]] int recurseForever(int depth)
{
    volatile char pad[256];
    pad[0] = char(depth);
    if (!keepGoing)
        return pad[0];
    return recurseForever(depth + 1) + pad[0];
}

[[gnu::noinline]] void executeIllegalInstruction() { __builtin_trap(); }

// A sound file whose decoding recurses without end, on the stream decoder's thread.
class RecursingSoundFile : public SoundFile
{
public:
    RecursingSoundFile() : SoundFile("recursion") {}
    int read(void*, int) override { return recurseForever(0); }
    int reset() override { return 0; }
};

void overflowTheDecoderThread()
{
    StreamDecoder decoder;
    decoder.attach(std::make_shared<StreamFeed>(std::make_shared<RecursingSoundFile>(), false));
    // Busy until the crash ends the process.
    decoder.waitForIdle();
}

} // namespace crash_probe

int main(int argc, char* argv[])
{
    // The tests crash this program many times; core files would only slow them down.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    installCrashHandler();
    if (argc > 2)
        g_app.setName(argv[2]);

    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "null-write")
        crash_probe::writeThroughNull();
    else if (mode == "divide")
        return crash_probe::divideByZero(1);
    else if (mode == "recursion")
        return crash_probe::recurseForever(0);
    else if (mode == "worker-recursion")
        return g_threadPool->submit([] { return crash_probe::recurseForever(0); }).get();
    else if (mode == "decoder-recursion")
        crash_probe::overflowTheDecoderThread();
    else if (mode == "abort")
        std::abort();
    else if (mode == "illegal")
        crash_probe::executeIllegalInstruction();
    std::fprintf(stderr, "unknown crash mode '%.*s'\n", int(mode.size()), mode.data());
    return 2;
}
