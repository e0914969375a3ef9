#include "record_stream/record_stream.h"

const std::vector<RecordStreamSegment>& recordStreamSegments()
{
    static const std::vector<RecordStreamSegment> segments{
        questRecordSegment(),
        bestiaryRecordSegment(),
        bosstiaryRecordSegment(),
        characterOptionsRecordSegment(),
        highscoreRecordSegment(),
        characterInfoRecordSegment(),
        preyRecordSegment(),
        wheelRecordSegment(),
    };
    return segments;
}
