#pragma once

#include <vector>

namespace Tarn {

// Polymorphic base of the storage blocks, so that a conversion cache can hold
// blocks of any element type side by side.
class BaseDataTensor {
public:
    virtual ~BaseDataTensor() {}
};

// The elements of one or more tensors, shared through std::shared_ptr. A block
// made from a count allocates nothing until its elements are first used.
template <class T>
class DataTensor : public BaseDataTensor {
public:
    // Element count the block must have before its elements are next used;
    // 0 when nothing is pending.
    unsigned int pendingSize;
    // The elements (a bit-packed std::vector<bool> for bool).
    std::vector<T> elements;

    explicit DataTensor(unsigned int size) : pendingSize(size) {}
    explicit DataTensor(const std::vector<T>& values) : pendingSize(0), elements(values) {}
    explicit DataTensor(std::vector<T>&& values) noexcept
        : pendingSize(0), elements(std::move(values)) {}

    ~DataTensor() override {}

    // Applies the pending size (new elements value-initialised) and returns
    // the elements. Every access to the elements goes through it.
    std::vector<T>& materialize()
    {
        if (pendingSize != 0) {
            elements.resize(pendingSize);
            pendingSize = 0;
        }
        return elements;
    }
};

}  // namespace Tarn
