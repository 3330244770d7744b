/*
 * Registration entry point with an empty body; calling it changes nothing.
 */
#include "ScheduleWindows.h"

void registerScheduleWindows()
{
}
