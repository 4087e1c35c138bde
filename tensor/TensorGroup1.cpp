// Instantiates the tensor for the first group of element types (ElementTypes.h).

#include "TensorDefinitions.h"

namespace Tarn {

TARN_ELEMENT_TYPES_GROUP1(TARN_INSTANTIATE_TENSOR)

}  // namespace Tarn
