// The text form of tensors of the eleven element types of the Python classes.

#include <cmath>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "TestSupport.h"

using Tarn::Tensor;
using namespace TarnTest;

namespace {

template <class T>
std::string text(const Tensor<T>& tensor)
{
    std::ostringstream stream;
    stream << tensor;
    return stream.str();
}

// A tensor of dims whose element k is k.
template <class T>
Tensor<T> counting(const Dims& dims)
{
    // Every element starts as T() and is then overwritten in storage order, so element k holds k.
    // For char types the values are the bytes 0, 1, 2 and so on.
    Tensor<T> t(dims, T());
    T value = T();
    for (T& element : t.data())
        element = value++;
    return t;
}

struct LayoutCase {
    Dims dims;
    std::string text;
};

TEST(OpsText, LayoutFollowsTheDims)
{
    // The first dim is the number of elements on a line and the second is the number of lines, so
    // {2, 3} gives three lines of two. Each further dim adds a labelled block. In {1, 1, 2, 2} the
    // label lists the outer index first and repeats only the inner index when just that index
    // changes: "[0][0]", "[1]", "[1][0]", "[1]". A zero-sized line dim still writes its empty
    // lines, and a zero line count writes nothing.
    const std::vector<LayoutCase> cases = {
        {{}, "\n"},
        {{0}, "\n"},
        {{3}, "0 1 2 \n"},
        {{2, 3}, "0 1 \n2 3 \n4 5 \n"},
        {{0, 2}, "\n\n"},
        {{3, 0}, ""},
        {{2, 2, 2}, "[0]:\n0 1 \n2 3 \n[1]:\n4 5 \n6 7 \n"},
        {{2, 0, 2}, "[0]:\n[1]:\n"},
        {{2, 2, 0}, ""},
        {{0, 2, 2}, "[0]:\n\n\n[1]:\n\n\n"},
        {{1, 1, 2, 2}, "[0][0]:\n0 \n[1]:\n1 \n[1][0]:\n2 \n[1]:\n3 \n"},
        {{2, 1, 1, 2}, "[0][0]:\n0 1 \n[1][0]:\n2 3 \n"},
        {{1, 1, 1, 2, 2}, "[0][0][0]:\n0 \n[1][0]:\n1 \n[1][0][0]:\n2 \n[1][0]:\n3 \n"},
        {{2, 1, 0, 2}, "[0][1]"},
        {{1, 1, 2, 0, 1}, "[0]"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.dims));
        EXPECT_EQ(text(counting<int>(c.dims)), c.text);
    }
}

TEST(OpsText, AnyNumberOfDims)
{
    // Written in one pass, without descending once per dimension.
    const std::size_t n = 200000;
    std::string expected;
    // With n dims the first two form the lines, so the label holds n - 2 copies of "[0]": 199998
    // of them here.
    for (std::size_t k = 2; k < n; ++k)
        expected += "[0]";
    EXPECT_EQ(text(Tensor<int>(Dims(n, 1), 7)), expected + ":\n7 \n");
}

// The expected text of one element and its space: numbers in decimal, char
// and unsigned char as the raw byte.
template <class T>
std::string shown(int value)
{
    // Char types show the byte itself, so 65 appears as "A". Every other type shows decimal
    // digits.
    if (std::is_same<T, char>::value || std::is_same<T, unsigned char>::value)
        return std::string(1, static_cast<char>(value)) + " ";
    return std::to_string(value) + " ";
}

template <class T>
class OpsTextTest : public ::testing::Test {};
TYPED_TEST_SUITE(OpsTextTest, PythonElementTypes);

TYPED_TEST(OpsTextTest, ElementsGoOutAsTheStreamWritesTheirType)
{
    using T = TypeParam;
    const Tensor<T> t(Dims{3}, std::vector<T>{T(65), T(66), T(97)});
    EXPECT_EQ(text(t), shown<T>(65) + shown<T>(66) + shown<T>(97) + "\n");

    // A view shows its own elements.
    const Tensor<T> cube = counting<T>({2, 2, 2});
    // The view cube[1] holds elements 4 to 7 of the counting cube, written as a 2 x 2 matrix.
    EXPECT_EQ(text(cube[1]), shown<T>(4) + shown<T>(5) + "\n" + shown<T>(6) + shown<T>(7) + "\n");

    // A pending block is applied and shows zeros.
    const Tensor<T> pending = overNewBlock<T>({2, 2}, 4);
    EXPECT_EQ(text(pending), shown<T>(0) + shown<T>(0) + "\n" + shown<T>(0) + shown<T>(0) + "\n");
}

TYPED_TEST(OpsTextTest, ElementsThatAreGoneAreRefusedBeforeAnythingIsWritten)
{
    using T = TypeParam;
    Tensor<T> parent = counting<T>({2, 2, 2});
    const Tensor<T> view = parent[1];
    // Shrinking the parent leaves four elements, so the view's elements at offset 4, four long,
    // fall outside the block.
    parent.resize(Dims{2, 2});
    std::ostringstream gone;
    expectThrowWithMessage<std::runtime_error>(
        [&] { gone << view; },
        "Tarn::operator<<(): tensor elements (4 + 4) lie outside the storage block (4)\n");
    // Nothing may reach the stream: the check runs before any element is written.
    EXPECT_EQ(gone.str(), "");
    EXPECT_EQ(text(parent), shown<T>(0) + shown<T>(1) + "\n" + shown<T>(2) + shown<T>(3) + "\n");

    // Dims that claim more elements than a hand-made view has.
    const Tensor<T> lying = viewOf(parent, {2, 2}, 0, 3);
    std::ostringstream stream;
    expectThrowWithMessage<std::runtime_error>(
        [&] { stream << lying; },
        "Tarn::operator<<(): dims (2 2 ) describe more elements than the tensor's 3\n");
    EXPECT_EQ(stream.str(), "");
}

struct FloatCase {
    double value;
    std::string text;
};

TEST(OpsText, FloatingElementsUseTheDefaultDoubleFormat)
{
    // The default precision is 6, so 1234567 becomes 1.23457e+06. Each value is exact in float, so
    // float and double give the same text.
    const std::vector<FloatCase> cases = {
        {1.5, "1.5"},
        {2.0, "2"},
        {-3.0, "-3"},
        {1234567.0, "1.23457e+06"},
        {0.00001, "1e-05"},
        {1e20, "1e+20"},
        {0.0, "0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text(Tensor<double>({1}, c.value)), c.text + " \n");
        EXPECT_EQ(text(Tensor<float>({1}, static_cast<float>(c.value))), c.text + " \n");
    }
    // A float is widened to double: 0.1f shows 0.1, not its binary digits,
    // and keeps more digits than a float has when the stream asks for them.
    EXPECT_EQ(text(Tensor<float>({1}, 0.1f)), "0.1 \n");
    std::ostringstream precise;
    // A precision of 17 shows the exact binary value of 0.1f once it is widened to double.
    precise << std::setprecision(17) << Tensor<float>({1}, 0.1f);
    EXPECT_EQ(precise.str(), "0.10000000149011612 \n");
    EXPECT_EQ(text(Tensor<float>({2, 3}, 1.5f)), "1.5 1.5 \n1.5 1.5 \n1.5 1.5 \n");
}

TEST(OpsText, IntegerElementsAtTheirLimits)
{
    EXPECT_EQ(text(Tensor<short>({2}, std::vector<short>{-32768, 32767})), "-32768 32767 \n");
    EXPECT_EQ(text(Tensor<int>({1}, -7)), "-7 \n");
    EXPECT_EQ(text(Tensor<unsigned int>({1}, 4294967295u)), "4294967295 \n");
    EXPECT_EQ(text(Tensor<long>({1}, std::numeric_limits<long>::min())), "-9223372036854775808 \n");
    EXPECT_EQ(text(Tensor<unsigned long>({1}, std::numeric_limits<unsigned long>::max())),
              "18446744073709551615 \n");
    EXPECT_EQ(text(Tensor<long long>({1}, std::numeric_limits<long long>::min())),
              "-9223372036854775808 \n");
    EXPECT_EQ(text(Tensor<unsigned long long>({1}, std::numeric_limits<unsigned long long>::max())),
              "18446744073709551615 \n");
}

TEST(OpsText, ByteElementsAreWrittenRaw)
{
    // The length argument keeps the leading NUL byte, which a plain literal would end the string
    // at.
    EXPECT_EQ(text(Tensor<char>({2}, std::vector<char>{'\0', 'a'})), std::string("\0 a \n", 5));
    EXPECT_EQ(text(Tensor<unsigned char>({2}, std::vector<unsigned char>{200, 65})), "\xc8 A \n");
    // A newline element is written as a raw byte, so the line appears split in two.
    EXPECT_EQ(text(Tensor<char>({1}, '\n')), "\n \n");
}

TEST(OpsText, TheStreamsFormatApplies)
{
    std::ostringstream hex;
    hex << std::hex << Tensor<int>({2}, std::vector<int>{255, 16});
    EXPECT_EQ(hex.str(), "ff 10 \n");
    std::ostringstream fixed;
    // Fixed format with two digits rounds 3.14159 to 3.14. The dims {1, 2} give two lines of one
    // element each.
    fixed << std::fixed << std::setprecision(2) << Tensor<double>({1, 2}, 3.14159);
    EXPECT_EQ(fixed.str(), "3.14 \n3.14 \n");
    std::ostringstream labels;
    // The hex flag also reaches the labels. Block index 10 shows as "[a]" and element 10 as "a",
    // and the last 8 characters are "[a]:\na \n".
    labels << std::hex << counting<int>({1, 1, 11});
    EXPECT_EQ(labels.str().substr(labels.str().size() - 8), "[a]:\na \n");
}

}  // namespace
