/*
 * Checks how ProtocolGame::parseMessage walks the records of a message and what it keeps when one
 * fails. An unknown opcode or a failed parse ends the message with a log line, and a failed parse
 * also writes a packet.log entry, while records already applied stay applied. Skipped records
 * consume exactly their fields; the Lua onOpcode hook may take a record; the first record above
 * the login range starts the game; record timings reach the packet statistics only while
 * recording. The feature record 0x43 (a u16 pair count, then a feature byte and an on/off byte per
 * pair) also serves as a probe: a feature it turns on proves the dispatcher reached it.
 */
#include "dispatcher_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/stats.h"

using testing::HasSubstr;

TEST_F(DispatcherTest, UnknownFirstOpcodeWarnsWithPreviousOpcodeMinusOneAndEndsTheMessage)
{
    // The 0x43 after the unknown record is never read as a record.
    feed({0x00, 0x01, 0x02, 0x03});
    // No record came before this one, so the previous opcode is -1 and is shown as "0x-1". The
    // unread bytes are the three that follow the opcode.
    EXPECT_TRUE(logged("[1098] Unhandled opcode 0x00 (0) with 3 unread bytes; previous opcode: 0x-1 (-1); "
                       "next bytes: 01 02 03 "));
}

TEST_F(DispatcherTest, UnknownOpcodeAfterAHandledRecordNamesItAndShowsAtMost32Bytes)
{
    // 0x9A is a record with no fields, so 0xFF follows it directly with 40 bytes left unread.
    std::vector<int> bytes{0x9A, 0xFF};
    for (int i = 0; i < 40; ++i)
        bytes.push_back(0xAB);
    feed(bytes);
    std::string shown;
    for (int i = 0; i < 32; ++i)
        shown += "AB ";
    EXPECT_TRUE(logged("Unhandled opcode 0xFF (255) with 40 unread bytes; previous opcode: 0x9A (154); next bytes: " +
                       shown));
    // The dump stops after 32 bytes, so a run of 33 "AB " never appears.
    EXPECT_FALSE(logged(shown + "AB"));
}

TEST_F(DispatcherTest, FeatureRecordAppliesPairsInOrder)
{
    // The pairs (5 on), (5 off), (7 on) apply in order, so feature 5 ends off.
    feed({0x43, 0x03, 0x00, 0x05, 0x01, 0x05, 0x00, 0x07, 0x01});
    EXPECT_FALSE(g_game.getFeature(5));
    EXPECT_TRUE(g_game.getFeature(7));
}

TEST_F(DispatcherTest, ParseFailureLogsWritesPacketLogAndKeepsEarlierRecords)
{
    // Feature 200 is out of range: the pair before it stays, the record after the failure is dropped.
    feed({0x43, 0x02, 0x00, 0x09, 0x01, 0xC8, 0x01, 0x43, 0x01, 0x00, 0x0A, 0x01});
    EXPECT_TRUE(g_game.getFeature(9));
    EXPECT_FALSE(g_game.getFeature(10));
    EXPECT_TRUE(logged("ProtocolGame parse message exception (12 bytes, 5 unread at pos 15, last opcode: 0x43 (67), "
                       "prev opcode: 0x-1 (-1), protocol: 0): invalid bitset position\nNext unread bytes: "
                       "43 01 00 0A 01 \n"));
    EXPECT_EQ(packetLog(), "[EXCEPTION] 5 unread bytes at pos: 15, protocol: 0, current: 0x43 (67), prev: 0x-1 (-1), "
                           "error: invalid bitset position\nBytes: 43 01 00 0A 01 \n");

    // The session goes on: the next message applies.
    feed({0x43, 0x01, 0x00, 0x0A, 0x01});
    EXPECT_TRUE(g_game.getFeature(10));
}

TEST_F(DispatcherTest, TruncatedAndOversizedRecordsEndTheMessageAsEndOfData)
{
    struct Case
    {
        const char* name;
        std::vector<int> bytes;
    };
    const std::vector<Case> cases{
        {"truncated feature pair", {0x43, 0x01, 0x00, 0x05}},
        {"feature count beyond the data", {0x43, 0xFF, 0xFF, 0x05, 0x01}},
        {"skipped byte list count beyond the data", {0x63, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"skipped u32 list count beyond the data", {0xC6, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0x10, 0x00}},
        {"skipped record cut short", {0x61, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate mark for each case keeps one case's log lines from satisfying the next case.
        const LogMark mark;
        feed(c.bytes);
        const auto texts = mark.texts();
        EXPECT_TRUE(std::ranges::any_of(texts, [](const std::string& t) {
            return t.find("InputMessage eof reached") != std::string::npos;
        }));
    }
}

TEST_F(DispatcherTest, SkippedRecordsReadTheirFieldsAndTheNextRecordApplies)
{
    struct Case
    {
        const char* name;
        std::vector<int> record;
    };
    // Each record is followed by a 0x43 that turns feature 11 on: feature 11 being set shows the
    // skipped record consumed exactly its own bytes, and an empty log shows nothing failed. At
    // 1098, below 1285, the kind 5 case is one byte shorter than kind 4.
    const std::vector<Case> cases{
        {"0x19", {0x19, 1, 2}},
        {"0x61", {0x61, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                  0, 0, 0, 0, 0, 0}},
        {"0x63", {0x63, 2, 0, 0, 0, 9, 9}},
        {"0x98", {0x98, 1, 2, 3, 4, 5}},
        {"0x9A", {0x9A}},
        {"0x9D", {0x9D, 1, 2, 3, 4}},
        {"0xA8", {0xA8, 1}},
        {"0xBB kind 0", {0xBB, 1, 0, 1, 1, 2, 3, 4}},
        {"0xBB kind 2", {0xBB, 1, 2, 2, 0, 1, 0, 1, 2, 0, 2, 1, 2, 3, 4}},
        {"0xBB kind 4", {0xBB, 1, 4, 1, 0, 1, 1, 0, 1, 0, 1, 1, 2, 3, 4}},
        {"0xBB kind 5 below 1285", {0xBB, 1, 5, 1, 0, 1, 1, 0, 1, 0, 1, 2, 3, 4}},
        {"0xBB kind 9", {0xBB, 1, 9, 1, 2, 3, 4}},
        {"0xC3 flag 1", {0xC3, 1, 2, 3, 4, 1, 7, 7}},
        {"0xC3 flag 0", {0xC3, 1, 2, 3, 4, 0, 7}},
        {"0xC6", {0xC6, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 1, 0, 9, 9, 9, 9}},
        {"0xD9", {0xD9, 1, 2}},
        {"0xE1", {0xE1, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Turned off for each case, so every case must reach its own trailing record.
        g_game.disableFeature(11);
        const LogMark mark;
        auto bytes = c.record;
        bytes.insert(bytes.end(), {0x43, 0x01, 0x00, 0x0B, 0x01});
        feed(bytes);
        EXPECT_TRUE(g_game.getFeature(11));
        EXPECT_THAT(mark.texts(), testing::IsEmpty());
    }
}

TEST_F(DispatcherTest, HookReturningTrueConsumesTheRecordAndReadingGoesOnFromItsPosition)
{
    // The hook receives the protocol, the opcode and the message. A true result takes the record,
    // and reading resumes right after the opcode byte.
    runLua(R"(
        seen = {}
        protocol.onOpcode = function(self, opcode, msg)
            table.insert(seen, string.format('%02X', opcode))
            return opcode == 0x43
        end
    )");
    // After the consumed 0x43 the next byte (0x01) is read as an opcode; the previous opcode stays -1.
    feed({0x43, 0x01, 0x00, 0x05, 0x01});
    EXPECT_FALSE(g_game.getFeature(5));
    EXPECT_TRUE(logged("Unhandled opcode 0x01 (1) with 3 unread bytes; previous opcode: 0x-1 (-1)"));

    // A false result (or none) leaves the record to its parser, from the saved position.
    runLua("protocol.onOpcode = function(self, opcode, msg) table.insert(seen, 'x') return false end");
    feed({0x43, 0x01, 0x00, 0x05, 0x01});
    EXPECT_TRUE(g_game.getFeature(5));
    runLua("protocol.onOpcode = function() end");
    feed({0x43, 0x01, 0x00, 0x06, 0x01});
    EXPECT_TRUE(g_game.getFeature(6));
    EXPECT_EQ(evaluate("table.concat(seen, ',')"), "43,01,x");
}

TEST_F(DispatcherTest, HookThatRaisesDoesNotBlockDispatching)
{
    // An error in the hook counts as not taking the record, so the record is still parsed.
    runLua("protocol.onOpcode = function() error('broken hook') end");
    feed({0x43, 0x01, 0x00, 0x05, 0x01});
    EXPECT_TRUE(g_game.getFeature(5));
}

TEST_F(DispatcherTest, FirstOpcodeAboveTheLoginRangeStartsTheGameOncePerConnection)
{
    // The Lua global g_game is replaced by a table holding only onGameStart, so the counter shows
    // each time the client announces the start.
    runLua("starts = 0 g_game = { onGameStart = function() starts = starts + 1 end }");
    feed({0x19, 1, 2});
    EXPECT_EQ(evaluate("tostring(starts)"), "0");
    EXPECT_FALSE(m_protocol->isGameInitialized());
    // Two 0x9A records in one message and a further message start the game only once.
    feed({0x9A, 0x9A});
    feed({0x9A});
    EXPECT_EQ(evaluate("tostring(starts)"), "1");
    EXPECT_TRUE(g_game.isOnline());
    g_game.processDisconnect();
    EXPECT_FALSE(g_game.isOnline());

    // Servers that announce the start themselves are never started by the dispatcher.
    m_protocol = ProtocolGame::create();
    g_game.enableFeature(35);
    feed({0x9A});
    EXPECT_EQ(evaluate("tostring(starts)"), "1");
}

TEST_F(DispatcherTest, RecordTimingsGoToThePacketStatisticsOnlyWhileRecording)
{
    g_stats.clear(StatsPackets);
    feed({0x9A});
    EXPECT_THAT(g_stats.get(StatsPackets, 10, false), testing::Not(HasSubstr("154 (0x9A)")));
    g_stats.resume();
    // Records may take under a microsecond, and a report whose samples total 0 is empty: one sample of
    // known length keeps the report.
    auto known = std::make_unique<StatsRecord>();
    known->name = "known";
    known->duration = 1000;
    g_stats.add(StatsPackets, std::move(known));
    // 0x9A and the skipped 0x19 each add a sample. The 0x43 then fails on feature 200, which is
    // out of range.
    feed({0x9A, 0x19, 1, 2, 0x43, 0x01, 0x00, 0xC8, 0x01});
    g_stats.pause();
    const std::string report = g_stats.get(StatsPackets, 10, false);
    g_stats.clear(StatsPackets);
    EXPECT_THAT(report, HasSubstr("154 (0x9A)"));
    EXPECT_THAT(report, HasSubstr("25 (0x19)"));
    // The failing record adds no sample.
    EXPECT_THAT(report, testing::Not(HasSubstr("67 (0x43)")));
}

TEST_F(DispatcherTest, PacketLogStopsGrowingAtItsSizeLimit)
{
    {
        std::ofstream file(m_dir.path() / "packet.log", std::ios::binary);
        file << std::string(ProtocolGame::MaxPacketLogSize - 10, 'x');
    }
    // A single count byte cannot fill the u16 count, so parsing fails. Its entry would push the
    // file past MaxPacketLogSize, so the file keeps its size while the log line is still written.
    feed({0x43, 0x01});
    EXPECT_EQ(std::filesystem::file_size(m_dir.path() / "packet.log"), ProtocolGame::MaxPacketLogSize - 10);
    EXPECT_TRUE(logged("ProtocolGame parse message exception"));
}

TEST_F(DispatcherTest, ReadOnlyFolderGetsOnlyTheLogLine)
{
    const auto readOnly = m_dir.path() / "read-only";
    std::filesystem::create_directory(readOnly);
    std::filesystem::current_path(readOnly);
    ::chmod(readOnly.c_str(), 0500);
    // Privileged runs can still write into the folder, so the test cannot observe the limit and is
    // skipped after restoring the rights.
    if (::access(readOnly.c_str(), W_OK) == 0) {
        ::chmod(readOnly.c_str(), 0700);
        GTEST_SKIP() << "running with rights that write into read-only folders";
    }
    const LogMark mark;
    feed({0x43, 0x01});
    ::chmod(readOnly.c_str(), 0700);
    EXPECT_FALSE(std::filesystem::exists(readOnly / "packet.log"));
    // Only the parse-failure line is logged; the failed packet.log write adds no line of its own.
    EXPECT_EQ(mark.texts().size(), 1u);
}

TEST_F(DispatcherTest, ParseFailureLineShowsAtMost1024UnreadBytes)
{
    std::vector<int> bytes{0x43, 0x01};
    for (int i = 0; i < 2000; ++i)
        bytes.push_back(0xCD);
    // A count of 0xCD01 pairs cannot fit: the record fails before reading any, with 1,999 bytes unread.
    feed(bytes);
    EXPECT_TRUE(logged("1999 unread at pos 11"));
    // Of 1,999 unread bytes the line shows 1,024 and then counts the other 1,999 − 1,024 = 975.
    EXPECT_TRUE(logged("CD ... (975 more)"));
    // The file entry keeps every unread byte.
    const std::string entry = packetLog();
    size_t dumped = 0;
    // Each search starts three characters past the previous match, so every "CD " is counted once.
    for (size_t at = entry.find("CD "); at != std::string::npos; at = entry.find("CD ", at + 3))
        ++dumped;
    EXPECT_EQ(dumped, 1999u);
}

TEST_F(DispatcherTest, HookAddedAfterMessagesWithoutOneIsCalled)
{
    // The dispatcher remembers that the protocol had no hook; setting one must still reach it.
    feed({0x43, 0x01, 0x00, 0x05, 0x01});
    EXPECT_TRUE(g_game.getFeature(5));
    // "hooked" keeps the first opcode offered. Because the hook takes 0x43, feature 6 stays off
    // until the hook is set to nil.
    runLua("protocol.onOpcode = function(self, opcode, msg) hooked = hooked or opcode return opcode == 0x43 end");
    feed({0x43, 0x01, 0x00, 0x06, 0x01});
    EXPECT_EQ(evaluate("tostring(hooked)"), "67");
    EXPECT_FALSE(g_game.getFeature(6)) << "the hook consumed the record";
    runLua("protocol.onOpcode = nil");
    feed({0x43, 0x01, 0x00, 0x06, 0x01});
    EXPECT_TRUE(g_game.getFeature(6));
}

TEST_F(DispatcherTest, HookSetOrClearedByAHandlerIsHonouredFromTheNextRecordOfTheSameMessage)
{
    feed({0x82, 0x00, 0x00});
    runLua(R"(
        offered = {}
        g_game = { onWorldLightChange = function()
            if protocol.onOpcode then
                protocol.onOpcode = nil
            else
                protocol.onOpcode = function(self, opcode) table.insert(offered, opcode) return false end
            end
        end }
    )");
    // The first light change sets the hook, the second (offered to it) clears it.
    feed({0x43, 0x01, 0x00, 0x05, 0x01, 0x82, 0x0A, 0xD7, 0x43, 0x01, 0x00, 0x06, 0x01, 0x82, 0x14, 0xD7,
          0x43, 0x01, 0x00, 0x07, 0x01});
    EXPECT_EQ(evaluate("table.concat(offered, ',')"), "67,130");
    EXPECT_TRUE(g_game.getFeature(5) && g_game.getFeature(6) && g_game.getFeature(7));
}

TEST_F(DispatcherTest, RecordParsersFollowFeaturesAndVersionChangedWithinAndBetweenMessages)
{
    // Feature 95, enabled by the record before it, makes 0x85 a one-byte record (3 needs no u16).
    feed({0x43, 0x01, 0x00, 0x5F, 0x01, 0x85, 0x03, 0x43, 0x01, 0x00, 0x05, 0x01});
    EXPECT_TRUE(g_game.getFeature(5));
    // Below 1281 0x8A is empty; from 1281 on it is a forge result, which the four bytes after it cannot fill.
    feed({0x8A, 0x43, 0x01, 0x00, 0x06, 0x01});
    EXPECT_TRUE(g_game.getFeature(6));
    // The version changes only while the game is offline.
    g_game.processDisconnect();
    {
        // At 1281, 0x8A reads a forge result that runs past the end of the message, so the message
        // fails and the 0x43 after it is never applied.
        const ClientVersionGuard forgeVersion{1281};
        feed({0x8A, 0x43, 0x01, 0x00, 0x07, 0x01});
        EXPECT_FALSE(g_game.getFeature(7));
        EXPECT_TRUE(logged("last opcode: 0x8A (138)"));
        // The disconnect happens before the guard restores 1098, because the version may change
        // only while offline.
        g_game.processDisconnect();
    }
    feed({0x8A, 0x43, 0x01, 0x00, 0x07, 0x01});
    EXPECT_TRUE(g_game.getFeature(7));
}
