/*
 * Installs a validated, staged release as a journaled transaction and undoes it from that journal.
 * applyPendingRelease reads pending.json and skips a release that was rejected before. It then
 * validates the release, backs up every target, writes the journal and only then replaces files
 * from staging. Any failure rejects the release and rolls back whatever journal is on disk.
 * rollbackFromJournal checks every operation and backup before it touches the client folder, then
 * restores in reverse order. The journal, backup/<release> and staging/<release> are the state
 * these steps share, so the journal must be on disk before installRelease runs.
 */
#include "updater/release_transaction.h"

#include <filesystem>
#include <string>
#include <vector>

#include "updater/durable_file.h"
#include "updater/path_allow_list.h"
#include "updater/release_manifest.h"
#include "updater/release_state.h"
#include "updater/sha256_file.h"
#include "updater/update_error.h"
#include "updater/updater_paths.h"

namespace fs = std::filesystem;

namespace updater {

namespace {

// Every file the release writes, in manifest order, then every file it deletes.
std::vector<std::string> targetList(const json& manifest)
{
    // Written files come first, so rollback, walking the operations in reverse, handles the
    // removals before it restores the written files.
    std::vector<std::string> targets;
    for (const json& entry : manifest.at("files"))
        targets.push_back(entry.at("path").get<std::string>());
    for (std::string& removed : removedPaths(manifest))
        targets.push_back(std::move(removed));
    return targets;
}

// Backs up every existing target and returns the journal that lists them. Changes nothing in the client folder.
json prepareJournal(const json& manifest, const std::string& release)
{
    // pid starts at 0, so journalPid reports no client yet. previousRelease is written back by
    // rollbackFromJournal, which refuses the journal when that member is present but not a text.
    json journal{
        {"release", release},
        {"previousRelease", readControlFileWithLimit(clientDir / kInstalledReleaseFile, kControlFileLimit)},
        {"pid", 0u},
        {"operations", json::array()},
    };
    const fs::path backupRoot = stateDir / kBackupFolder / release;
    for (const std::string& target : targetList(manifest)) {
        const fs::path destination = ensureInsideClientDir(clientDir, target);
        // A target that is absent now is recorded with existed false and an empty digest, so
        // rollback deletes it instead of restoring it.
        const bool existed = pathExists(destination);
        std::string digest;
        if (existed) {
            digest = sha256OfFile(destination);
            // The backup mirrors the target's relative path under backup/<release>, the same place
            // rollbackFromJournal looks for it.
            const fs::path backup = ensureInsideClientDir(backupRoot, target);
            createDirectories(backup.parent_path());
            if (std::error_code ec = copyFileDurably(destination, backup))
                throwFileSystemError("copy_file", backup, ec);
            // Hashing the copy again proves that the backup matches before the journal relies on
            // it; rollback checks it once more.
            if (sha256OfFile(backup) != digest)
                throw UpdateError("Copia anterior nao foi confirmada.");
        }
        // The recorded digest is the content before the install; rollback leaves a destination
        // alone while it still has this digest.
        journal["operations"].push_back({{"path", target}, {"existed", existed}, {"sha256", digest}});
    }
    return journal;
}

void installRelease(const json& manifest, const std::string& release)
{
    // Each file is moved from staging into place and hashed again against the manifest digest. A
    // mismatch throws, and the caller's rollback restores from the journal.
    const fs::path stagingRoot = stateDir / kStagingFolder / release;
    for (const json& entry : manifest.at("files")) {
        const std::string path = entry.at("path").get<std::string>();
        replaceFileAtomically(ensureInsideClientDir(stagingRoot, path), ensureInsideClientDir(clientDir, path));
        if (sha256OfFile(ensureInsideClientDir(clientDir, path)) != entry.at("sha256").get<std::string>())
            throw UpdateError("Arquivo instalado nao confere.");
    }
    // Removals run only after every new file is in place; a path that is already absent is
    // skipped.
    for (const std::string& path : removedPaths(manifest)) {
        const fs::path destination = ensureInsideClientDir(clientDir, path);
        if (pathExists(destination))
            removeIfPresent(destination);
    }
    // The installed-release text is written after all file changes. The old boot confirmation is
    // removed, so only a confirmation written after this install can count.
    writeControlFile(clientDir / kInstalledReleaseFile, release);
    removeIfPresent(stateDir / kBootOkFile);
}

// One checked journal operation: the client path, its backup (empty when the file did not exist)
// and the digest that backup must have.
struct RestoreStep
{
    fs::path destination;
    fs::path backup;
    bool existed = false;
    std::string sha256;
};

} // namespace

bool applyPendingRelease()
{
    json manifest;
    try {
        // An unreadable pending.json is logged and skipped, not rejected: without a readable
        // manifest there is no release identifier to reject.
        manifest = readControlFile(stateDir / kPendingFile, kInvalidManifest);
    } catch (const std::exception& error) {
        appendUpdateLog(std::string("Pacote incompleto ignorado: ") + error.what());
        return false;
    }
    if (manifest.empty())
        return false;

    // This is read outside the try, so a manifest without a text "release" throws to the caller
    // instead of being rejected.
    const std::string release = textMember(manifest, "release", kInvalidManifest);
    // When rejected.json names this same release, it is not tried again, and pending.json stays on
    // disk.
    if (rejectedRelease() == release) {
        appendUpdateLog("Release reprovado nao sera repetido: " + release);
        return false;
    }

    try {
        validateStagedRelease(manifest);
        // Backups are made and verified before the journal is written, so a failure here changes
        // nothing in the client folder.
        const json journal = prepareJournal(manifest, release);
        // From here on every change to the client folder is covered by the journal.
        writeControlFile(stateDir / kJournalFile, compactJson(journal));
        installRelease(manifest, release);
        appendUpdateLog("Pacote aplicado; aguardando abertura: " + release);
        return true;
    } catch (const std::exception& error) {
        // The release is rejected before the rollback, so it is not retried even if the rollback
        // throws. A successful rollback then replaces the stored reason with its own text.
        rejectRelease(release, error.what());
        // The journal is read back from disk instead of reusing the local one. A failure before it
        // was written finds none, and nothing is undone.
        const json journal = readJournal();
        if (!journal.empty())
            rollbackFromJournal(journal);
        return false;
    }
}

// Runs in two passes. The first turns every operation into a RestoreStep and refuses the whole
// journal on any bad member, disallowed path, or missing or altered backup. Only the second pass
// changes files.
void rollbackFromJournal(const json& journal)
{
    const std::string release = journalRelease(journal);
    const auto operations = journal.find("operations");
    // The identifier must be valid because it names the backup folder.
    if (!isValidReleaseId(release) || operations == journal.end() || !operations->is_array())
        throw UpdateError(kInvalidJournal);
    // Checked before anything changes: it is written only once the files are back.
    if (const auto previous = journal.find("previousRelease"); previous != journal.end() && !previous->is_string())
        throw UpdateError(kInvalidJournal);

    // Verify everything first: nothing is deleted or restored unless every backup it may need is there and intact.
    const fs::path backupRoot = stateDir / kBackupFolder / release;
    std::vector<RestoreStep> steps;
    for (const json& operation : *operations) {
        const auto path = operation.find("path"); // end() for anything but an object
        // The allow-list is applied again because the journal is read back from disk and may have
        // been edited.
        if (path == operation.end() || !path->is_string() || !isAllowedUpdatePath(path->get_ref<const std::string&>()))
            throw UpdateError("Caminho de recuperacao recusado.");
        const std::string& relative = path->get_ref<const std::string&>();
        RestoreStep step;
        step.destination = ensureInsideClientDir(clientDir, relative);
        const auto existed = operation.find("existed");
        if (existed == operation.end() || !existed->is_boolean())
            throw UpdateError(kInvalidJournal);
        step.existed = existed->get<bool>();
        // Only a file that existed needs a verified backup; a file that did not exist is simply
        // deleted.
        if (step.existed) {
            const auto sha256 = operation.find("sha256");
            if (sha256 == operation.end() || !sha256->is_string())
                throw UpdateError(kInvalidJournal);
            step.sha256 = sha256->get<std::string>();
            step.backup = ensureInsideClientDir(backupRoot, relative);
            if (!pathExists(step.backup) || sha256OfFile(step.backup) != step.sha256)
                throw UpdateError("Copia anterior incompleta; nenhuma exclusao sera feita.");
        }
        steps.push_back(std::move(step));
    }

    // Reverse order undoes the last changes first: operations A, B, C are undone as C, B, A.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (step->existed) {
            // A destination still equal to its old digest is left alone.
            if (!pathExists(step->destination) || sha256OfFile(step->destination) != step->sha256)
                replaceFileAtomically(step->backup, step->destination);
        } else if (pathExists(step->destination)) {
            removeIfPresent(step->destination);
        }
    }

    // This is written only once every file is back; an absent previousRelease is written as an
    // empty text.
    writeControlFile(clientDir / kInstalledReleaseFile, textMember(journal, "previousRelease", kInvalidJournal));
    rejectRelease(release, "Atualizacao desfeita; versao anterior restaurada.");
    // An interruption before this point leaves the journal for the next run to roll back again.
    // Destinations that are already restored keep their digest and are left alone.
    removeIfPresent(stateDir / kJournalFile);
    removeIfPresent(stateDir / kPendingFile);
}

} // namespace updater
