// The binary tensor stream: save and load.

#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "StreamTestSupport.h"

using Tarn::BaseTensor;
using Tarn::Tensor;
using namespace TarnTest;

namespace {

// Slot width of each element type in the record.
template <class T>
constexpr std::size_t slotWidth()
{
    // These are widths in the record, not in memory. long and unsigned long take 4 bytes, and
    // ULongLongCharPair, ULongLongIntPair and UIntVector take 12. UCharPair takes 2, and every
    // other type takes its own sizeof.
    if constexpr (std::is_same<T, Tarn::UIntVector>::value || std::is_same<T, Tarn::ULongLongCharPair>::value
                  || std::is_same<T, Tarn::ULongLongIntPair>::value)
        return 12;
    else if constexpr (std::is_same<T, Tarn::UCharPair>::value)
        return 2;
    else if constexpr (std::is_same<T, long>::value || std::is_same<T, unsigned long>::value)
        return 4;
    else
        return sizeof(T);
}

// Two values of each element type and the bytes of their slots.
template <class T>
struct Golden {
    std::vector<T> values;
    std::string slots;
};

// Known values, with the exact bytes save must write for them and load must accept. The final
// branch serves whatever element type the others leave. UIntVector slots are all zero bytes for
// its two empty elements.
template <class T>
Golden<T> golden()
{
    using namespace Tarn;
    if constexpr (std::is_same<T, float>::value)
        return {{1.5f, -2.0f}, bytes({0, 0, 0xC0, 0x3F, 0, 0, 0, 0xC0})};
    else if constexpr (std::is_same<T, double>::value)
        return {{1.5, -2.0}, bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0})};
    else if constexpr (std::is_same<T, half_float::half>::value)
        return {{half_float::half(1.5f), half_float::half(-2.0f)}, bytes({0x00, 0x3E, 0x00, 0xC0})};
    else if constexpr (std::is_same<T, bool>::value)
        return {{true, false}, bytes({1, 0})};
    else if constexpr (std::is_same<T, char>::value)
        return {{'x', -1}, bytes({0x78, 0xFF})};
    else if constexpr (std::is_same<T, signed char>::value)
        return {{-128, 127}, bytes({0x80, 0x7F})};
    else if constexpr (std::is_same<T, unsigned char>::value)
        return {{200, 1}, bytes({0xC8, 0x01})};
    else if constexpr (std::is_same<T, short>::value)
        return {{-2, 0x1234}, bytes({0xFE, 0xFF, 0x34, 0x12})};
    else if constexpr (std::is_same<T, unsigned short>::value)
        return {{65535, 0x1234}, bytes({0xFF, 0xFF, 0x34, 0x12})};
    else if constexpr (std::is_same<T, int>::value || std::is_same<T, long>::value)
        return {{-2, 0x12345678}, bytes({0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12})};
    else if constexpr (std::is_same<T, unsigned int>::value || std::is_same<T, unsigned long>::value)
        return {{4294967295u, 0x12345678}, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12})};
    else if constexpr (std::is_same<T, long long>::value)
        return {{-2, 0x0102030405060708},
                bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1})};
    else if constexpr (std::is_same<T, unsigned long long>::value)
        return {{18446744073709551615ull, 0x0102030405060708},
                bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1})};
    else if constexpr (std::is_same<T, UIntVector>::value)
        return {{{}, {}}, std::string(24, '\0')};
    else if constexpr (std::is_same<T, UCharPair>::value)
        return {{{1, 2}, {255, 0}}, bytes({1, 2, 0xFF, 0})};
    else if constexpr (std::is_same<T, ULongLongCharPair>::value)
        return {{{1ull << 40, 'x'}, {1, -1}},
                bytes({0, 0, 0, 0, 0, 1, 0, 0, 0x78, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0})};
    else if constexpr (std::is_same<T, ULongLongIntPair>::value)
        return {{{1ull << 40, -2}, {1, 0x12345678}},
                bytes({0, 0, 0, 0, 0, 1, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,
                       1, 0, 0, 0, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12})};
    else
        return {{{1.5, -2.0}, {0.0, 1.0}},
                bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0,
                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})};
}

// Header of a record with dims {2}.
const std::string twoElementHeader = bytes({1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0});

// Expects loading data into target to be refused with the message given (by
// default any message of load) and target to be left exactly as it was.
template <class T>
void expectLoadError(Tensor<T>& target, const std::string& data, const std::string& message = "")
{
    std::istringstream stream(data);
    // With no message given, any error whose text starts with the load prefix passes. A given
    // message must match exactly.
    const bool anyMessage = message.empty();
    expectRefused<std::runtime_error>(target, [&] { target.load(stream); },
                                      anyMessage ? "Tensor<T>::load(): " : message,
                                      anyMessage ? Match::Prefix : Match::Exact);
}

template <class T>
class StreamTest : public ::testing::Test {};
TYPED_TEST_SUITE(StreamTest, AllElementTypes);

TYPED_TEST(StreamTest, SlotsHaveTheirFixedBytes)
{
    using T = TypeParam;
    const Golden<T> g = golden<T>();
    // A table of the wrong length stops the test before the byte comparison.
    ASSERT_EQ(g.slots.size(), 2 * slotWidth<T>());
    const Tensor<T> source({2}, g.values);
    // Saving writes the one-dimension header and then the slots. Loading the same bytes gives the
    // values back and consumes the whole record, leaving the stream at its end.
    EXPECT_EQ(record(source), twoElementHeader + g.slots);

    Tensor<T> loaded;
    std::istringstream stream(twoElementHeader + g.slots);
    loaded.load(stream);
    EXPECT_EQ(loaded.dims(), (std::vector<unsigned int>{2}));
    EXPECT_EQ(ownElements(loaded), g.values);
    EXPECT_EQ(stream.peek(), std::char_traits<char>::eof());
}

TYPED_TEST(StreamTest, RoundTripThroughTheBaseClass)
{
    using T = TypeParam;
    const Tensor<T> source = sequence<T, storable>({2, 3});
    // save and load are reached through BaseTensor references, so they must end in Tensor<T>'s
    // versions.
    const std::string data = record(static_cast<const BaseTensor&>(source));
    // A two-dimension header takes 16 bytes, 4 more than the 12 of twoElementHeader, and six slots
    // follow it.
    EXPECT_EQ(data.size(), 16 + 6 * slotWidth<T>());

    // From a string stream, which tells how many bytes it holds, and from one
    // that hands them out a few at a time.
    std::istringstream whole(data);
    TrickleBuffer trickle(data);
    std::istream trickling(&trickle);
    for (std::istream* stream : {static_cast<std::istream*>(&whole), &trickling}) {
        Tensor<T> target;
        static_cast<BaseTensor&>(target).load(*stream);
        EXPECT_EQ(target.dims(), source.dims());
        // sliceSize of dims {2, 3} is the product of all but the last dimension, 2.
        EXPECT_EQ(target.sliceSize, 2u);
        EXPECT_EQ(ownElements(target), ownElements(source));
        // The loaded tensor owns a block of exactly six elements and is not valid.
        EXPECT_EQ(target.storage->elements.size(), 6u);
        EXPECT_FALSE(target.isValid());
        EXPECT_EQ(stream->peek(), std::char_traits<char>::eof());
    }
}

TYPED_TEST(StreamTest, RecordOfAsManyElementsIsLoadedInPlace)
{
    using T = TypeParam;
    // Six elements with samples from 10, loaded into a {3, 2} tensor that also holds six.
    const std::string data = record(sequence<T, storable>({2, 3}, 10));
    std::istringstream whole(data);
    TrickleBuffer trickle(data);
    std::istream trickling(&trickle);
    for (std::istream* stream : {static_cast<std::istream*>(&whole), &trickling}) {
        Tensor<T> target = sequence<T, storable>({3, 2});
        // sharer copies target and shares its block, so it must see the loaded values.
        const Tensor<T> sharer(target);
        const Snapshot<T> before(target);
        target.load(*stream);
        EXPECT_EQ(target.dims(), (std::vector<unsigned int>{2, 3}));
        EXPECT_EQ(target.sliceSize, 2u);
        // The element count is the same, so the block and its element memory are reused in place,
        // and only the dims change.
        EXPECT_EQ(target.storage.get(), before.block);
        EXPECT_EQ(Snapshot<T>(target).elementMemory, before.elementMemory);
        EXPECT_EQ(ownElements(sharer), (samples<T, storable>(10, 6)));
    }
}

TYPED_TEST(StreamTest, RecordOfAnotherLengthGivesTheBlockNewElements)
{
    using T = TypeParam;
    // An owning tensor, and a view over a block whose eight elements are still
    // pending: the record's elements replace the pending size too.
    Tensor<T> targets[] = {sequence<T, storable>({4}), overNewBlock<T>({8}, 8)};
    for (Tensor<T>& target : targets) {
        SCOPED_TRACE(target.storage->pendingSize);
        const Tensor<T> sharer(target);
        // Two records back to back: six elements, then an empty default tensor.
        std::istringstream stream(record(sequence<T, storable>({2, 3}, 10)) + record(Tensor<T>()));
        target.load(stream);
        EXPECT_EQ(target.dims(), (std::vector<unsigned int>{2, 3}));
        EXPECT_EQ(target.size(), 6u);
        // The block object is kept, so sharer sees the six new elements, though the block held 4
        // or 8 before.
        EXPECT_EQ(target.storage, sharer.storage);
        EXPECT_EQ(target.data(), (samples<T, storable>(10, 6)));
        // A record without dims empties the tensor and its block.
        target.load(stream);
        EXPECT_EQ(target.nbDims(), 0u);
        EXPECT_EQ(target.size(), 0u);
        EXPECT_EQ(target.sliceSize, 0u);
        EXPECT_TRUE(target.data().empty());
    }
}

TYPED_TEST(StreamTest, RecordsFollowOneAnother)
{
    using T = TypeParam;
    const Tensor<T> first = sequence<T, storable>({2, 2}), second = sequence<T, storable>({3}, 5);
    // A tensor with a zero extent still records its dims, and it loads back as {3, 0}.
    const Tensor<T> empty({3, 0}, T());
    std::stringstream stream;
    first.save(stream);
    second.save(stream);
    empty.save(stream);
    Tensor<T> a, b, c;
    // Each load reads exactly its own record, so the three follow one another and the stream ends
    // after the third.
    a.load(stream);
    b.load(stream);
    c.load(stream);
    EXPECT_EQ(ownElements(a), ownElements(first));
    EXPECT_EQ(ownElements(b), ownElements(second));
    EXPECT_EQ(c.dims(), (std::vector<unsigned int>{3, 0}));
    EXPECT_EQ(stream.peek(), std::char_traits<char>::eof());
}

TYPED_TEST(StreamTest, TruncatedRecordLeavesTheTensorAsItWas)
{
    using T = TypeParam;
    const std::string data = record(sequence<T, storable>({2, 3}, 10));
    // Every strict prefix must be refused, whether it is cut in the header or inside a slot. The
    // same-shape target takes the in-place path and the other shape the new-elements path, and
    // neither may change.
    for (std::size_t length = 0; length < data.size(); ++length) {
        SCOPED_TRACE(length);
        Tensor<T> sameShape = sequence<T, storable>({2, 3});
        Tensor<T> otherShape = sequence<T, storable>({4});
        expectLoadError(sameShape, data.substr(0, length));
        expectLoadError(otherShape, data.substr(0, length));
    }
}

TYPED_TEST(StreamTest, CorruptHeadersAreRefusedBeforeAnythingChanges)
{
    using T = TypeParam;
    const std::string data = record(sequence<T, storable>({2, 3}));
    Tensor<T> target = sequence<T, storable>({4});

    // Element count 5 for dims {2, 3}.
    std::string wrongCount = data;
    wrongCount[12] = 5;
    expectLoadError(target, wrongCount, "Tensor<T>::load(): mismatch in tensor size!");

    // 2^32 - 1 dims announced, three delivered.
    expectLoadError(target, bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));

    // Dims whose product does not fit in 32 bits.
    std::istringstream tooLarge(bytes({2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    expectRefused<std::length_error>(
        target, [&] { target.load(tooLarge); },
        "Tensor<T>::load(): element count of dims (65536 65536 ) does not fit in 32 bits\n");
}

TYPED_TEST(StreamTest, TensorsThatDoNotCoverTheirBlockAreRefused)
{
    using T = TypeParam;
    Tensor<T> parent = sequence<T, storable>({2, 3});
    struct Case {
        Tensor<T> tensor;
        std::string message;
    };
    // Each tensor sees only part of its block. parent[1] of {2, 3} starts at 2 with 2 elements,
    // and the hand-made view stops one short of the six.
    Case cases[] = {
        {parent[1],
         "the tensor (offset 2, 2 elements) does not cover its storage block (6 elements)\n"},
        // Five of the block's six elements, from its start.
        {viewOf(parent, {5}, 0, 5),
         "the tensor (offset 0, 5 elements) does not cover its storage block (6 elements)\n"},
    };
    const std::string data = record(sequence<T, storable>({2}));
    for (Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::ostringstream out;
        // save throws before writing, so the output stays empty.
        expectThrowWithMessage<std::runtime_error>([&] { c.tensor.save(out); },
                                                   "Tensor<T>::save(): " + c.message);
        EXPECT_TRUE(out.str().empty());

        std::istringstream in(data);
        // load refuses the same tensor before reading, so the input stays at position 0 and the
        // tensor is left as it was.
        expectRefused<std::runtime_error>(c.tensor, [&] { c.tensor.load(in); },
                                          "Tensor<T>::load(): " + c.message);
        EXPECT_EQ(in.tellg(), 0);
    }
    // None of the attempts changed the shared block's elements.
    EXPECT_EQ(ownElements(parent), (samples<T, storable>(0, 6)));
}

TEST(Stream, FloatRecordBytes)
{
    std::vector<float> values{0, 1, 2, 3, 4, 5};
    // Dims {2, 3} of float give a 16-byte header followed by six 4-byte slots.
    EXPECT_EQ(record(Tensor<float>({2, 3}, values)),
              bytes({2, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 6, 0, 0, 0,
                     0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40,
                     0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40, 0, 0, 0xA0, 0x40}));
    // A tensor without dims saves as 8 zero bytes. One with a zero extent saves its header and no
    // slots.
    EXPECT_EQ(record(Tensor<float>()), std::string(8, '\0'));
    EXPECT_EQ(record(Tensor<float>({3, 0}, 1.0f)), bytes({2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Loading a record without dims into a tensor without dims changes nothing.
    Tensor<float> empty;
    const Snapshot<float> before(empty);
    std::istringstream stream(std::string(8, '\0'));
    empty.load(stream);
    expectUnchanged(empty, before);
}

TEST(Stream, LoadNormalisesBoolBytesAndIgnoresPairPadding)
{
    Tensor<bool> flags;
    // A nonzero bool byte such as 2 loads as true and saves back as 1.
    std::istringstream boolStream(twoElementHeader + bytes({2, 0}));
    flags.load(boolStream);
    EXPECT_EQ(ownElements(flags), (std::vector<bool>{true, false}));
    EXPECT_EQ(record(flags), twoElementHeader + bytes({1, 0}));

    Tensor<Tarn::ULongLongCharPair> pairs;
    // The padding bytes of a pair slot are ignored on load, whatever they hold.
    std::istringstream pairStream(twoElementHeader
                                  + bytes({0, 0, 0, 0, 0, 1, 0, 0, 0x78, 0xAA, 0xBB, 0xCC,
                                           1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    pairs.load(pairStream);
    EXPECT_EQ(ownElements(pairs), (std::vector<Tarn::ULongLongCharPair>{{1ull << 40, 'x'}, {1, -1}}));
}

TEST(Stream, LongSlotsAreFourBytes)
{
    // Load sign- or zero-extends.
    const std::string slots = bytes({0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF});
    Tensor<long> signedLong;
    Tensor<unsigned long> unsignedLong;
    std::istringstream s1(twoElementHeader + slots), s2(twoElementHeader + slots);
    signedLong.load(s1);
    unsignedLong.load(s2);
    EXPECT_EQ(ownElements(signedLong), (std::vector<long>{-2147483648l, -1}));
    EXPECT_EQ(ownElements(unsignedLong), (std::vector<unsigned long>{2147483648ul, 4294967295ul}));

    // Save refuses values that do not fit, before writing anything.
    const long lmin = std::numeric_limits<std::int32_t>::min(), lmax = std::numeric_limits<std::int32_t>::max();
    // The int32 extremes can be saved: 12 header bytes plus two 4-byte slots make 20, and one slot
    // makes 16.
    EXPECT_EQ(record(Tensor<long>({2}, std::vector<long>{lmin, lmax})).size(), 20u);
    EXPECT_EQ(record(Tensor<unsigned long>({1}, 4294967295ul)).size(), 16u);
    // Values one past either int32 end, and the 64-bit minimum, are refused even as the last
    // element, with nothing written. The range check therefore covers every element before any
    // output.
    const std::vector<long> tooWide{lmax + 1, lmin - 1, std::numeric_limits<long>::min()};
    for (long value : tooWide) {
        std::ostringstream out;
        EXPECT_THROW(Tensor<long>({3}, std::vector<long>{0, 0, value}).save(out), std::runtime_error);
        EXPECT_TRUE(out.str().empty());
    }
    std::ostringstream out;
    // For unsigned long, 2^32 is the first value past 32 bits.
    EXPECT_THROW(Tensor<unsigned long>({2}, std::vector<unsigned long>{1, 1ul << 32}).save(out),
                 std::runtime_error);
    EXPECT_TRUE(out.str().empty());
}

TEST(Stream, VectorSlotsHoldOnlyEmptyElements)
{
    using Tarn::UIntVector;
    std::ostringstream out;
    // A non-empty vector element cannot be saved, and the refusal writes nothing.
    EXPECT_THROW(Tensor<UIntVector>({3}, std::vector<UIntVector>{{}, {}, {7}}).save(out), std::runtime_error);
    EXPECT_TRUE(out.str().empty());

    const std::string data = record(Tensor<UIntVector>({2}, UIntVector()));
    // Setting any single slot byte after the 12-byte header to 1 makes the record invalid. Both a
    // same-shape target and a default one must then stay as they were.
    for (std::size_t k = 12; k < data.size(); ++k) {
        SCOPED_TRACE(k);
        std::string corrupt = data;
        corrupt[k] = 1;
        // Non-empty elements, so that the empty ones of slots read before the
        // bad one would show in place of them.
        Tensor<UIntVector> sameShape({2}, std::vector<UIntVector>{{7}, {8}}), otherShape;
        expectLoadError(sameShape, corrupt);
        expectLoadError(otherShape, corrupt);
    }
}

TEST(Stream, RecordsOfDifferentTypesShareAStream)
{
    // Records of double, bool and ComplexDouble share one stream, and each load through BaseTensor
    // reads only the next record, in turn.
    std::stringstream stream;
    Tensor<double>({2}, 0.25).save(stream);
    Tensor<bool>({3}, true).save(stream);
    Tensor<Tarn::ComplexDouble>({1}, Tarn::ComplexDouble(1, 2)).save(stream);
    Tensor<double> d;
    Tensor<bool> b;
    Tensor<Tarn::ComplexDouble> c;
    static_cast<BaseTensor&>(d).load(stream);
    static_cast<BaseTensor&>(b).load(stream);
    static_cast<BaseTensor&>(c).load(stream);
    EXPECT_EQ(ownElements(d), std::vector<double>(2, 0.25));
    EXPECT_EQ(ownElements(b), std::vector<bool>(3, true));
    EXPECT_EQ(ownElements(c), std::vector<Tarn::ComplexDouble>(1, Tarn::ComplexDouble(1, 2)));
}

}  // namespace
