#include "tie_deps/HugePageAllocator.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tie_deps {

void adviseHugePages([[maybe_unused]] void* memory, [[maybe_unused]] size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    madvise(memory, bytes, MADV_HUGEPAGE);  // a hint: refused, the pages stay small
#endif
}

}  // namespace tie_deps
