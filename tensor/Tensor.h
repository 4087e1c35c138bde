#pragma once

#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "BaseTensor.h"
#include "DataTensor.h"
#include "ElementTypes.h"

namespace Tarn {

// A tensor of element type T over a shared storage block. Its own elements are
// the elementCount elements of the block from index storageOffset; tensors
// made by copying, by operator[] or by rows along the last dimension share the
// block, each seeing its own stretch of it. Tensors sharing a block may be
// read from several threads at once through their const members, but while a
// thread writes one of them no other thread uses any of them, unless the
// caller synchronises; a cast from a tensor writes that tensor's conversion
// cache (see the threads note of BaseTensor).
template <class T>
class Tensor : public virtual BaseTensor {
public:
    using Elements = std::vector<T>;
    using iterator = typename Elements::iterator;
    using const_iterator = typename Elements::const_iterator;
    using reference = typename Elements::reference;
    using const_reference = typename Elements::const_reference;

    std::shared_ptr<DataTensor<T>> storage;
    unsigned int storageOffset;

    // An empty tensor with a new, empty block.
    Tensor();
    // Dims and every element equal to value.
    Tensor(const std::vector<unsigned int>& dims, const T& value);
    Tensor(std::initializer_list<unsigned int> dims, const T& value);
    // Dims and a copy of the element count elements at data, in memory order
    // (for bool, one byte per element, non-zero meaning true).
    Tensor(const std::vector<unsigned int>& dims, const T* data);
    // Dims and the given elements; throws std::runtime_error "Invalid size."
    // when their number differs from the element count of dims.
    Tensor(const std::vector<unsigned int>& dims, const std::vector<T>& elements);
    Tensor(const std::vector<unsigned int>& dims, std::vector<T>&& elements);
    // Shallow copy: shares the block and the validity flags.
    Tensor(const Tensor<T>& tensor);
    // A tensor over any stretch of a block, keeping every value as passed.
    Tensor(const std::vector<unsigned int>& dims,
           const std::shared_ptr<DataTensor<T>>& block,
           const std::shared_ptr<std::vector<char>>& flags,
           unsigned int offset,
           unsigned int size,
           unsigned int slice);

    using BaseTensor::reserve;
    using BaseTensor::resize;

    void reserve(const std::vector<unsigned int>& dims) override;
    void resize(const std::vector<unsigned int>& dims) override;
    virtual void resize(std::initializer_list<unsigned int> dims, const T& value);
    virtual void resize(const std::vector<unsigned int>& dims, const T& value);
    virtual void assign(std::initializer_list<unsigned int> dims, const T& value);
    virtual void assign(const std::vector<unsigned int>& dims, const T& value);
    virtual void fill(const T& value);
    virtual void push_back(const T& value);
    virtual void push_back(const std::vector<T>& values);
    virtual void push_back(const Tensor<T>& tensor);
    virtual void append(const std::vector<T>& values);
    virtual void append(const Tensor<T>& tensor, int dim);
    void clear() override;
    void save(std::ostream& stream) const override;
    void load(std::istream& stream) override;
    void synchronizeToH(BaseTensor& tensor) const override;
    BaseTensor& operator=(const BaseTensor& tensor) override;
    const std::type_info& getType() const override;
    const char* getTypeName() const override;
    ~Tensor() override;

    // The sub-tensor at index i of the last dimension, sharing the block.
    Tensor<T> operator[](unsigned int i);
    Tensor<T> operator[](unsigned int i) const;

    // The element at the given coordinates.
    reference operator()(const Index& index);
    const_reference operator()(const Index& index) const;

    // The block's whole element vector, whatever this tensor's stretch of it.
    Elements& data();
    const Elements& data() const;

    // This tensor's own elements. They throw std::runtime_error when those no
    // longer lie inside the block (another tensor on the block shrank it).
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

    // The block's elements with its pending size applied, after checking that
    // this tensor's own elements lie inside them; member names the caller in
    // the std::runtime_error thrown otherwise.
    Elements& checkedElements(const char* member) const;
    // The same check, without applying the block's pending size.
    void checkInBlock(const char* member) const;

    void swap(Tensor<T>& tensor);
    Tensor<T>& operator=(const Tensor<T>& tensor);
    bool operator==(const Tensor<T>& tensor) const;
    bool operator!=(const Tensor<T>& tensor) const;
    Tensor<T> clone() const;
    Tensor<T> rows(unsigned int offset, unsigned int nbRows, int axis);
    Tensor<T> rows(unsigned int offset, unsigned int nbRows, int axis) const;
    double sum(bool valAbs = false) const;
    double mean(bool valAbs = false) const;
    double std() const;

private:
    Tensor<T> subTensor(unsigned int i) const;
};

// Writes the text form of tensor (defined for the element types of the Python
// classes).
template <class T>
std::ostream& operator<<(std::ostream& stream, const Tensor<T>& tensor);

// A tensor of element type T holding the elements of source converted to T.
// A source of element type T gives a shallow copy; otherwise the converted
// elements live in a block kept in the source's conversion cache, which the
// call writes although source is const: no two threads cast one source at
// once (each may cast its own copy of it).
template <class T, bool Reserved = false>
typename std::enable_if<std::is_convertible<float, T>::value
                            || std::is_convertible<half_float::half, T>::value
                            || std::is_convertible<double, T>::value,
                        Tensor<T>>::type
tensor_cast(const BaseTensor& source);

// ---------------------------------------------------------------------------
// Construction, views, element access and identity.

template <class T>
Tensor<T>::Tensor()
    : BaseTensor({}, newValidFlags(), 0, 0),
      storage(std::make_shared<DataTensor<T>>(Elements())),
      storageOffset(0)
{
}

template <class T>
Tensor<T>::Tensor(const std::vector<unsigned int>& dims, const T& value)
    : BaseTensor(dims, newValidFlags(), 0, 0), storageOffset(0)
{
    computeSize();
    Elements elements = detail::elementVector<T>(elementCount);
    elements.assign(elementCount, value);
    storage = std::make_shared<DataTensor<T>>(std::move(elements));
}

template <class T>
Tensor<T>::Tensor(std::initializer_list<unsigned int> dims, const T& value)
    : Tensor(std::vector<unsigned int>(dims), value)
{
}

template <class T>
Tensor<T>::Tensor(const std::vector<unsigned int>& dims, const T* data)
    : BaseTensor(dims, newValidFlags(), 0, 0), storageOffset(0)
{
    computeSize();
    if (data == nullptr && elementCount != 0) {
        std::stringstream message;
        message << "Tensor<T>::Tensor(): null element pointer for " << elementCount
                << " elements" << std::endl;
        throw std::runtime_error(message.str());
    }
    if constexpr (std::is_same<T, bool>::value) {
        // Read bytes, not bool objects: any non-zero byte is true.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
        Elements bits(elementCount);
        for (unsigned int k = 0; k < elementCount; ++k)
            bits[k] = bytes[k] != 0;
        storage = std::make_shared<DataTensor<T>>(std::move(bits));
    }
    else {
        storage = std::make_shared<DataTensor<T>>(detail::copyElements<T>(data, elementCount));
    }
}

template <class T>
Tensor<T>::Tensor(const std::vector<unsigned int>& dims, const std::vector<T>& elements)
    : Tensor(dims, detail::copyElements<T>(elements.begin(), elements.size()))
{
}

template <class T>
Tensor<T>::Tensor(const std::vector<unsigned int>& dims, std::vector<T>&& elements)
    : BaseTensor(dims, newValidFlags(), 0, 0), storageOffset(0)
{
    computeSize();
    if (elements.size() != elementCount)
        throw std::runtime_error("Invalid size.");
    storage = std::make_shared<DataTensor<T>>(std::move(elements));
}

template <class T>
Tensor<T>::Tensor(const Tensor<T>& tensor)
    : BaseTensor(tensor.dimensions, tensor.validFlags, tensor.elementCount, tensor.sliceSize),
      storage(tensor.storage),
      storageOffset(tensor.storageOffset)
{
}

template <class T>
Tensor<T>::Tensor(const std::vector<unsigned int>& dims,
                  const std::shared_ptr<DataTensor<T>>& block,
                  const std::shared_ptr<std::vector<char>>& flags,
                  unsigned int offset,
                  unsigned int size,
                  unsigned int slice)
    : BaseTensor(dims, flags, size, slice), storage(block), storageOffset(offset)
{
}

template <class T>
Tensor<T>::~Tensor()
{
}

template <class T>
Tensor<T> Tensor<T>::subTensor(unsigned int i) const
{
    if (dimensions.empty())
        throw std::runtime_error("Tensor<T>::operator[](): tensor has no dimension");
    std::vector<unsigned int> dims(dimensions.begin(), dimensions.end() - 1);
    const unsigned int slice = (!dims.empty() && dims.back() != 0) ? sliceSize / dims.back() : 0;
    return Tensor<T>(dims, storage, validFlags, storageOffset + i * sliceSize, sliceSize, slice);
}

template <class T>
Tensor<T> Tensor<T>::operator[](unsigned int i)
{
    return subTensor(i);
}

template <class T>
Tensor<T> Tensor<T>::operator[](unsigned int i) const
{
    return subTensor(i);
}

template <class T>
void Tensor<T>::checkInBlock(const char* member) const
{
    const std::size_t length = storage->length();
    if (static_cast<std::size_t>(storageOffset) + elementCount > length) {
        std::stringstream message;
        message << member << ": tensor elements (" << storageOffset << " + " << elementCount
                << ") lie outside the storage block (" << length << ")" << std::endl;
        throw std::runtime_error(message.str());
    }
}

template <class T>
typename Tensor<T>::Elements& Tensor<T>::checkedElements(const char* member) const
{
    checkInBlock(member);
    return storage->materialize();
}

namespace detail {

// Storage index of the element at index, as the flat position of its
// coordinates (the first dimension fastest) plus offset.
inline std::size_t elementIndex(const BaseTensor& tensor, unsigned int offset,
                                const BaseTensor::Index& index, std::size_t blockSize)
{
    const std::vector<unsigned int>& dims = tensor.dims();
    const std::vector<unsigned int>& coords = index.coordinates;
    if (coords.size() < dims.size()) {
        std::stringstream message;
        message << "Tensor<T>::operator()(): " << coords.size() << " coordinates for "
                << dims.size() << " dimensions" << std::endl;
        throw std::runtime_error(message.str());
    }
    unsigned int flat = 0;
    for (std::size_t k = dims.size(); k-- > 0;)
        flat = flat * dims[k] + coords[k];
    const std::size_t position = static_cast<std::size_t>(offset) + flat;
    if (position >= blockSize) {
        std::stringstream message;
        message << "Tensor<T>::operator()(): element " << position
                << " lies outside the storage block (" << blockSize << ")" << std::endl;
        throw std::runtime_error(message.str());
    }
    return position;
}

// New dims with their sizes, checked to fit in 32 bits (std::length_error,
// its message beginning with member) before anything changes, and committed
// to a tensor only once its elements are in place.
struct NewShape {
    std::vector<unsigned int> dims;
    BaseTensor::Sizes sizes;

    NewShape(std::vector<unsigned int> newDims, const char* member)
        : dims(std::move(newDims)), sizes(BaseTensor::computeSizes(dims, member))
    {
    }

    void commit(BaseTensor& tensor) noexcept
    {
        tensor.dimensions.swap(dims);
        tensor.sliceSize = sizes.sliceSize;
        tensor.elementCount = sizes.elementCount;
    }
};

}  // namespace detail

template <class T>
typename Tensor<T>::reference Tensor<T>::operator()(const Index& index)
{
    Elements& elements = storage->materialize();
    return elements[detail::elementIndex(*this, storageOffset, index, elements.size())];
}

template <class T>
typename Tensor<T>::const_reference Tensor<T>::operator()(const Index& index) const
{
    const Elements& elements = storage->materialize();
    return elements[detail::elementIndex(*this, storageOffset, index, elements.size())];
}

template <class T>
typename Tensor<T>::Elements& Tensor<T>::data()
{
    return storage->materialize();
}

template <class T>
const typename Tensor<T>::Elements& Tensor<T>::data() const
{
    return storage->materialize();
}

template <class T>
typename Tensor<T>::iterator Tensor<T>::begin()
{
    return checkedElements("Tensor<T>::begin()").begin() + storageOffset;
}

template <class T>
typename Tensor<T>::iterator Tensor<T>::end()
{
    return checkedElements("Tensor<T>::end()").begin() + storageOffset + elementCount;
}

template <class T>
typename Tensor<T>::const_iterator Tensor<T>::begin() const
{
    const Elements& elements = checkedElements("Tensor<T>::begin()");
    return elements.begin() + storageOffset;
}

template <class T>
typename Tensor<T>::const_iterator Tensor<T>::end() const
{
    const Elements& elements = checkedElements("Tensor<T>::end()");
    return elements.begin() + storageOffset + elementCount;
}

template <class T>
const std::type_info& Tensor<T>::getType() const
{
    return typeid(T);
}

template <class T>
const char* Tensor<T>::getTypeName() const
{
    return typeid(T).name();
}

// The library instantiates the tensor for its twenty element types.
#define TARN_EXTERN_TENSOR(T) extern template class Tensor<T>;
TARN_ELEMENT_TYPES(TARN_EXTERN_TENSOR)
#undef TARN_EXTERN_TENSOR

}  // namespace Tarn
