#pragma once
// Progress of a long-running step: a position out of a total. refresh()
// redraws; a false result asks the caller to stop its loop.
#include <cstdint>

namespace zarn {

class Runner {
public:
    virtual ~Runner() = default;
    virtual void start(int32_t total);
    // pos -1 means finished (replaced by total); an unchanged position
    // returns true without redrawing.
    virtual bool setPosition(int32_t pos);
    virtual bool refresh() = 0;

    // One more record: position + 1, capped at total.
    bool step();

    int32_t position() const { return pos; }
    int32_t total() const { return tot; }

protected:
    int32_t pos = 0;
    int32_t tot = 100;
};

}  // namespace zarn
