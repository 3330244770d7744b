/*
 * A registration entry point whose body does nothing and returns immediately.
 */
#include "OrderWindows.h"

void registerOrderWindows()
{
}
