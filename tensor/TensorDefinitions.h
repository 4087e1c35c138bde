#pragma once
// The whole definition of the tensor, for the library's sources that
// instantiate it (Tensor.cpp, TensorGroup1.cpp ...).

#include "Tensor.h"
#include "TensorCast.h"
#include "TensorGrowth.h"
#include "TensorOps.h"
#include "TensorStats.h"
#include "TensorStream.h"
#include "TensorText.h"

#define TARN_INSTANTIATE_TENSOR(T) template class Tensor<T>;
