#pragma once
// An allocator for large arrays that are read and written at random places
// (hash tables of a million entries): an array of 2 MiB or more is aligned to
// 2 MiB and, where the system offers it, asked to be backed by huge pages,
// so that a random access costs a cache miss and not also a walk of the
// page tables. Smaller arrays come from the standard allocator.
//
//   std::vector<Slot, tie_deps::HugePageAllocator<Slot>> slots(size_t(1) << 21);
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace tie_deps {

inline constexpr size_t hugePageBytes = size_t(2) << 20;

// Asks the system to back [memory, memory + bytes) with huge pages; nothing
// where it cannot.
void adviseHugePages(void* memory, size_t bytes);

template <class T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) {}

    T* allocate(size_t count)
    {
        const size_t bytes = count * sizeof(T);
        if (bytes < hugePageBytes)
            return std::allocator<T>().allocate(count);
        const size_t rounded = (bytes + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
        void* memory = std::aligned_alloc(hugePageBytes, rounded);
        if (!memory)
            throw std::bad_alloc();
        adviseHugePages(memory, rounded);
        return static_cast<T*>(memory);
    }

    void deallocate(T* memory, size_t count)
    {
        if (count * sizeof(T) < hugePageBytes)
            std::allocator<T>().deallocate(memory, count);
        else
            std::free(memory);
    }

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const { return true; }
};

}  // namespace tie_deps
