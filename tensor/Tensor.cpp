// Instantiates the text form and tensor_cast for their element types. The
// tensor itself is instantiated in TensorGroup1.cpp ... TensorGroup4.cpp, one
// group of element types each.

#include "TensorDefinitions.h"

namespace Tarn {

#define TARN_INSTANTIATE_TEXT(T, word) \
    template std::ostream& operator<< <T>(std::ostream&, const Tensor<T>&);
TARN_PYTHON_TYPES(TARN_INSTANTIATE_TEXT)

#define TARN_INSTANTIATE_CAST(T) template Tensor<T> tensor_cast<T, false>(const BaseTensor&);
TARN_CAST_TARGET_TYPES(TARN_INSTANTIATE_CAST)

}  // namespace Tarn
