#pragma once
// The element types of the library, in one place: the library instantiates its
// templates from these lists and the Python module registers its classes from them.

#include <complex>
#include <utility>
#include <vector>

#include "Half.h"

namespace Tarn {

// Names for the element types whose spelling holds a comma, so that they can
// pass through the list macros below.
using UIntVector = std::vector<unsigned int>;
using UCharPair = std::pair<unsigned char, unsigned char>;
using ULongLongCharPair = std::pair<unsigned long long, char>;
using ULongLongIntPair = std::pair<unsigned long long, int>;
using ComplexDouble = std::complex<double>;

}  // namespace Tarn

// X(T) for each of the twenty element types, in four groups of about equal
// build cost. The library instantiates the tensor in one source per group
// (tensor/TensorGroup1.cpp ...), only so that the build spreads over several
// compilers: a new element type goes into any one group.
#define TARN_ELEMENT_TYPES_GROUP1(X)                                           \
    X(float) X(double) X(half_float::half) X(bool) X(char)
#define TARN_ELEMENT_TYPES_GROUP2(X)                                           \
    X(signed char) X(unsigned char) X(short) X(unsigned short) X(int)
#define TARN_ELEMENT_TYPES_GROUP3(X)                                           \
    X(unsigned int) X(long) X(unsigned long) X(long long) X(unsigned long long)
#define TARN_ELEMENT_TYPES_GROUP4(X)                                           \
    X(Tarn::UIntVector) X(Tarn::UCharPair) X(Tarn::ULongLongCharPair)         \
    X(Tarn::ULongLongIntPair) X(Tarn::ComplexDouble)
#define TARN_ELEMENT_TYPES(X)                                                  \
    TARN_ELEMENT_TYPES_GROUP1(X) TARN_ELEMENT_TYPES_GROUP2(X)                 \
    TARN_ELEMENT_TYPES_GROUP3(X) TARN_ELEMENT_TYPES_GROUP4(X)

// The same twenty, as a comma-separated list (for type lists such as test suites').
#define TARN_ELEMENT_TYPE_LIST                                                 \
    float, double, half_float::half, bool, char, signed char, unsigned char,  \
    short, unsigned short, int, unsigned int, long, unsigned long, long long, \
    unsigned long long, Tarn::UIntVector, Tarn::UCharPair,                    \
    Tarn::ULongLongCharPair, Tarn::ULongLongIntPair, Tarn::ComplexDouble

// X(T) for the sixteen element types that tensor_cast converts into.
#define TARN_CAST_TARGET_TYPES(X)                                              \
    X(float) X(double) X(half_float::half) X(bool) X(char) X(signed char)     \
    X(unsigned char) X(short) X(unsigned short) X(int) X(unsigned int)        \
    X(long) X(unsigned long) X(long long) X(unsigned long long)               \
    X(Tarn::ComplexDouble)

// X(T, word) for the eleven element types of the Python classes, in the order
// of their registration; the class of T is named "Tensor_" followed by word.
#define TARN_PYTHON_TYPES(X)                                                   \
    X(float, "float") X(double, "double") X(char, "char")                     \
    X(unsigned char, "unsigned_char") X(short, "short") X(int, "int")         \
    X(unsigned int, "unsigned_int") X(long, "long")                           \
    X(unsigned long, "unsigned_long") X(long long, "long long")               \
    X(unsigned long long, "unsigned_long_long")

// The same eleven, as a comma-separated list.
#define TARN_PYTHON_TYPE_LIST                                                  \
    float, double, char, unsigned char, short, int, unsigned int, long,       \
    unsigned long, long long, unsigned long long
