/*
 * The installed opener lives in a function-local static; OpenDialPad calls it only once one is
 * set.
 */
#include "OpenDialPad.h"

namespace {
DialPad::Opener &opener()
{
    static DialPad::Opener o;
    return o;
}
} // namespace

void DialPad::setOpener(Opener o)
{
    opener() = std::move(o);
}

bool DialPad::hasDialPad()
{
    return bool(opener());
}

void OpenDialPad(QWidget *parent, const QString &number)
{
    if (opener())
        opener()(parent, number);
}
