// The record stream of the protocol benchmark: every theme of server records writes one message of its own,
// parsed at RecordStreamVersion with exactly that theme's features on (a message holds at most 64 KiB). Each segment also reads its own bytes
// straight into plain structs, the reference the parse is measured against. Benchmarks only, main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/things/bytes.h"
#include "client/world/game_enums.h"
#include "support/reference_reader.h"

constexpr uint16_t RecordStreamVersion = 1412;

struct RecordStreamSegment
{
    // The records' opcodes in stream order, two upper-case hex digits each, blank-separated.
    std::string opcodes;
    std::vector<Vtr::GameFeature> features;
    void (*write)(Bytes& bytes);
    // Reads exactly what write appended; returns how many records or entries it kept.
    size_t (*reference)(ReferenceReader& reader);
};

// In stream order.
const std::vector<RecordStreamSegment>& recordStreamSegments();

// One line per theme.
RecordStreamSegment questRecordSegment();

// Trade, channels and dialogs, VIPs, outfit window, party and session messages.
RecordStreamSegment tradeRecordSegment();
RecordStreamSegment channelRecordSegment();
RecordStreamSegment vipRecordSegment();
RecordStreamSegment outfitRecordSegment();
RecordStreamSegment partyRecordSegment();
RecordStreamSegment sessionMessageRecordSegment();
// Cyclopedia themes.
RecordStreamSegment bestiaryRecordSegment();
RecordStreamSegment bosstiaryRecordSegment();
RecordStreamSegment characterOptionsRecordSegment();
RecordStreamSegment highscoreRecordSegment();
RecordStreamSegment characterInfoRecordSegment();
RecordStreamSegment preyRecordSegment();
// Consumes the rest of its message: always the last in the list.
RecordStreamSegment wheelRecordSegment();
// Economy windows.
RecordStreamSegment storeRecordSegment();
RecordStreamSegment marketRecordSegment();
RecordStreamSegment taskBoardRecordSegment();
RecordStreamSegment rewardRecordSegment();
