#pragma once
// Helpers of the binary stream tests: storable sample values, records as byte
// strings, a stream that promises nothing in advance, and a check that a
// refused load left a tensor exactly as it was.

#include <algorithm>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <vector>

#include "TestSupport.h"

namespace TarnTest {

// sample(first), ... sample(first + count - 1), except that the elements of
// std::vector<unsigned int> are empty: the stream holds only empty ones.
template <class T>
std::vector<T> storableSamples(int first, int count)
{
    if constexpr (std::is_same<T, Tarn::UIntVector>::value)
        return std::vector<T>(count);
    else
        return samples<T>(first, count);
}

template <class T>
Tarn::Tensor<T> storableSequence(const std::vector<unsigned int>& dims, int first = 0)
{
    const unsigned int count = Tarn::BaseTensor::computeSizes(dims, "test").elementCount;
    return Tarn::Tensor<T>(dims, storableSamples<T>(first, static_cast<int>(count)));
}

// The record that save writes for tensor.
inline std::string record(const Tarn::BaseTensor& tensor)
{
    std::ostringstream stream;
    tensor.save(stream);
    return stream.str();
}

// Bytes from a list of values 0 to 255.
inline std::string bytes(std::initializer_list<int> values)
{
    std::string result;
    for (int v : values)
        result.push_back(static_cast<char>(v));
    return result;
}

// A read-only stream buffer over a string that hands out at most three bytes
// at a time and never tells how many are left, as a pipe would.
class TrickleBuffer : public std::streambuf {
public:
    explicit TrickleBuffer(std::string data) : data_(std::move(data)) {}

protected:
    int_type underflow() override
    {
        if (position_ >= data_.size())
            return traits_type::eof();
        const std::size_t n = std::min<std::size_t>(sizeof piece_, data_.size() - position_);
        std::memcpy(piece_, data_.data() + position_, n);
        position_ += n;
        setg(piece_, piece_, piece_ + n);
        return traits_type::to_int_type(piece_[0]);
    }

private:
    std::string data_;
    std::size_t position_ = 0;
    char piece_[3];
};

// What a refused load must leave unchanged.
struct Snapshot {
    std::vector<unsigned int> dims;
    unsigned int elementCount, sliceSize, storageOffset;
    const void* block;
    const void* elementMemory;  // null for bool
    std::string elementsRecord;
};

template <class T>
Snapshot snapshot(const Tarn::Tensor<T>& t)
{
    const void* memory = nullptr;
    if constexpr (!std::is_same<T, bool>::value)
        memory = t.storage->elements.data();
    return {t.dims(), t.elementCount, t.sliceSize, t.storageOffset, t.storage.get(), memory,
            t.storageOffset == 0 && t.elementCount == t.storage->elements.size() ? record(t) : ""};
}

template <class T>
void expectUnchanged(const Tarn::Tensor<T>& t, const Snapshot& before)
{
    const Snapshot after = snapshot(t);
    EXPECT_EQ(after.dims, before.dims);
    EXPECT_EQ(after.elementCount, before.elementCount);
    EXPECT_EQ(after.sliceSize, before.sliceSize);
    EXPECT_EQ(after.storageOffset, before.storageOffset);
    EXPECT_EQ(after.block, before.block);
    EXPECT_EQ(after.elementMemory, before.elementMemory);
    EXPECT_EQ(after.elementsRecord, before.elementsRecord);
}

}  // namespace TarnTest
