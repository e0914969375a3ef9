/*
 * Builds one list holding each record segment, on the first call only, and returns it by
 * reference. Later calls get the same list, in the order written here. Each factory runs just
 * once, when the function-local static is first initialised.
 */
#include "record_stream/record_stream.h"

const std::vector<RecordStreamSegment>& recordStreamSegments()
{
    static const std::vector<RecordStreamSegment> segments{
        questRecordSegment(),
        tradeRecordSegment(),
        channelRecordSegment(),
        vipRecordSegment(),
        outfitRecordSegment(),
        partyRecordSegment(),
        sessionMessageRecordSegment(),
        bestiaryRecordSegment(),
        bosstiaryRecordSegment(),
        characterOptionsRecordSegment(),
        highscoreRecordSegment(),
        characterInfoRecordSegment(),
        preyRecordSegment(),
        wheelRecordSegment(),
        storeRecordSegment(),
        marketRecordSegment(),
        taskBoardRecordSegment(),
        rewardRecordSegment(),
    };
    return segments;
}
