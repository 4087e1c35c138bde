// Registration of the tensor classes of element types 6, 7, 8 of the Python list
// (the sources are split for build time only).

#include "TensorClass.h"

namespace TarnPython TARN_PYTHON_HIDDEN {

TARN_PYTHON_INSTANTIATE_CLASS(6)
TARN_PYTHON_INSTANTIATE_CLASS(7)
TARN_PYTHON_INSTANTIATE_CLASS(8)

}  // namespace TarnPython
