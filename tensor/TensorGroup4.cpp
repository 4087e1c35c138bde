// Instantiates the tensor for the fourth group of element types (ElementTypes.h).

#include "TensorDefinitions.h"

namespace Tarn {

TARN_ELEMENT_TYPES_GROUP4(TARN_INSTANTIATE_TENSOR)

}  // namespace Tarn
