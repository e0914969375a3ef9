#include "app/crash_handler.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <ucontext.h>
#include <unistd.h>

#include "app/executable_symbols.h"
#include "app/graphical_application.h"
#include "core/logger.h"
#include "core/thread_signal_stack.h"

// The handler runs while the process is failing: it works in buffers reserved at install time and writes
// with write(2). The demangler and the logger may allocate or lock; the file is written before them, and
// a watchdog ends the process by the original signal should one of them hang.
namespace {

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};

constexpr size_t ReportCapacity = 64 * 1024;
// A runaway recursion is tens of thousands of frames deep; its top is what matters.
constexpr int MaxFrames = 128;
// The handler's own frames and the signal trampoline sit above the faulting frame.
constexpr int HandlerFrames = 16;
constexpr size_t DemangleCapacity = 4096;
// A fault this close to the stack pointer hit the stack's guard page.
constexpr uintptr_t StackOverflowReach = 64 * 1024;
constexpr unsigned WatchdogSeconds = 10;

const char* const ReportFileName = "crashreport.log";
// The program's file as it was started, even when an update has replaced the one on disk since.
const char* const OwnFile = "/proc/self/exe";

// Appends text and numbers to a fixed buffer; output past the end is dropped.
class FixedText
{
public:
    FixedText(char* data, size_t capacity) : m_data(data), m_capacity(capacity) {}

    void clear() { m_size = 0; }
    void append(std::string_view text)
    {
        const size_t n = std::min(text.size(), m_capacity - m_size);
        std::memcpy(m_data + m_size, text.data(), n);
        m_size += n;
    }
    void appendDecimal(uint64_t value, int minDigits = 1)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count < minDigits)
            digits[count++] = '0';
        while (count > 0)
            append(std::string_view(&digits[--count], 1));
    }
    void appendHex(uint64_t value, int minDigits, bool upperCase)
    {
        const char* alphabet = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
        char digits[16];
        int count = 0;
        do {
            digits[count++] = alphabet[value & 0xF];
            value >>= 4;
        } while (value != 0);
        while (count < minDigits)
            digits[count++] = '0';
        while (count > 0)
            append(std::string_view(&digits[--count], 1));
    }
    std::string_view view() const { return {m_data, m_size}; }
    size_t size() const { return m_size; }

private:
    char* m_data;
    size_t m_capacity;
    size_t m_size{0};
};

// Everything the handler needs, reserved when installing.
// The installing thread's alternate stack; the threads the client starts make their own.
alignas(16) char altStack[ThreadSignalStack::Size];
char reportData[ReportCapacity];
// Two headers: the handler reads the published one while a rename writes the other.
struct ReportHeader
{
    char data[4096];
    size_t size{0};
};
ReportHeader headers[2];
std::atomic<int> publishedHeader{0};
std::mutex headerWriter;
char executablePath[PATH_MAX] = "Unknown";
const void* executableBase = nullptr;
char* demangleBuffer = nullptr;
size_t demangleCapacity = 0;
char ownSymbolName[DemangleCapacity];
long utcOffsetSeconds = 0;
void* frames[MaxFrames + HandlerFrames];
char currentFolder[PATH_MAX];
char reportPath[PATH_MAX + 32];

std::atomic<bool> crashing{false};
volatile sig_atomic_t crashSignal = 0;

void writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text.remove_prefix(size_t(written));
    }
}

[[noreturn]] void dieBySignal(int signal)
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    raise(signal);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    // Only reached when the default action does not end the process.
    _exit(128 + signal);
}

extern "C" void watchdogHandler(int) { dieBySignal(crashSignal); }

void startWatchdog()
{
    struct sigaction action {};
    action.sa_handler = watchdogHandler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    alarm(WatchdogSeconds);
}

struct ExceptionKind
{
    const char* name;
    uint32_t code;
};

ExceptionKind exceptionKind(int signal, int code, uintptr_t faultAddress, uintptr_t stackPointer)
{
    switch (signal) {
    case SIGSEGV: {
        const uintptr_t distance = faultAddress > stackPointer ? faultAddress - stackPointer
                                                               : stackPointer - faultAddress;
        if (stackPointer != 0 && distance <= StackOverflowReach)
            return {"Stack overflow", 0xC00000FD};
        return {"Access violation", 0xC0000005};
    }
    case SIGBUS:
        if (code == BUS_ADRALN)
            return {"Datatype misalignment", 0x80000002};
        return {"In page error", 0xC0000006};
    case SIGILL:
        if (code == ILL_PRVOPC || code == ILL_PRVREG)
            return {"Privileged instruction", 0xC0000096};
        return {"Illegal instruction", 0xC000001D};
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return {"Integer divide by zero", 0xC0000094};
        case FPE_INTOVF: return {"Integer overflow", 0xC0000095};
        case FPE_FLTDIV: return {"Float divide by zero", 0xC000008E};
        case FPE_FLTOVF: return {"Float overflow", 0xC0000091};
        case FPE_FLTUND: return {"Float underflow", 0xC0000093};
        case FPE_FLTRES: return {"Float inexact result", 0xC000008F};
        case FPE_FLTINV: return {"Float invalid operation", 0xC0000090};
        case FPE_FLTSUB: return {"Array bounds exceeded", 0xC000008C};
        default: break;
        }
        break;
    case SIGTRAP:
        if (code == TRAP_TRACE)
            return {"Single step", 0x80000004};
        return {"Breakpoint", 0x80000003};
    default:
        break;
    }
    // No native exception code stands for the signal: the signal number is the code.
    return {"Unknown exception", uint32_t(signal)};
}

void instructionAndStackPointer(const void* context, uintptr_t& pc, uintptr_t& sp)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    pc = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
    sp = uintptr_t(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    pc = uintptr_t(uc->uc_mcontext.pc);
    sp = uintptr_t(uc->uc_mcontext.sp);
#else
    (void)uc;
    pc = 0;
    sp = 0;
#endif
}

// "%b %d %Y %H:%M:%S" in the C locale, local time by the offset taken when installing (localtime may lock).
void appendCrashDate(FixedText& out)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t local = int64_t(now.tv_sec) + utcOffsetSeconds;
    int64_t days = local / 86400;
    int64_t seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    out.append(months[month - 1]);
    out.append(" ");
    out.appendDecimal(uint64_t(day), 2);
    out.append(" ");
    out.appendDecimal(uint64_t(year));
    out.append(" ");
    out.appendDecimal(uint64_t(seconds / 3600), 2);
    out.append(":");
    out.appendDecimal(uint64_t(seconds / 60 % 60), 2);
    out.append(":");
    out.appendDecimal(uint64_t(seconds % 60), 2);
}

// One backtrace line into the report (and the file, so a hang later still leaves the lines written).
void appendFrame(FixedText& report, int fd, int index, void* address)
{
    const size_t lineStart = report.size();
    report.append("    ");
    report.appendDecimal(uint64_t(index));
    report.append(": ");

    Dl_info info{};
    const bool found = dladdr(address, &info) != 0;
    const char* module = "Unknown";
    if (found) {
        if (info.dli_fbase == executableBase || !info.dli_fname || !*info.dli_fname)
            module = executablePath;
        else
            module = info.dli_fname;
    }
    report.append(module);

    // The program's own functions are not exported: its file's symbol table names them.
    const char* symbolName = found ? info.dli_sname : nullptr;
    uintptr_t symbolStart = found ? uintptr_t(info.dli_saddr) : 0;
    ExecutableSymbol ownSymbol;
    if (found && info.dli_fbase == executableBase &&
        findExecutableSymbol(OwnFile, uintptr_t(executableBase), uintptr_t(address), ownSymbolName,
                             sizeof(ownSymbolName), ownSymbol)) {
        symbolName = ownSymbolName;
        symbolStart = ownSymbol.start;
    }

    if (symbolName && symbolStart) {
        size_t length = demangleCapacity;
        int status = -1;
        char* demangled = demangleBuffer
            ? abi::__cxa_demangle(symbolName, demangleBuffer, &length, &status) : nullptr;
        const char* name = symbolName;
        if (status == 0 && demangled) {
            // The demangler grows the buffer when a name does not fit.
            demangleBuffer = demangled;
            demangleCapacity = std::max(demangleCapacity, length);
            name = demangled;
        }
        report.append("(");
        report.append(name);
        report.append("+0x");
        report.appendHex(uintptr_t(address) - symbolStart, 1, false);
        report.append(")");
    }
    report.append(" [0x");
    report.appendHex(uintptr_t(address), 16, true);
    report.append("]\n");

    if (fd >= 0)
        writeAll(fd, report.view().substr(lineStart));
}

// Fills the report, writing it to the file (when open) as it grows.
void buildAndWriteReport(FixedText& report, int fd, int signal, const siginfo_t* info, const void* context)
{
    uintptr_t pc = 0;
    uintptr_t sp = 0;
    instructionAndStackPointer(context, pc, sp);
    const ExceptionKind kind = exceptionKind(signal, info ? info->si_code : 0,
                                             info ? uintptr_t(info->si_addr) : 0, sp);

    const ReportHeader& header = headers[publishedHeader.load()];
    report.append(std::string_view(header.data, header.size));
    report.append("crash date: ");
    appendCrashDate(report);
    report.append("\nexception: ");
    report.append(kind.name);
    report.append(" (0x");
    report.appendHex(kind.code, 8, true);
    report.append(")\nexception address: 0x");
    report.appendHex(pc, 8, true);
    report.append("\n  backtrace:\n");
    if (fd >= 0)
        writeAll(fd, report.view());

    const int count = backtrace(frames, MaxFrames + HandlerFrames);
    // Start at the faulting frame; the frames above it are the handler's own.
    int first = 0;
    for (int i = 0; i < count && i < HandlerFrames; ++i) {
        if (uintptr_t(frames[i]) == pc) {
            first = i;
            break;
        }
    }
    for (int i = first, index = 0; i < count && index < MaxFrames; ++i, ++index)
        appendFrame(report, fd, index, frames[i]);

    report.append("\n");
    if (fd >= 0)
        writeAll(fd, "\n");
}

bool makeReportPath()
{
    if (!getcwd(currentFolder, sizeof(currentFolder)))
        return false;
    FixedText path(reportPath, sizeof(reportPath) - 1);
    path.append(currentFolder);
    path.append("/");
    path.append(ReportFileName);
    reportPath[path.size()] = '\0';
    return true;
}

extern "C" void crashSignalHandler(int signal, siginfo_t* info, void* context)
{
    if (crashing.exchange(true)) {
        // Another thread is writing its report; it ends the process.
        for (;;)
            pause();
    }
    crashSignal = signal;
    startWatchdog();

    const bool havePath = makeReportPath();
    const int fd = havePath ? ::open(reportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;

    FixedText report(reportData, sizeof(reportData));
    buildAndWriteReport(report, fd, signal, info, context);
    if (fd >= 0)
        ::close(fd);

    if (havePath) {
        FixedText notice(currentFolder, sizeof(currentFolder)); // the folder text is no longer needed
        notice.append("The application has crashed.\n\nA crash report has been written to:\n");
        notice.append(reportPath);
        notice.append("\n");
        writeAll(STDERR_FILENO, notice.view());
    }

    g_logger.info(report.view());
    if (!havePath)
        g_logger.error("Failed to get current directory for crash report");
    else if (fd >= 0)
        g_logger.info("Crash report saved to file {}", reportPath);
    else
        g_logger.error("Failed to save crash report to {}", reportPath);

    dieBySignal(signal);
}

void prepareHeader()
{
    std::lock_guard lock(headerWriter);
    ReportHeader& next = headers[1 - publishedHeader.load()];
    FixedText header(next.data, sizeof(next.data));
    header.append("== application crashed\napp name: ");
    header.append(g_app.getName());
    header.append("\napp version: ");
    header.append(g_app.getVersion());
    header.append("\nbuild compiler: ");
    header.append(g_app.getBuildCompiler());
    header.append(" - ");
    header.append(g_app.getBuildArch());
    header.append("\nbuild date: ");
    header.append(g_app.getBuildDate());
    header.append("\nbuild type: ");
    header.append(g_app.getBuildType());
    header.append("\nbuild revision: ");
    header.append(g_app.getBuildRevision());
    header.append(" (");
    header.append(g_app.getBuildCommit());
    header.append(")\n");
    next.size = header.size();
    publishedHeader.store(1 - publishedHeader.load());
}

} // namespace

void updateCrashReportIdentity()
{
    prepareHeader();
}

void installCrashHandler()
{
    prepareHeader();

    const ssize_t length = readlink("/proc/self/exe", executablePath, sizeof(executablePath) - 1);
    if (length > 0)
        executablePath[length] = '\0';
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&installCrashHandler), &self) != 0)
        executableBase = self.dli_fbase;

    // Every application init installs the handler again: the buffer is made once.
    if (!demangleBuffer) {
        demangleBuffer = static_cast<char*>(std::malloc(DemangleCapacity));
        demangleCapacity = demangleBuffer ? DemangleCapacity : 0;
    }

    tzset();
    const time_t now = time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local))
        utcOffsetSeconds = local.tm_gmtoff;

    // The first backtrace loads the unwinder, which allocates: do it now rather than in the handler.
    backtrace(frames, 1);

    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof(altStack);
    if (sigaltstack(&stack, nullptr) != 0)
        g_logger.warning("Unable to set the alternate signal stack: {}", std::strerror(errno));

    struct sigaction action {};
    action.sa_sigaction = crashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : CrashSignals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : CrashSignals)
        sigaction(signal, &action, nullptr);
}
