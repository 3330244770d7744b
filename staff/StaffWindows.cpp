#include "StaffWindows.h"

void registerStaffWindows()
{
}
