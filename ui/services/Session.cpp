/*
 * One shared session; reset replaces it with a default-constructed one.
 */
#include "Session.h"

Session &Session::current()
{
    static Session session;
    return session;
}

void Session::reset()
{
    *this = Session();
}
