// The three decisions on a release that the updater makes from its control files: whether the client confirmed its
// boot ("boot-ok.json" against the journal), keeping a release for good ("last-good.json"), and remembering a
// rejected one ("rejected.json"). They work in updater::stateDir. Free functions; the updater is single-threaded.
#pragma once

#include <string>

#include "updater/control_files.h"

namespace updater {

// "journal.json" of the state folder; an empty object when it is missing or empty. A journal that is not strict
// JSON throws UpdateError kInvalidJournal (its shape is checked by the readers below).
[[nodiscard]] json readJournal();

// The release that "rejected.json" names; "" when the file is missing or empty or has no "release". A file that is
// not strict JSON, not an object, or whose "release" is not a text throws UpdateError kInvalidRejectedRecord.
[[nodiscard]] std::string rejectedRelease();

// The journal's "pid"; 0 when absent. A journal that is not an object, or a "pid" that is anything but an integer
// from 0 to 4294967295 (a fraction, a negative or larger number, a text), throws UpdateError kInvalidJournal.
[[nodiscard]] uint32_t journalPid(const json& journal);

// The journal's "release"; "" when absent. A journal that is not an object, or a "release" that is not a text,
// throws UpdateError kInvalidJournal.
[[nodiscard]] std::string journalRelease(const json& journal);

// True when "boot-ok.json" names the journal's "pid" (not 0) and its "release". An unreadable confirmation is
// "not confirmed"; so is a malformed one (not an object, a "pid" that is not an unsigned 32-bit number, a "release"
// that is not a text), which also writes one log line. When `lastNote` is given, a note equal to *lastNote is not
// logged again (a poll loop logs one line per malformed confirmation, not one per poll). A journal of the wrong
// shape throws as journalPid and journalRelease do.
[[nodiscard]] bool isBootOk(const json& journal, std::string* lastNote = nullptr);

// Writes "last-good.json" = {"release": journal's "release"}, removes "journal.json" and "pending.json", and logs
// "Abertura confirmada; atualizacao concluida: <release>". A journal without a "release" text throws UpdateError
// kInvalidJournal before anything is written.
void finalizeRelease(const json& journal);

// Logs `reason`; for a well-formed identifier also writes "rejected.json" = {"reason", "release"}.
void rejectRelease(const std::string& release, const std::string& reason);

} // namespace updater
