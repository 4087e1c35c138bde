#pragma once
// Helpers shared by the growth tests (push_back and append).

#include <vector>

#include "TestSupport.h"

namespace GrowthTest {

// The growth tests take their values from the pattern in which bool does not
// alternate: growth copies runs of elements, and a bit shifted by two places
// would go unseen in alternating bools.
constexpr TarnTest::Pattern irregularBools = TarnTest::Pattern::IrregularBools;

// Expects t to have the dims, the sizes that follow from them and, as its
// whole block, the elements sample(k) for the ks given.
template <class T>
void expectGrown(const Tarn::Tensor<T>& t, const TarnTest::Dims& dims,
                 const std::vector<int>& block)
{
    const Tarn::BaseTensor::Sizes sizes = Tarn::BaseTensor::computeSizes(dims, "test");
    EXPECT_EQ(t.dims(), dims);
    EXPECT_EQ(t.sliceSize, sizes.sliceSize);
    EXPECT_EQ(t.size(), sizes.elementCount);
    EXPECT_EQ(t.storage->pendingSize, 0u);
    EXPECT_EQ(t.data(), (TarnTest::samplesAt<T, irregularBools>(block)));
}

}  // namespace GrowthTest
