/*
 * Implements the parts of a tensor that do not depend on its element type: sizes derived from dims
 * with a 32-bit overflow check, a reshape that keeps the element count, and one validity byte that
 * tensors share. computeSize and reshape both take their sizes from computeSizes, which throws
 * before either assigns anything, so a shape that does not fit leaves the tensor unchanged. The
 * initializer_list overloads forward to the vector overloads, which are virtual, so a derived
 * class's overrides receive those calls too.
 */
#include "BaseTensor.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace Tarn {

BaseTensor::Sizes BaseTensor::computeSizes(const std::vector<unsigned int>& dims, const char* member)
{
    if (dims.empty())
        return {0, 0};
    constexpr std::uint64_t limit = std::numeric_limits<unsigned int>::max();
    // A zero among the leading dims makes both sizes 0, wherever it stands.
    const auto last = dims.end() - 1;
    // Only the dims before the last are searched for a zero. A zero last dim still gives count 0
    // at the multiplication below, with a nonzero slice: {3, 2, 0} gives slice 6 and count 0.
    std::uint64_t slice = std::find(dims.begin(), last, 0u) != last ? 0 : 1;
    for (auto dim = dims.begin(); dim != last && slice != 0 && slice <= limit; ++dim)
        slice *= *dim;  // at most (2^32 - 1)^2: no 64-bit overflow
    // Once the slice has passed the limit, count is set just past it so that the check below
    // throws without multiplying. For {65536, 65536, 2}, the slice reaches 2^32 and count becomes
    // 2^32.
    const std::uint64_t count = slice <= limit ? slice * dims.back() : limit + 1;
    if (count > limit) {
        std::stringstream message;
        message << member << ": element count of dims (";
        detail::writeDims(message, dims);
        message << ") does not fit in 32 bits" << std::endl;
        throw std::length_error(message.str());
    }
    return {static_cast<unsigned int>(slice), static_cast<unsigned int>(count)};
}

BaseTensor::BaseTensor(const std::vector<unsigned int>& dims,
                       const std::shared_ptr<std::vector<char>>& flags,
                       unsigned int size,
                       unsigned int slice)
    : dimensions(dims), validFlags(flags), elementCount(size), sliceSize(slice)
{
}

BaseTensor::~BaseTensor() {}

std::shared_ptr<std::vector<char>> BaseTensor::newValidFlags()
{
    return std::make_shared<std::vector<char>>(1, 0);
}

void BaseTensor::computeSize()
{
    const Sizes sizes = computeSizes(dimensions, "Tensor<T>::computeSize()");
    sliceSize = sizes.sliceSize;
    elementCount = sizes.elementCount;
}

void BaseTensor::reserve(std::initializer_list<unsigned int> dims)
{
    reserve(std::vector<unsigned int>(dims));
}

void BaseTensor::resize(std::initializer_list<unsigned int> dims)
{
    resize(std::vector<unsigned int>(dims));
}

void BaseTensor::reshape(std::initializer_list<unsigned int> dims)
{
    reshape(std::vector<unsigned int>(dims));
}

void BaseTensor::reshape(const std::vector<unsigned int>& dims)
{
    const Sizes sizes = computeSizes(dims, "Tensor<T>::reshape()");
    // Only the element count must match: {2, 3} to {3, 2} passes, but {2, 3} to {4, 2} throws.
    // dimensions and sliceSize change only after this check passes.
    if (sizes.elementCount != elementCount) {
        std::stringstream message;
        message << "Tensor<T>::reshape(): new size (";
        detail::writeDims(message, dims);
        message << " = " << sizes.elementCount << ") does not match current size (";
        detail::writeDims(message, dimensions);
        message << " = " << elementCount << ")" << std::endl;
        throw std::runtime_error(message.str());
    }
    dimensions = dims;
    sliceSize = sizes.sliceSize;
}

bool BaseTensor::isValid(int /*dev*/) const
{
    return (*validFlags)[0] != 0;
}

void BaseTensor::setValid(int /*dev*/)
{
    (*validFlags)[0] = 1;
}

void BaseTensor::clearValid(int /*dev*/)
{
    (*validFlags)[0] = 0;
}

void throwValueConversionError()
{
    throw std::runtime_error("Can't convert value, types are incompatibles.");
}

}  // namespace Tarn
