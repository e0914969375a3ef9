// Preloaded into MorlixaUpdater by the crash tests: with UPDATER_KILL_AT=N in its environment the process kills
// itself with SIGKILL right before its N-th file-system change (rename, unlink, remove, rmdir, or the fsync that ends
// the writing of a file), so a test can interrupt an update at every step. The fsync of a folder after a rename is
// not counted: killing there leaves what killing before the next change leaves. The variables are removed at load,
// so started clients run unhindered.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long killAt = 0;
long changes = 0;

__attribute__((constructor)) void readKillPoint()
{
    if (const char* at = getenv("UPDATER_KILL_AT"))
        killAt = atol(at);
    unsetenv("UPDATER_KILL_AT");
    unsetenv("LD_PRELOAD");
}

void beforeChange()
{
    if (killAt > 0 && ++changes == killAt)
        kill(getpid(), SIGKILL);
}

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int rename(const char* from, const char* to)
{
    beforeChange();
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    beforeChange();
    return real<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int unlink(const char* path)
{
    beforeChange();
    return real<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dir, const char* path, int flags)
{
    beforeChange();
    return real<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags);
}

int remove(const char* path)
{
    beforeChange();
    return real<int (*)(const char*)>("remove")(path);
}

int rmdir(const char* path)
{
    beforeChange();
    return real<int (*)(const char*)>("rmdir")(path);
}

int fsync(int fd)
{
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        beforeChange();
    return real<int (*)(int)>("fsync")(fd);
}

} // extern "C"
