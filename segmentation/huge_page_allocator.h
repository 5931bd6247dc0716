#pragma once
// An allocator for large grids that are filled once and then read all over: blocks of 2 MB or
// more are given 2 MB pages where the system offers them, so that the first fill takes one page
// fault per 2 MB instead of per 4 KB and scattered reads miss the TLB less.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

template <class T>
struct huge_page_allocator {
    using value_type = T;
    static constexpr std::size_t page = std::size_t{2} << 20;

    huge_page_allocator() = default;
    template <class U>
    huge_page_allocator(const huge_page_allocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T) - page)
            throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < page) {
            if (void* p = std::malloc(bytes))
                return static_cast<T*>(p);
            throw std::bad_alloc();
        }
        const std::size_t rounded = (bytes + page - 1) / page * page;
        void* p = std::aligned_alloc(page, rounded);
        if (!p)
            throw std::bad_alloc();
        madvise(p, rounded, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    template <class U>
    bool operator==(const huge_page_allocator<U>&) const noexcept
    {
        return true;
    }
};
