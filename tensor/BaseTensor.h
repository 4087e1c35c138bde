#pragma once

#include <initializer_list>
#include <ostream>
#include <map>
#include <memory>
#include <typeinfo>
#include <vector>

#include "DataTensor.h"

namespace Tarn {

// Everything about a tensor that does not depend on its element type: the
// dimensions (the first varies fastest), the sizes derived from them, a
// validity flag shared with views, copies and clones, and the cache of the
// tensor's elements converted to other element types. Code that holds only a
// BaseTensor& drives a tensor of any element type through the virtual members.
//
// Threads: the library takes no locks. Tensors that share nothing may be used
// from different threads at once. Tensors that share a storage block (copies,
// sub-tensors, row views, the results of casting one source to one type) may
// be read from several threads at once, but while a thread writes one of them
// no other thread uses any of them, unless the caller synchronises; likewise
// for a shared validity flag (setValid, clearValid and swap write it).
// Besides the non-const members, two things write behind a const reference:
// a cast or a cross-type assignment from a tensor writes its conversion cache
// (see tensor_cast in TensorCast.h), and the first access to a block with a
// pending size applies it (DataTensor::materialize). The README's "Threads"
// says more.
class BaseTensor {
public:
    // The coordinates of one element, one per dimension, in the order of the
    // dimensions.
    struct Index {
        std::vector<unsigned int> coordinates;

        Index() = default;
        Index(std::initializer_list<unsigned int> coords) : coordinates(coords) {}
        explicit Index(std::vector<unsigned int> coords) : coordinates(std::move(coords)) {}
    };

    // Element count and slice size of a shape.
    struct Sizes {
        unsigned int sliceSize;
        unsigned int elementCount;
    };

    // Sizes of the shape dims: the slice size is the product of all dims but
    // the last, the element count that times the last; both 0 without dims.
    // Throws std::length_error, its message beginning with member, when either
    // does not fit in 32 bits.
    static Sizes computeSizes(const std::vector<unsigned int>& dims, const char* member);

    std::vector<unsigned int> dimensions;
    std::shared_ptr<std::vector<char>> validFlags;
    unsigned int elementCount;
    unsigned int sliceSize;
    // Blocks of this tensor's elements converted by tensor_cast, one per
    // element type. Mutable: casting from a const tensor fills it, so casts
    // from one tensor on several threads at once race (cast a copy on each).
    mutable std::map<const std::type_info*, std::shared_ptr<BaseDataTensor>> conversionCache;

    bool empty() const { return elementCount == 0; }
    unsigned int dimX() const { return dimensions.empty() ? 0 : dimensions[0]; }
    unsigned int dimY() const { return dimensions.size() > 1 ? dimensions[1] : 0; }
    unsigned int dimD() const { return dimensions.size() > 2 ? dimensions[2] : 0; }
    unsigned int dimZ() const
    {
        const std::size_t n = dimensions.size();
        return n > 3 ? dimensions[n - 2] : n == 3 ? dimensions[2] : n == 2 ? dimensions[0] : 0;
    }
    unsigned int dimB() const { return dimensions.empty() ? 0 : dimensions.back(); }
    unsigned int nbDims() const { return static_cast<unsigned int>(dimensions.size()); }
    const std::vector<unsigned int>& dims() const { return dimensions; }
    unsigned int size() const { return elementCount; }

    virtual void reserve(std::initializer_list<unsigned int> dims);
    virtual void reserve(const std::vector<unsigned int>& dims) = 0;
    virtual void resize(std::initializer_list<unsigned int> dims);
    virtual void resize(const std::vector<unsigned int>& dims) = 0;
    virtual void reshape(std::initializer_list<unsigned int> dims);
    virtual void reshape(const std::vector<unsigned int>& dims);
    virtual void clear() = 0;
    virtual void save(std::ostream& stream) const = 0;
    virtual void load(std::istream& stream) = 0;
    // Synchronisation with a device copy: this library keeps no device copy,
    // so these do nothing.
    virtual void synchronizeDToH() const {}
    virtual void synchronizeDToH(unsigned int /*offset*/, unsigned int /*count*/) const {}
    virtual void synchronizeDToH(unsigned int /*offset*/, unsigned int /*count*/, int /*dev*/) const {}
    virtual void synchronizeHToD() const {}
    virtual void synchronizeHToD(unsigned int /*offset*/, unsigned int /*count*/) const {}
    virtual void synchronizeHToD(unsigned int /*offset*/, unsigned int /*count*/, int /*dev*/) const {}
    virtual void synchronizeDToHBased() const {}
    virtual void synchronizeHBasedToD() const {}
    virtual void synchronizeDBasedToH() const {}
    virtual void synchronizeHToDBased() const {}
    // Gives tensor this tensor's dims and then this tensor's elements,
    // converted to tensor's element type. Const, but writes this tensor's
    // conversion cache when the element types differ.
    virtual void synchronizeToH(BaseTensor& tensor) const = 0;
    // Converts the elements of tensor to this tensor's element type and copies
    // them over this tensor's elements; when it converts, it goes through
    // tensor's conversion cache, which it writes.
    virtual BaseTensor& operator=(const BaseTensor& tensor) = 0;
    // One flag per tensor, shared with its views, copies, clones and cast
    // results; setValid and clearValid write it for all of them. dev is
    // accepted and not used.
    virtual bool isValid(int dev = -1) const;
    virtual void setValid(int dev = -1);
    virtual void clearValid(int dev = -1);
    virtual const std::type_info& getType() const = 0;
    virtual const char* getTypeName() const = 0;
    virtual ~BaseTensor();

protected:
    BaseTensor(const std::vector<unsigned int>& dims,
               const std::shared_ptr<std::vector<char>>& flags,
               unsigned int size,
               unsigned int slice);

    // A new validity flag vector: one byte, 0.
    static std::shared_ptr<std::vector<char>> newValidFlags();

    // Recomputes sliceSize and elementCount from dimensions; throws
    // std::length_error (and changes nothing) when they do not fit in 32 bits.
    void computeSize();
};

namespace detail {

// Writes dims as the library's messages show them: each entry followed by one
// space.
inline void writeDims(std::ostream& stream, const std::vector<unsigned int>& dims)
{
    for (unsigned int dim : dims)
        stream << dim << ' ';
}

}  // namespace detail

// Throws std::runtime_error "Can't convert value, types are incompatibles.".
[[noreturn]] void throwValueConversionError();

}  // namespace Tarn
