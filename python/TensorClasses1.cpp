// Registration of the tensor classes of element types 0, 1, 2 of the Python list
// (the sources are split for build time only).

#include "TensorClass.h"

namespace TarnPython TARN_PYTHON_HIDDEN {

TARN_PYTHON_INSTANTIATE_CLASS(0)
TARN_PYTHON_INSTANTIATE_CLASS(1)
TARN_PYTHON_INSTANTIATE_CLASS(2)

}  // namespace TarnPython
