// Registration of the tensor classes of element types 9, 10 of the Python list
// (the sources are split for build time only).

#include "TensorClass.h"

namespace TarnPython TARN_PYTHON_HIDDEN {

TARN_PYTHON_INSTANTIATE_CLASS(9)
TARN_PYTHON_INSTANTIATE_CLASS(10)

}  // namespace TarnPython
