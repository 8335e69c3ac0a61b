/*
 * Moves the position and redraws through refresh(); only step() caps it at the total, while
 * setPosition() takes any value.
 */
#include "zarn/Runner.h"

namespace zarn {

void Runner::start(int32_t total)
{
    pos = 0;
    tot = total;
}

bool Runner::setPosition(int32_t newPosition)
{
    if (newPosition == pos)
        return true;
    pos = newPosition == -1 ? tot : newPosition;
    return refresh();
}

bool Runner::step()
{
    if (pos < tot)
        ++pos;
    return refresh();
}

}  // namespace zarn
