#pragma once

#include <cstring>
#include <new>
#include <type_traits>

#include <sys/mman.h>

// One T, zero-filled, on memory pages of its own. The kernel hands out such pages only when they are
// first written, so the parts of a large fixed record that a day never uses (the key queues' call
// times, a quiet counter's queue) take no memory at all. Copies copy the content.
template <typename T> class PagedBlock
{
    static_assert(std::is_trivially_copyable_v<T>, "the content is copied and zero-filled as bytes");

public:
    PagedBlock() : m_p(allocate()) {}
    PagedBlock(const PagedBlock& other) : m_p(allocate()) { std::memcpy(m_p, other.m_p, sizeof(T)); }
    PagedBlock& operator=(const PagedBlock& other)
    {
        if (this != &other)
            std::memcpy(m_p, other.m_p, sizeof(T));
        return *this;
    }
    ~PagedBlock() { ::munmap(m_p, sizeof(T)); }

    T* get() { return m_p; }
    const T* get() const { return m_p; }
    T* operator->() { return m_p; }
    const T* operator->() const { return m_p; }
    bool operator==(const PagedBlock& other) const { return std::memcmp(m_p, other.m_p, sizeof(T)) == 0; }

private:
    static T* allocate()
    {
        void* p = ::mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return new (p) T; // no initializer: the fresh pages' zeros are the content, and stay untouched
    }

    T* m_p;
};
