#pragma once
// Helpers shared by the tests of the tensor operations.

#include <string>
#include <vector>

#include "TestSupport.h"

namespace TarnOpsTest {

using Dims = std::vector<unsigned int>;

// Runs call, which must throw E with exactly the message expected.
template <class E, class Call>
void expectThrowWithMessage(Call call, const std::string& expected)
{
    try {
        call();
        ADD_FAILURE() << "expected an exception with message: " << expected;
    }
    catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
}

// A tensor of dims over the elements offset .. offset+size-1 of source's block.
template <class T>
Tarn::Tensor<T> viewOf(const Tarn::Tensor<T>& source, const Dims& dims, unsigned int offset,
                       unsigned int size, unsigned int slice)
{
    return Tarn::Tensor<T>(dims, source.storage, source.validFlags, offset, size, slice);
}

}  // namespace TarnOpsTest
