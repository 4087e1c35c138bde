// Registration of the tensor classes of element types 3, 4, 5 of the Python list
// (the sources are split for build time only).

#include "TensorClass.h"

namespace TarnPython TARN_PYTHON_HIDDEN {

TARN_PYTHON_INSTANTIATE_CLASS(3)
TARN_PYTHON_INSTANTIATE_CLASS(4)
TARN_PYTHON_INSTANTIATE_CLASS(5)

}  // namespace TarnPython
