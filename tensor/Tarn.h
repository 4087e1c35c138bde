#pragma once
// The tensor library: include this header and link with -lTarn.

#include "BaseTensor.h"
#include "DataTensor.h"
#include "ElementTypes.h"
#include "Half.h"
#include "Tensor.h"
