#pragma once
// Shared helpers of the C++ tests: the element-type lists as GoogleTest type
// lists, sample values and tensors of them, views over blocks, a snapshot of
// a tensor to check that it was left as it was, and the check that a call
// throws with a given message.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Tarn.h"

namespace TarnTest {

using AllElementTypes = ::testing::Types<TARN_ELEMENT_TYPE_LIST>;
using PythonElementTypes = ::testing::Types<TARN_PYTHON_TYPE_LIST>;

using Dims = std::vector<unsigned int>;

// ---------------------------------------------------------------------------
// Sample values

// The values sample() gives. Distinct serves most tests; the other two differ
// from it only where those tests need what Distinct cannot give.
enum class Pattern {
    // Different k give different values for every type but bool, which
    // alternates, so that neighbouring elements always differ.
    Distinct,
    // As Distinct, but bool follows an irregular bit pattern, so that a bit
    // copied to the wrong place shows (alternation hides a shift by two).
    IrregularBools,
    // As Distinct, but std::vector<unsigned int> elements are empty: the
    // binary stream holds only empty ones.
    Storable,
};

// A value of T that depends on k, after the pattern.
template <class T, Pattern pattern = Pattern::Distinct>
T sample(int k)
{
    if constexpr (std::is_same<T, bool>::value) {
        if constexpr (pattern == Pattern::IrregularBools)
            return ((0x2C6B5A93u >> (k % 32)) & 1u) != 0;
        else
            return k % 2 == 0;
    }
    else if constexpr (std::is_same<T, half_float::half>::value) {
        return half_float::half(static_cast<float>(k + 1));
    }
    else if constexpr (std::is_arithmetic<T>::value) {
        return static_cast<T>(k + 1);
    }
    else if constexpr (std::is_same<T, Tarn::UIntVector>::value) {
        if constexpr (pattern == Pattern::Storable)
            return Tarn::UIntVector();
        else
            return Tarn::UIntVector{static_cast<unsigned int>(k), static_cast<unsigned int>(k + 1)};
    }
    else if constexpr (std::is_same<T, Tarn::ComplexDouble>::value) {
        return Tarn::ComplexDouble(k + 1, -k);
    }
    else {
        return T(static_cast<typename T::first_type>(k + 1),
                 static_cast<typename T::second_type>(k));
    }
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

// sample(k) for every k of the list, in its order.
template <class T, Pattern pattern = Pattern::Distinct>
std::vector<T> samplesAt(const std::vector<int>& ks)
{
    std::vector<T> values;
    values.reserve(ks.size());
    for (int k : ks)
        values.push_back(sample<T, pattern>(k));
    return values;
}

// sample(first), sample(first + 1), ..., count of them.
template <class T, Pattern pattern = Pattern::Distinct>
std::vector<T> samples(int first, int count)
{
    return samplesAt<T, pattern>(run(first, count));
}

// An owning tensor of the given dims holding sample(first), sample(first + 1),
// ... whose element vector has no spare room, so that any growth moves it.
template <class T, Pattern pattern = Pattern::Distinct>
Tarn::Tensor<T> sequence(const Dims& dims, int first = 0)
{
    const unsigned int count = Tarn::BaseTensor::computeSizes(dims, "test").elementCount;
    Tarn::Tensor<T> tensor(dims, samples<T, pattern>(first, static_cast<int>(count)));
    tensor.storage->elements.shrink_to_fit();
    return tensor;
}

// A one-dimensional tensor holding the values.
template <class T>
Tarn::Tensor<T> tensorOf(std::vector<T> values)
{
    const auto count = static_cast<unsigned int>(values.size());
    return Tarn::Tensor<T>({count}, std::move(values));
}

// The elements of a tensor's own range, from begin() to end().
template <class T>
std::vector<T> ownElements(const Tarn::Tensor<T>& tensor)
{
    return std::vector<T>(tensor.begin(), tensor.end());
}

// ---------------------------------------------------------------------------
// Views over blocks

// A tensor of the given dims over the elements offset .. offset + count - 1
// of the block, with the slice size that follows from the dims and the given
// validity flag (a new one by default). Neither the dims nor the block need
// match count: this makes the views that no member would.
template <class T>
Tarn::Tensor<T> viewOf(const std::shared_ptr<Tarn::DataTensor<T>>& block, const Dims& dims,
                       unsigned int offset, unsigned int count,
                       const std::shared_ptr<std::vector<char>>& flags =
                           std::make_shared<std::vector<char>>(1, 0))
{
    const unsigned int slice = Tarn::BaseTensor::computeSizes(dims, "test").sliceSize;
    return Tarn::Tensor<T>(dims, block, flags, offset, count, slice);
}

// The same over source's block, sharing its validity flag.
template <class T>
Tarn::Tensor<T> viewOf(const Tarn::Tensor<T>& source, const Dims& dims, unsigned int offset,
                       unsigned int count)
{
    return viewOf(source.storage, dims, offset, count, source.validFlags);
}

// A tensor of the given dims, with the element count that follows from them,
// over a new block that holds no elements and has the pending size given:
// with 0, its shape can be far larger than any memory; with the element
// count, its first element access gives it value-initialised elements.
template <class T>
Tarn::Tensor<T> overNewBlock(const Dims& dims, unsigned int pendingSize)
{
    return viewOf(std::make_shared<Tarn::DataTensor<T>>(pendingSize), dims, 0,
                  Tarn::BaseTensor::computeSizes(dims, "test").elementCount);
}

// ---------------------------------------------------------------------------
// Snapshots

// All that a member may change of a tensor, read without applying a pending
// size.
template <class T>
struct Snapshot {
    Dims dims;
    unsigned int elementCount;
    unsigned int sliceSize;
    unsigned int storageOffset;
    const Tarn::DataTensor<T>* block;
    const void* elementMemory;  // where the block's elements lie; null for bool
    unsigned int pendingSize;
    std::vector<T> elements;

    explicit Snapshot(const Tarn::Tensor<T>& t)
        : dims(t.dimensions),
          elementCount(t.elementCount),
          sliceSize(t.sliceSize),
          storageOffset(t.storageOffset),
          block(t.storage.get()),
          elementMemory(nullptr),
          pendingSize(t.storage->pendingSize),
          elements(t.storage->elements)
    {
        if constexpr (!std::is_same<T, bool>::value)
            elementMemory = t.storage->elements.data();
    }
};

// Expects after to hold what before held: the same dims, sizes, offset,
// pending size and elements, wherever they lie.
template <class T>
void expectSameContents(const Snapshot<T>& after, const Snapshot<T>& before)
{
    EXPECT_EQ(after.dims, before.dims);
    EXPECT_EQ(after.elementCount, before.elementCount);
    EXPECT_EQ(after.sliceSize, before.sliceSize);
    EXPECT_EQ(after.storageOffset, before.storageOffset);
    EXPECT_EQ(after.pendingSize, before.pendingSize);
    EXPECT_TRUE(after.elements == before.elements);
}

// Expects t to be as it was when before was taken: the same contents in the
// same block, whose elements have not moved.
template <class T>
void expectUnchanged(const Tarn::Tensor<T>& t, const Snapshot<T>& before)
{
    const Snapshot<T> after(t);
    expectSameContents(after, before);
    EXPECT_EQ(after.block, before.block);
    EXPECT_EQ(after.elementMemory, before.elementMemory);
}

// ---------------------------------------------------------------------------
// Exceptions

enum class Match { Exact, Prefix };

// Runs call, which must throw E whose message is message (with Match::Prefix:
// begins with it).
template <class E, class Call>
void expectThrowWithMessage(Call&& call, const std::string& message, Match match = Match::Exact)
{
    try {
        call();
        ADD_FAILURE() << "expected an exception with message: " << message;
    }
    catch (const E& e) {
        const std::string what = e.what();
        if (match == Match::Prefix)
            EXPECT_EQ(what.substr(0, message.size()), message) << what;
        else
            EXPECT_EQ(what, message);
    }
}

// As expectThrowWithMessage, and t must be left exactly as it was.
template <class E, class T, class Call>
void expectRefused(const Tarn::Tensor<T>& t, Call&& call, const std::string& message,
                   Match match = Match::Exact)
{
    const Snapshot<T> before(t);
    expectThrowWithMessage<E>(std::forward<Call>(call), message, match);
    expectUnchanged(t, before);
}

}  // namespace TarnTest
