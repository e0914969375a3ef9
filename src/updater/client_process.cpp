/*
 * Finds, probes and starts client processes for the updater. findRunningClient filters the process
 * list three ways: by parent or process group when one is given, then by executable file name
 * ignoring ASCII case, then by exact full path. isProcessAlive reaps its own ended children before
 * probing other processes with a null signal and their recorded state. launchClient sets the boot
 * variable from the journal and refreshes the older executable copies from the primary when their
 * digests differ. It then spawns the chosen program in the client folder as the leader of its own
 * process group.
 */
#include "updater/client_process.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "updater/control_files.h"
#include "updater/path_allow_list.h"
#include "updater/process_table.h"
#include "updater/release_state.h"
#include "updater/sha256_file.h"
#include "updater/update_error.h"
#include "updater/updater_paths.h"

// The process environment, passed whole to the spawned client so it sees the boot variable set
// just before.
extern char** environ;

namespace fs = std::filesystem;

namespace updater {

namespace {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return toLowerAscii(a) == toLowerAscii(b);
}

// Compares only the file name, ignoring ASCII case: a cheap filter before the exact path test in
// findRunningClient.
bool isClientFileName(std::string_view name)
{
    return equalsIgnoringAsciiCase(name, kPrimaryExecutable) || equalsIgnoringAsciiCase(name, kOlderExecutables[0]) ||
           equalsIgnoringAsciiCase(name, kOlderExecutables[1]);
}

bool isRegularFile(const fs::path& path)
{
    return fileTypeOf(path) == fs::file_type::regular;
}

// Owns the spawn file actions and attributes and destroys both however launchClient leaves, the
// throw after a failed spawn included.
class SpawnSetup
{
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawnattr_init(&m_attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

} // namespace

uint32_t findRunningClient(uint32_t parent)
{
    std::error_code ec;
    const std::vector<uint32_t> ids = listProcessIds(ec);
    if (ec)
        throw UpdateError("Nao foi possivel conferir os clientes abertos.");

    std::vector<std::string> variants;
    for (const char* variant : kRendererVariants)
        variants.push_back((clientDir / variant).native());
    std::vector<std::string> topLevel{(clientDir / kPrimaryExecutable).native()};
    for (const char* older : kOlderExecutables)
        topLevel.push_back((clientDir / older).native());

    for (uint32_t pid : ids) {
        // With a parent given, a process counts only if its parent or its process group is that
        // id; a process whose status cannot be read is skipped.
        if (parent != 0) {
            const std::optional<ProcessStat> stat = readProcessStat(pid);
            if (!stat || (stat->parent != parent && stat->group != parent))
                continue;
        }
        const std::optional<std::string> image = readProcessExecutable(pid);
        if (!image || !isClientFileName(fs::path(*image).filename().native()))
            continue;
        // Whole paths byte for byte: on a case-sensitive file system another case is another file.
        const auto matches = [&image](const std::vector<std::string>& paths) {
            return std::find(paths.begin(), paths.end(), *image) != paths.end();
        };
        // Top-level executables count only when no parent is given; the first match in the order
        // listProcessIds returns is the answer.
        if (matches(variants) || (parent == 0 && matches(topLevel)))
            return pid;
    }
    return 0;
}

bool isProcessAlive(uint32_t pid)
{
    if (!isKernelPid(pid))
        return false;
    // Our own child: reap it once it has ended, or it would stay a zombie that still answers kill().
    int status = 0;
    // WNOHANG never blocks: the pid back means our child ended and is reaped now, 0 means our
    // child still runs, and -1 (not our child) falls through to the probe below.
    const pid_t reaped = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    if (reaped == static_cast<pid_t>(pid))
        return false;
    if (reaped == 0)
        return true;

    // Signal 0 only tests existence: EPERM means the process exists but may not be signalled, so
    // it counts as alive; any other failure means it is gone.
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return errno == EPERM;
    const std::optional<ProcessStat> stat = readProcessStat(pid);
    // A process whose state reads zombie or dead counts as ended, and so does one whose status
    // cannot be read.
    return stat && stat->state != 'Z' && stat->state != 'X';
}

uint32_t launchClient()
{
    const json journal = readJournal();
    const std::string release = journal.empty() ? std::string() : journalRelease(journal);
    // Without a release the variable is removed, so a value inherited by the updater never reaches
    // the client.
    const int set = release.empty() ? ::unsetenv(kBootVariable) : ::setenv(kBootVariable, release.c_str(), 1);
    if (set != 0)
        throw UpdateError("Nao foi possivel preparar a validacao do cliente.");

    const fs::path primary = ensureInsideClientDir(clientDir, kPrimaryExecutable);
    std::vector<fs::path> olderCopies;
    for (const char* older : kOlderExecutables)
        olderCopies.push_back(ensureInsideClientDir(clientDir, older));

    fs::path program = primary;
    const bool primaryIsFile = isRegularFile(primary);
    // Without a primary file, the first older copy that is a regular file is started instead; with
    // none, the primary path is still passed to posix_spawn.
    if (!primaryIsFile) {
        for (const fs::path& older : olderCopies) {
            if (isRegularFile(older)) {
                program = older;
                break;
            }
        }
    }

    // The older names stay copies of the primary. (They are also hidden on Windows; Linux has no such attribute.)
    if (primaryIsFile) {
        // Hashed once, when the first copy needs it: refreshing a copy leaves the primary as it was.
        std::optional<std::string> primaryDigest;
        for (const fs::path& older : olderCopies) {
            if (!isRegularFile(older))
                continue;
            if (!primaryDigest)
                primaryDigest = sha256OfFile(primary);
            // A copy whose digest differs from the primary's is replaced with the primary through
            // an atomic move.
            if (*primaryDigest != sha256OfFile(older))
                replaceFileAtomically(primary, older);
        }
    }

    SpawnSetup setup;
    // Each step runs only if the one before returned 0, so error holds the first error number met.
    int error = posix_spawn_file_actions_addchdir_np(&setup.m_actions, clientDir.c_str());
    if (error == 0)
        error = posix_spawnattr_setflags(&setup.m_attributes, POSIX_SPAWN_SETPGROUP);
    if (error == 0)
        error = posix_spawnattr_setpgroup(&setup.m_attributes, 0);
    pid_t pid = 0;
    if (error == 0) {
        // A writable copy, because the argument array takes non-const char pointers; argv[0] is
        // the program path and no other argument is passed.
        std::string programText = program.native();
        char* const arguments[] = {programText.data(), nullptr};
        error = ::posix_spawn(&pid, program.c_str(), &setup.m_actions, &setup.m_attributes, arguments, environ);
    }
    if (error != 0) {
        appendUpdateLog("Falha ao abrir motor. WinError=" + std::to_string(error));
        throw UpdateError("Nao foi possivel abrir o motor. Consulte .morlixa-update/update.log.");
    }
    return static_cast<uint32_t>(pid);
}

} // namespace updater
