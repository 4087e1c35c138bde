// Random input for load: random bytes and mutated valid records. Every input
// must either load into a consistent tensor or be refused with the tensor left
// as it was; the sanitizer build reports any read or write out of bounds.

#include <cstdint>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "StreamTestSupport.h"

using Tarn::Tensor;
using namespace TarnTest;

namespace {

constexpr int iterationsPerType = 400;

// A record header of up to three small dims followed by random bytes: enough
// structure for the random bytes to reach the element slots now and then.
std::string randomInput(std::mt19937& random)
{
    std::string data;
    if (random() % 2 == 0) {
        const unsigned nbDims = random() % 4;
        std::uint32_t count = nbDims == 0 ? 0 : 1;
        std::vector<std::uint32_t> fields{nbDims};
        for (unsigned k = 0; k < nbDims; ++k) {
            fields.push_back(random() % 4);
            count *= fields.back();
        }
        fields.push_back(random() % 8 == 0 ? static_cast<std::uint32_t>(random()) : count);
        for (std::uint32_t field : fields)
            for (int b = 0; b < 4; ++b)
                data.push_back(static_cast<char>(field >> (8 * b)));
    }
    const std::size_t extra = random() % 200;
    for (std::size_t k = 0; k < extra; ++k)
        data.push_back(static_cast<char>(random()));
    return data;
}

// A valid record with a few bytes overwritten, inserted, removed or cut off.
template <class T>
std::string mutatedRecord(std::mt19937& random)
{
    const std::vector<unsigned int> shapes[] = {{}, {3}, {2, 3}, {1, 2, 2}, {4, 0}};
    std::string data = record(sequence<T, storable>(shapes[random() % 5], random() % 50));
    const int mutations = 1 + random() % 3;
    for (int m = 0; m < mutations && !data.empty(); ++m) {
        const std::size_t at = random() % data.size();
        switch (random() % 4) {
        case 0: data[at] = static_cast<char>(random()); break;
        case 1: data[at] = static_cast<char>(data[at] ^ (1 << (random() % 8))); break;
        case 2: data.insert(at, 1, static_cast<char>(random())); break;
        default: data.resize(at); break;
        }
    }
    return data;
}

template <class T>
class StreamFuzz : public ::testing::Test {};
TYPED_TEST_SUITE(StreamFuzz, AllElementTypes);

TYPED_TEST(StreamFuzz, LoadOfRandomInputIsConsistentOrRefused)
{
    using T = TypeParam;
    std::mt19937 random(20240611);
    int loaded = 0;
    for (int iteration = 0; iteration < iterationsPerType; ++iteration) {
        const std::string data = random() % 2 == 0 ? randomInput(random) : mutatedRecord<T>(random);
        Tensor<T> target = random() % 2 == 0 ? Tensor<T>() : sequence<T, storable>({2, 3});
        const Snapshot<T> before(target);
        std::istringstream stream(data);
        try {
            target.load(stream);
        }
        catch (const std::runtime_error&) {
            expectUnchanged(target, before);
            continue;
        }
        catch (const std::length_error&) {
            expectUnchanged(target, before);
            continue;
        }
        ++loaded;
        // A loaded tensor covers its block, and saving it gives a record
        // that loads back to the same record.
        ASSERT_EQ(target.storageOffset, 0u);
        ASSERT_EQ(target.storage->elements.size(), target.size());
        ASSERT_EQ(Tarn::BaseTensor::computeSizes(target.dims(), "test").elementCount, target.size());
        const std::string saved = record(target);
        ASSERT_LE(saved.size(), data.size());
        Tensor<T> again;
        std::istringstream savedStream(saved);
        again.load(savedStream);
        ASSERT_EQ(record(again), saved);
    }
    EXPECT_GT(loaded, 0);
}

}  // namespace
