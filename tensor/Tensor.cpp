// Instantiates the tensor library for its element types.

#include "Tensor.h"
#include "TensorCast.h"
#include "TensorGrowth.h"
#include "TensorOps.h"
#include "TensorStats.h"
#include "TensorStream.h"
#include "TensorText.h"

namespace Tarn {

#define TARN_INSTANTIATE_TENSOR(T) template class Tensor<T>;
TARN_ELEMENT_TYPES(TARN_INSTANTIATE_TENSOR)

#define TARN_INSTANTIATE_TEXT(T, word) \
    template std::ostream& operator<< <T>(std::ostream&, const Tensor<T>&);
TARN_PYTHON_TYPES(TARN_INSTANTIATE_TEXT)

#define TARN_INSTANTIATE_CAST(T) template Tensor<T> tensor_cast<T, false>(const BaseTensor&);
TARN_CAST_TARGET_TYPES(TARN_INSTANTIATE_CAST)

}  // namespace Tarn
