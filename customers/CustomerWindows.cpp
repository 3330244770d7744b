#include "CustomerWindows.h"

void registerCustomerWindows()
{
}
