#pragma once
// ItemSet<T, N>: the growable array behind every pool of the map object
// model. Items are plain data: they are copied bytewise and never constructed
// or destroyed one by one.
//
// Growth policy. When an insertion needs room for more items than the
// capacity, the capacity grows by the step until it is large enough; after
// each growth it is normalised: raised to at least N items, rounded up so
// that the block is a whole multiple of 4096 bytes, and divided back into
// items. The step then becomes the new capacity, but at most 32768 bytes'
// worth of items. So a block doubles until the step reaches 32 KiB and then
// grows by 32 KiB at a time, always in whole 4 KiB pages. A grown block is a
// new heap block into which the first (count) items are copied.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace magma {

template <typename T, int N>
class ItemSet {
    static_assert(std::is_trivially_copyable_v<T>, "ItemSet holds plain items only");
    static_assert(N > 0, "ItemSet needs a positive initial step");

public:
    using value_type = T;
    static constexpr int32_t initialStep = N;
    static constexpr int32_t pageBytes = 4096;
    static constexpr int32_t maxStepBytes = 32768;

    ItemSet() = default;
    ItemSet(const ItemSet& other) { copyFrom(other); }
    ItemSet(ItemSet&& other) noexcept { takeFrom(other); }
    ItemSet& operator=(const ItemSet& other)
    {
        if (this != &other) {
            release();
            copyFrom(other);
        }
        return *this;
    }
    ItemSet& operator=(ItemSet&& other) noexcept
    {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }
    virtual ~ItemSet() { std::free(items); }

    virtual int32_t count() const { return cnt; }

    // The memory footprint: the block plus the container itself.
    virtual int32_t byteSize() const
    {
        return cap * static_cast<int32_t>(sizeof(T)) + static_cast<int32_t>(sizeof(*this));
    }

    // Moves the items into a block sized (in whole pages) for the current
    // count; with no items the block is freed and the step reset.
    virtual void shrink()
    {
        if (cnt == 0) {
            release();
            return;
        }
        int32_t wanted = normalised(cnt);
        if (wanted != cap)
            reallocate(wanted);
        stp = stepFor(cap);
    }

    // Count 0; with release the block is freed, capacity 0, step reset to N.
    virtual void clear(bool releaseBlock = false)
    {
        cnt = 0;
        if (releaseBlock)
            release();
    }

    int32_t capacity() const { return cap; }
    int32_t step() const { return stp; }
    bool empty() const { return cnt == 0; }

    T* data() { return items; }
    const T* data() const { return items; }
    T& operator[](int32_t i) { return items[i]; }
    const T& operator[](int32_t i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + cnt; }
    const T* begin() const { return items; }
    const T* end() const { return items + cnt; }

    // Makes room for at least `needed` items by the growth policy.
    void reserve(int32_t needed)
    {
        if (needed <= cap)
            return;
        int32_t newCap = cap;
        int32_t newStep = stp;
        while (newCap < needed) {
            newCap = normalised(newCap + newStep);
            newStep = stepFor(newCap);
        }
        reallocate(newCap);
        stp = newStep;
    }

    // Appends one item; returns its position.
    int32_t add(const T& item)
    {
        if (cnt == cap)
            reserve(cnt + 1);
        std::memcpy(static_cast<void*>(items + cnt), &item, sizeof(T));
        return cnt++;
    }

    // Appends n items; returns the position of the first.
    int32_t append(const T* source, int32_t n)
    {
        int32_t at = cnt;
        if (n <= 0)
            return at;
        reserve(cnt + n);
        std::memcpy(static_cast<void*>(items + cnt), source, sizeof(T) * static_cast<size_t>(n));
        cnt += n;
        return at;
    }

    // Appends n zero-filled items; returns the position of the first.
    int32_t grow(int32_t n)
    {
        int32_t at = cnt;
        if (n <= 0)
            return at;
        reserve(cnt + n);
        std::memset(static_cast<void*>(items + cnt), 0, sizeof(T) * static_cast<size_t>(n));
        cnt += n;
        return at;
    }

    // Drops items from the end (n not above count).
    void truncate(int32_t newCount)
    {
        if (newCount >= 0 && newCount < cnt)
            cnt = newCount;
    }

    // The capacity the policy gives for a requested number of items.
    static int32_t normalised(int32_t requested)
    {
        int64_t n = std::max<int64_t>(requested, N);
        int64_t bytes = n * static_cast<int64_t>(sizeof(T));
        bytes = (bytes + pageBytes - 1) / pageBytes * pageBytes;
        return static_cast<int32_t>(bytes / static_cast<int64_t>(sizeof(T)));
    }

    static int32_t stepFor(int32_t capacity)
    {
        return std::min<int32_t>(capacity, maxStepBytes / static_cast<int32_t>(sizeof(T)));
    }

protected:
    T* items = nullptr;
    int32_t cnt = 0;
    int32_t cap = 0;
    int32_t stp = N;

private:
    void reallocate(int32_t newCap)
    {
        void* block = std::malloc(sizeof(T) * static_cast<size_t>(newCap));
        if (!block)
            throw std::bad_alloc();
        if (cnt > 0)
            std::memcpy(block, items, sizeof(T) * static_cast<size_t>(std::min(cnt, newCap)));
        std::free(items);
        items = static_cast<T*>(block);
        cap = newCap;
    }

    void release()
    {
        std::free(items);
        items = nullptr;
        cnt = 0;
        cap = 0;
        stp = N;
    }

    void copyFrom(const ItemSet& other)
    {
        cnt = 0;
        cap = 0;
        stp = other.stp;
        if (other.cap > 0) {
            reallocate(other.cap);
            std::memcpy(static_cast<void*>(items), other.items,
                        sizeof(T) * static_cast<size_t>(other.cnt));
        }
        cnt = other.cnt;
    }

    void takeFrom(ItemSet& other)
    {
        items = other.items;
        cnt = other.cnt;
        cap = other.cap;
        stp = other.stp;
        other.items = nullptr;
        other.cnt = 0;
        other.cap = 0;
        other.stp = N;
    }
};

}  // namespace magma
