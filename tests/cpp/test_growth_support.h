#pragma once
// Helpers shared by the growth tests (push_back and append).

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "TestSupport.h"

namespace GrowthTest {

using Dims = std::vector<unsigned int>;

// sample<T>(k), except that bool follows an irregular bit pattern, so that a
// bit copied to the wrong place shows.
template <class T>
T value(int k)
{
    if constexpr (std::is_same<T, bool>::value)
        return ((0x2C6B5A93u >> (k % 32)) & 1u) != 0;
    else
        return TarnTest::sample<T>(k);
}

// first, first + 1, ..., count of them.
inline std::vector<int> run(int first, int count)
{
    std::vector<int> ks;
    for (int k = first; k < first + count; ++k)
        ks.push_back(k);
    return ks;
}

// The lists one after the other.
inline std::vector<int> join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> ks;
    for (const std::vector<int>& part : parts)
        ks.insert(ks.end(), part.begin(), part.end());
    return ks;
}

// value(k) for every k of the list, in its order.
template <class T>
std::vector<T> valuesAt(const std::vector<int>& ks)
{
    std::vector<T> result;
    for (int k : ks)
        result.push_back(value<T>(k));
    return result;
}

// value(first), value(first + 1), ..., count of them.
template <class T>
std::vector<T> values(int first, int count)
{
    return valuesAt<T>(run(first, count));
}

// An owning tensor of the given dims holding value(first), value(first + 1), ...
// whose element vector has no spare room, so that any growth moves it.
template <class T>
Tarn::Tensor<T> tensorOf(const Dims& dims, int first = 0)
{
    const unsigned int count = Tarn::BaseTensor::computeSizes(dims, "test").elementCount;
    Tarn::Tensor<T> tensor(dims, values<T>(first, static_cast<int>(count)));
    tensor.data().shrink_to_fit();
    return tensor;
}

// A tensor of the given dims over the block, from offset, with sizes as
// given (they need not match the block).
template <class T>
Tarn::Tensor<T> viewOf(const Dims& dims, const std::shared_ptr<Tarn::DataTensor<T>>& block,
                       unsigned int offset, unsigned int count)
{
    const unsigned int slice =
        dims.empty() ? 0 : Tarn::BaseTensor::computeSizes(dims, "test").sliceSize;
    return Tarn::Tensor<T>(dims, block, std::make_shared<std::vector<char>>(1, 0), offset, count,
                           slice);
}

// A tensor of the given dims and sizes over a new, empty block: its shape can
// be far larger than any memory.
template <class T>
Tarn::Tensor<T> hollow(const Dims& dims)
{
    const auto block = std::make_shared<Tarn::DataTensor<T>>(std::vector<T>());
    return viewOf<T>(dims, block, 0, Tarn::BaseTensor::computeSizes(dims, "test").elementCount);
}

// All that a growth call may change, read without applying a pending size.
template <class T>
struct State {
    Dims dims;
    unsigned int elementCount;
    unsigned int sliceSize;
    unsigned int storageOffset;
    const Tarn::DataTensor<T>* block;
    unsigned int pendingSize;
    std::vector<T> elements;

    explicit State(const Tarn::Tensor<T>& t)
        : dims(t.dimensions),
          elementCount(t.elementCount),
          sliceSize(t.sliceSize),
          storageOffset(t.storageOffset),
          block(t.storage.get()),
          pendingSize(t.storage->pendingSize),
          elements(t.storage->elements)
    {
    }
};

template <class T>
void expectUnchanged(const Tarn::Tensor<T>& t, const State<T>& before)
{
    EXPECT_EQ(t.dimensions, before.dims);
    EXPECT_EQ(t.elementCount, before.elementCount);
    EXPECT_EQ(t.sliceSize, before.sliceSize);
    EXPECT_EQ(t.storageOffset, before.storageOffset);
    EXPECT_EQ(t.storage.get(), before.block);
    EXPECT_EQ(t.storage->pendingSize, before.pendingSize);
    EXPECT_TRUE(t.storage->elements == before.elements);
}

// Expects call to throw Error whose message is message (or, with prefixOnly,
// begins with it), and t to be left exactly as it was.
template <class Error, class T, class Call>
void expectRefused(const Tarn::Tensor<T>& t, Call call, const std::string& message,
                   bool prefixOnly = false)
{
    const State<T> before(t);
    try {
        call();
        ADD_FAILURE() << "expected a refusal: " << message;
    }
    catch (const Error& e) {
        const std::string what = e.what();
        if (prefixOnly)
            EXPECT_EQ(what.substr(0, message.size()), message) << what;
        else
            EXPECT_EQ(what, message);
    }
    expectUnchanged(t, before);
}

// Expects t to have the dims, the sizes that follow from them and, as its
// whole block, the elements value(k) for the ks given.
template <class T>
void expectGrown(const Tarn::Tensor<T>& t, const Dims& dims, const std::vector<int>& block)
{
    const Tarn::BaseTensor::Sizes sizes = Tarn::BaseTensor::computeSizes(dims, "test");
    EXPECT_EQ(t.dims(), dims);
    EXPECT_EQ(t.sliceSize, sizes.sliceSize);
    EXPECT_EQ(t.size(), sizes.elementCount);
    EXPECT_EQ(t.storage->pendingSize, 0u);
    EXPECT_EQ(t.data(), valuesAt<T>(block));
}

}  // namespace GrowthTest
