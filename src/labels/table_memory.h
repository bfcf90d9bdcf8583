// Memory for the label table's arrays: large arrays are aligned to huge pages and offered
// them, since lookups land anywhere in them; new elements are left uninitialised.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

// Returns memory for the table's arrays. An array of a huge page or more is rounded up to
// whole huge pages, aligned to them and offered huge pages. Throws std::bad_alloc.
void* allocate_table_memory(std::size_t bytes);

// Frees what allocate_table_memory returned for the same `bytes`.
void free_table_memory(void* memory, std::size_t bytes);

template <typename T>
struct TableAllocator {
    using value_type = T;
    TableAllocator() = default;
    template <typename U>
    TableAllocator(const TableAllocator<U>&) {}
    T* allocate(std::size_t count) {
        return static_cast<T*>(allocate_table_memory(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) { free_table_memory(memory, count * sizeof(T)); }
    // A new element is left uninitialised unless given a value: a slot is read only where its
    // tag says it is used, so zeroing a whole new table would be wasted work.
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const TableAllocator&, const TableAllocator&) { return true; }
};
