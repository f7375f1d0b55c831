#pragma once
// Stores the tracks of a successful read in the settings row, where the front system
// picks them up after the process has ended.

#include "launch/process_state.h"
#include "platform/platform.h"

// The three tracks as the read job copied them right after the read operation.
struct TrackCopies {
    QString track1;
    QString track2;
    QString track3;
};

// Writes read_data1..3 of the settings row in one statement: the front system finds either
// the old values or all three new ones. True when the row was written. A store that cannot
// be written is shown in a message box and the job goes on, so the card is still handed
// back; a table without a row takes nothing, silently.
bool ReadDataSet(Platform& p, const TrackCopies& tracks);
