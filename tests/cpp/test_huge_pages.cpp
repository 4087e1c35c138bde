// Large element vectors are advised to be huge pages, whichever member
// allocates them, and the helpers that allocate them keep the elements.

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

using Tarn::Tensor;
using namespace TarnTest;

namespace {

// Whether the kernel takes huge-page advice at all.
bool hugePagesAdvisable()
{
    // Only the bracketed entry of this setting is the active mode, so any mode but "[never]" can
    // take advice; smaps must also be readable, or advisedHuge could never find the flag and every
    // case would fail.
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    return std::getline(setting, text) && text.find("[never]") == std::string::npos
           && std::ifstream("/proc/self/smaps").good();
}

// Whether the mapping that holds address carries the huge-page advice (the
// flag "hg" of /proc/self/smaps).
bool advisedHuge(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    // Walks smaps in order: each header line "begin-end ..." decides whether the field lines after
    // it belong to the mapping that holds the address, and the first VmFlags line seen while
    // inside it gives the answer.
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        // Field lines such as "Rss:" fail the hex read or the dash check and fall through to the
        // VmFlags test; every header line resets inside, so an address that lies in no mapping
        // yields false.
        if (range >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= at && at < end;
        }
        else if (inside && line.rfind("VmFlags:", 0) == 0) {
            // The appended space lets "hg" match as the last flag, and the spaces on both sides
            // keep it from matching inside a longer flag name.
            return (line + " ").find(" hg ") != std::string::npos;
        }
    }
    return false;
}

// 16 MiB of floats: several whole huge pages inside any buffer of them.
constexpr unsigned int kLarge = 4u << 20;

TEST(HugePages, EveryLargeElementVectorIsAdvised)
{
    if (!hugePagesAdvisable())
        GTEST_SKIP() << "no transparent huge pages here";
    const std::vector<float> values(kLarge, 1.5f);
    const std::vector<unsigned int> dims{kLarge};
    std::stringstream saved;
    // The tensor is serialized once, before the cases run, so the load case reads a large stream
    // without building it again.
    Tensor<float>(dims, 2.5f).save(saved);

    struct Case {
        const char* name;
        std::function<Tensor<float>()> make;
    };
    const Case cases[] = {
        {"from a value", [&] { return Tensor<float>(dims, 1.5f); }},
        {"from raw elements", [&] { return Tensor<float>(dims, values.data()); }},
        {"from a vector", [&] { return Tensor<float>(dims, values); }},
        {"clone", [&] { return Tensor<float>(dims, 1.5f).clone(); }},
        {"rows copy", [&] { return Tensor<float>({2, kLarge / 2}, 1.0f).rows(0, 1, 0); }},
        {"assign", [&] { Tensor<float> t; t.assign(dims, 3.0f); return t; }},
        {"resize", [&] { Tensor<float> t({1}, 0.0f); t.resize(dims); return t; }},
        {"append", [&] { Tensor<float> t({1}, 0.0f); t.append(values); return t; }},
        {"pending block", [&] { return Tarn::tensor_cast<float>(Tensor<int>(dims, 1)); }},
        {"load", [&] {
             Tensor<float> t;
             std::stringstream stream(saved.str());
             t.load(stream);
             return t;
         }},
    };
    for (const Case& c : cases) {
        const Tensor<float> tensor = c.make();
        // The bound is kLarge / 2 because the rows case keeps one of two rows of 2097152 elements;
        // it also guarantees that the middle element probed below exists.
        ASSERT_GE(tensor.size(), kLarge / 2) << c.name;
        EXPECT_TRUE(advisedHuge(&*tensor.begin() + tensor.size() / 2)) << c.name;
    }
}

TEST(HugePages, HelpersAllocateOnceAndKeepTheElements)
{
    // elementVector is expected to return no elements, only room for them: the capacity is
    // reserved up front.
    std::vector<int> fresh = Tarn::detail::elementVector<int>(kLarge);
    EXPECT_TRUE(fresh.empty());
    EXPECT_GE(fresh.capacity(), kLarge);

    const std::vector<int> source{1, 2, 3, 4, 5};
    // copyElements takes a start iterator and a count: from rbegin with 4 it copies 5, 4, 3, 2,
    // and a capacity of exactly 4 shows it allocates once, to size.
    const std::vector<int> copy = Tarn::detail::copyElements<int>(source.rbegin(), 4);
    EXPECT_EQ(copy, (std::vector<int>{5, 4, 3, 2}));
    EXPECT_EQ(copy.capacity(), 4u);

    std::vector<int> grown = source;
    Tarn::detail::growElements(grown, 6);  // at least doubles: repeated growth stays linear
    EXPECT_EQ(grown, source);
    // Five elements held in a capacity of 5, asked for 6: doubling gives at least 10.
    EXPECT_GE(grown.capacity(), 10u);
    const int* before = grown.data();
    Tarn::detail::growElements(grown, 10);  // room enough: nothing moves
    EXPECT_EQ(grown.data(), before);

    std::vector<bool> bits{true, false};
    // vector<bool> is checked on its own because its packed bits are a separate specialization;
    // reserving must keep both bits.
    Tarn::detail::reserveElements(bits, 1000);
    EXPECT_EQ(bits, (std::vector<bool>{true, false}));
    EXPECT_GE(bits.capacity(), 1000u);
}

}  // namespace
