#include "record_stream/record_stream.h"

const std::vector<RecordStreamSegment>& recordStreamSegments()
{
    static const std::vector<RecordStreamSegment> segments{
        questRecordSegment(),
        storeRecordSegment(),
        marketRecordSegment(),
        taskBoardRecordSegment(),
        rewardRecordSegment(),
    };
    return segments;
}
