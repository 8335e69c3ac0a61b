#include "convertor/Step.h"

namespace convertor_private {

Step::~Step()
{
    // Destroy the successors one by one instead of recursively, so that a long
    // chain cannot exhaust the stack.
    Step* step = next_;
    next_ = nullptr;
    while (step) {
        Step* following = step->next_;
        step->next_ = nullptr;
        delete step;
        step = following;
    }
}

void Step::append(Step* step)
{
    next_ = step;
    step->previous_ = this;
}

}  // namespace convertor_private
