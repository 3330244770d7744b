/*
 * An empty registration call that returns at once, without effect.
 */
#include "CashierWindows.h"

void registerCashierWindows()
{
}
