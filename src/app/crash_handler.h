// The crash handler: when the process receives a fault signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP,
// SIGABRT) it writes a crash report (build identity, exception name and code, faulting instruction address,
// backtrace with demangled symbol names), appends it to "crashreport.log" in the current folder, tells the
// user where it is on standard error, logs it, and then lets the signal's default action end the process,
// so the exit status names the signal.
//
// Threads: install once, on the main thread, early in the application's initialisation; it is never
// removed. The handler runs on the crashing thread, on that thread's alternate signal stack: the installing
// thread gets one here, every other thread the client starts has its own (startThread), so a stack overflow
// is reported on any of them. The identity texts are taken from `g_app` when installing and again whenever
// the application is renamed.
#pragma once

void installCrashHandler();
// Takes the identity texts from `g_app` again (the application renames itself from its scripts). Any thread.
void updateCrashReportIdentity();
