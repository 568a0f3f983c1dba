// A growable list of owned pointers that grows by exactly one element per append.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Keeps heap objects in a malloc'ed block of pointers. append() copies the old pointers into a
// block one slot larger, and the destructor deletes the objects before it frees the block, so each
// element must come from plain new. Both index operators throw a string literal for an index
// outside 0 to size() - 1.
template <typename T>
class PointerArray {
public:
    PointerArray() = default;
    PointerArray(const PointerArray&) = delete;
    PointerArray& operator=(const PointerArray&) = delete;

    ~PointerArray()
    {
        for (int32_t i = 0; i < count; ++i)
            delete elements[i];
        std::free(elements);
    }

    int32_t size() const { return count; }

    // Reallocates the array one element larger; the list takes ownership.
    void append(T* element)
    {
        T** grown = static_cast<T**>(std::malloc(sizeof(T*) * (count + 1)));
        if (!grown) {
            // Ownership has already passed to the list, so the element is freed here; the old
            // block and count are still intact.
            delete element;
            throw 0;
        }
        if (count > 0)
            std::memcpy(grown, elements, sizeof(T*) * count);
        grown[count] = element;
        std::free(elements);
        elements = grown;
        ++count;
    }

    T*& operator[](int32_t index)
    {
        check(index);
        return elements[index];
    }

    T* operator[](int32_t index) const
    {
        check(index);
        return elements[index];
    }

private:
    void check(int32_t index) const
    {
        if (index < 0 || index >= count)
            throw "Array index out of bound";
    }

    int32_t count = 0;
    T** elements = nullptr;
};
