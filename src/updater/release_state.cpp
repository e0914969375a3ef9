#include "updater/release_state.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "updater/update_error.h"
#include "updater/updater_paths.h"

namespace updater {

namespace {

// A value quoted in a log line: short, however large the client made it.
std::string quoted(const json& value)
{
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > 64)
        text = text.substr(0, 64) + "...";
    return text;
}

struct BootConfirmation
{
    uint32_t pid = 0;
    std::string release;
};

// The confirmation is written by the client: its shape is checked here instead of trusting the JSON library's
// conversions, which throw (or silently wrap a negative "pid").
std::optional<BootConfirmation> parseConfirmation(const json& document, std::string& note)
{
    if (!document.is_object()) {
        note = "Confirmacao de abertura malformada ignorada: nao e um objeto JSON.";
        return std::nullopt;
    }
    BootConfirmation confirmation;
    if (const auto pid = document.find("pid"); pid != document.end()) {
        if (!pid->is_number_unsigned() || pid->get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
            note = "Confirmacao de abertura malformada ignorada: \"pid\" = " + quoted(*pid);
            return std::nullopt;
        }
        confirmation.pid = pid->get<uint32_t>();
    }
    if (const auto release = document.find("release"); release != document.end()) {
        if (!release->is_string()) {
            note = "Confirmacao de abertura malformada ignorada: \"release\" = " + quoted(*release);
            return std::nullopt;
        }
        confirmation.release = release->get<std::string>();
    }
    return confirmation;
}

} // namespace

uint32_t journalPid(const json& journal)
{
    if (!journal.is_object())
        throw UpdateError(kInvalidJournal);
    const auto pid = journal.find("pid");
    if (pid == journal.end())
        return 0;
    // Checked here: the library would cast a fraction, a negative or a too large number without a word.
    constexpr uint64_t kMaxPid = std::numeric_limits<uint32_t>::max();
    if (pid->is_number_unsigned() && pid->get<uint64_t>() <= kMaxPid)
        return static_cast<uint32_t>(pid->get<uint64_t>());
    if (pid->is_number_integer() && !pid->is_number_unsigned() && pid->get<int64_t>() >= 0 &&
        static_cast<uint64_t>(pid->get<int64_t>()) <= kMaxPid)
        return static_cast<uint32_t>(pid->get<int64_t>());
    throw UpdateError(kInvalidJournal);
}

json readJournal()
{
    return readControlFile(stateDir / kJournalFile, kInvalidJournal);
}

std::string rejectedRelease()
{
    const json rejected = readControlFile(stateDir / kRejectedFile, kInvalidRejectedRecord);
    if (rejected.empty())
        return {};
    return textMember(rejected, "release", kInvalidRejectedRecord);
}

std::string journalRelease(const json& journal)
{
    return textMember(journal, "release", kInvalidJournal);
}

bool isBootOk(const json& journal, std::string* lastNote)
{
    json document;
    try {
        document = readControlFile(stateDir / kBootOkFile);
    } catch (const std::exception&) {
        return false;
    }

    const uint32_t recordedPid = journalPid(journal);
    if (recordedPid == 0)
        return false;

    std::string note;
    const std::optional<BootConfirmation> confirmation = parseConfirmation(document, note);
    if (!confirmation) {
        if (!lastNote || *lastNote != note)
            appendUpdateLog(note);
        if (lastNote)
            *lastNote = note;
        return false;
    }
    if (confirmation->pid != recordedPid)
        return false;
    return journalRelease(journal) == confirmation->release;
}

void finalizeRelease(const json& journal)
{
    const std::string release = journalRelease(journal);
    if (!journal.contains("release"))
        throw UpdateError(kInvalidJournal);
    writeControlFile(stateDir / kLastGoodFile, compactJson(json{{"release", release}}));
    removeIfPresent(stateDir / kJournalFile);
    removeIfPresent(stateDir / kPendingFile);
    appendUpdateLog("Abertura confirmada; atualizacao concluida: " + release);
}

void rejectRelease(const std::string& release, const std::string& reason)
{
    appendUpdateLog(reason);
    if (!isValidReleaseId(release))
        return;
    // The reason is often an error text that carries a path; a path that is not UTF-8 must not make the rejection
    // itself fail, or the same release would be applied and undone on every run.
    const json rejected{{"reason", reason}, {"release", release}};
    writeControlFile(stateDir / kRejectedFile, rejected.dump(-1, ' ', false, json::error_handler_t::replace));
}

} // namespace updater
