// Instantiates the tensor for the second group of element types (ElementTypes.h).

#include "TensorDefinitions.h"

namespace Tarn {

TARN_ELEMENT_TYPES_GROUP2(TARN_INSTANTIATE_TENSOR)

}  // namespace Tarn
