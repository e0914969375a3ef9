#include "updater/updater_main.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "updater/client_process.h"
#include "updater/folder_lock.h"
#include "updater/path_allow_list.h"
#include "updater/process_table.h"
#include "updater/release_state.h"
#include "updater/release_transaction.h"
#include "updater/update_error.h"
#include "updater/updater_options.h"
#include "updater/updater_paths.h"

namespace fs = std::filesystem;

namespace updater {

namespace {

// The client that started the updater gets three minutes to exit.
constexpr std::chrono::milliseconds kClientExitWait{180000};
// The boot confirmation is awaited for 360 polls of 500 ms (about three minutes).
constexpr int kBootPolls = 360;
constexpr std::chrono::milliseconds kBootPollInterval{500};

constexpr const char* kFailureTitle = "MorlixA";
constexpr const char* kFailureMessage =
    "Nao foi possivel concluir a atualizacao. A versao anterior foi preservada quando possivel. Consulte "
    ".morlixa-update/update.log. Se o Windows bloqueou o arquivo, informe o nome da ameaca no Historico de protecao.";

std::optional<fs::path> ownExecutablePath()
{
    std::vector<char> buffer(32768);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size())
        return std::nullopt;
    return fs::path(std::string(buffer.data(), static_cast<size_t>(length)));
}

void writeJournalPid(json& journal, uint32_t pid)
{
    // The library would turn null into an object and refuse any other type with its own error.
    if (!journal.is_object())
        throw UpdateError(kInvalidJournal);
    journal["pid"] = pid;
    writeControlFile(stateDir / kJournalFile, compactJson(journal));
}

void waitForClient(uint32_t waitPid)
{
    if (waitPid == 0)
        return;
    switch (waitForProcessEnd(waitPid, kClientExitWait)) {
    case ProcessWait::Ended:
    case ProcessWait::NoSuchProcess:
        return;
    case ProcessWait::StillRunning:
        throw UpdateError("Cliente ainda aberto. A atualizacao continua preparada para a proxima abertura.");
    case ProcessWait::CannotWait:
        throw UpdateError("Nao foi possivel aguardar o cliente; nenhuma alteracao aplicada.");
    }
}

// Watches the started client (and a renderer variant it hands over to) until it confirms its boot, ends without
// confirming, or the polls run out; the last leaves the journal for the next run.
void awaitBootConfirmation(uint32_t watched)
{
    json journal = readJournal();
    writeJournalPid(journal, watched);
    std::string lastNote;
    for (int poll = 0; poll < kBootPolls;) {
        if (isBootOk(journal, &lastNote)) {
            finalizeRelease(journal);
            return;
        }
        if (isProcessAlive(watched)) {
            ++poll;
            std::this_thread::sleep_for(kBootPollInterval);
            continue;
        }
        const uint32_t variant = findRunningClient(watched);
        if (variant == 0) {
            rollbackFromJournal(journal);
            (void)launchClient();
            return;
        }
        watched = variant;
        writeJournalPid(journal, watched);
        ++poll;
    }
}

// The lock lives in the state folder, which must lie inside the client folder before anything is created there.
// nullopt: the run ends quietly (another updater works on the folder, or the lock cannot be had).
std::optional<FolderLock> lockFolder()
{
    (void)ensureInsideClientDir(clientDir, kStateFolderName);
    std::error_code ec;
    fs::create_directories(stateDir, ec);
    if (ec)
        return std::nullopt;
    std::optional<FolderLock> lock;
    lock.emplace(stateDir / folderLockName(clientDir));
    if (!lock->held())
        return std::nullopt;
    return lock;
}

int runUpdateCycle(uint32_t waitPid)
{
    waitForClient(waitPid);
    if (findRunningClient(0) != 0)
        return 0;
    // The state folder's containment was checked before the lock was taken in it.
    createDirectories(stateDir);
    if (!recoverInterruptedUpdate())
        return 0;

    const bool applied = applyPendingRelease();
    uint32_t watched = 0;
    try {
        watched = launchClient();
    } catch (const std::exception&) {
        // Only this first start after an apply is guarded: the release goes and the previous client starts.
        // The start failure itself was logged by launchClient.
        if (!applied)
            throw;
        const json journal = readJournal();
        if (journal.empty())
            throw;
        rollbackFromJournal(journal);
        (void)launchClient();
        return 0;
    }
    if (!applied)
        return 0;
    awaitBootConfirmation(watched);
    return 0;
}

} // namespace

bool recoverInterruptedUpdate()
{
    json journal = readJournal();
    if (journal.empty())
        return true;

    uint32_t pid = journalPid(journal);
    if (pid != 0 && !isProcessAlive(pid)) {
        if (const uint32_t variant = findRunningClient(pid); variant != 0)
            writeJournalPid(journal, variant);
    }
    if (isBootOk(journal)) {
        finalizeRelease(journal);
        return true;
    }
    pid = journalPid(journal);
    if (isProcessAlive(pid)) {
        appendUpdateLog("Cliente ainda aberto; nenhuma alteracao aplicada.");
        return false;
    }
    rollbackFromJournal(journal);
    return true;
}

void reportUpdateFailure(const std::string& text)
{
    try {
        appendUpdateLog(text);
    } catch (const std::exception&) {
        // No state folder to log into (the client folder is not writable or did not resolve): the message stands.
    }
    if (!silent)
        std::fprintf(stderr, "%s: %s\n", kFailureTitle, kFailureMessage);
}

int updaterMain(int argc, char** argv)
{
    const std::optional<fs::path> executable = ownExecutablePath();
    if (!executable)
        return 1;

    std::optional<FolderLock> lock;
    try {
        std::error_code ec;
        clientDir = fs::weakly_canonical(executable->parent_path(), ec);
        if (ec)
            throwFileSystemError("weakly_canonical", executable->parent_path(), ec);
        stateDir = clientDir / kStateFolderName;

        const uint32_t waitPid =
            parseUpdaterOptions(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), silent);
        lock = lockFolder();
        if (!lock)
            return 0;
        return runUpdateCycle(waitPid);
    } catch (const std::exception& error) {
        reportUpdateFailure(error.what());
        return 1;
    }
}

} // namespace updater
