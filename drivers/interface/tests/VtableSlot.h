// Where a virtual operation stands in its class's table, for tests that pin the binary contract.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte offset of
// its slot in the virtual table.
template <typename F>
long SlotOf(F member) {
    struct Repr {
        ptrdiff_t ptr;
        ptrdiff_t adj;
    };
    static_assert(sizeof(F) == sizeof(Repr));
    Repr repr;
    std::memcpy(&repr, &member, sizeof repr);
    EXPECT_EQ(repr.ptr % static_cast<ptrdiff_t>(sizeof(void*)), 1) << "not a virtual function";
    return static_cast<long>((repr.ptr - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}
