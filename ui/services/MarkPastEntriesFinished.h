#pragma once

// Marks every schedule entry (T_RemindData) that ended before today as
// finished. Reports nothing: the schedule dock shows what it then reads.
void MarkPastEntriesFinished();
