#include "SmsWindows.h"

void registerSmsWindows()
{
}
