// Instantiates the tensor for the third group of element types (ElementTypes.h).

#include "TensorDefinitions.h"

namespace Tarn {

TARN_ELEMENT_TYPES_GROUP3(TARN_INSTANTIATE_TENSOR)

}  // namespace Tarn
