"""A short tour of the Python module libTarn.

Run it with the module on the path, for example:
    PYTHONPATH=build /usr/bin/python3 examples/tour.py
"""

import numpy

import libTarn
from libTarn import Tensor_float, Tensor_int

# Construction: a list of ints is a shape (the first dimension varies fastest),
# with every element set to the value given (0 by default).
t = Tensor_float([2, 3], 1.5)
print("Tensor_float([2, 3], 1.5): dims", t.dims(), "size", t.size(), "elements", list(t))

# NumPy in: an array's shape becomes the dims in the same order, its elements
# are copied in memory order. Other element types are cast.
a = numpy.arange(6, dtype=numpy.float32).reshape(2, 3)
t = Tensor_float(a)
print("from a 2 x 3 array: dims", t.dims(), "elements", list(t))
print("from a list of floats:", list(Tensor_int([1.7, -1.7])))

# NumPy out: the buffer protocol shows the elements in place, the dims
# reversed (slowest first). Writes go both ways.
view = numpy.asarray(t)
view[0, 1] = 10.0
print("numpy.asarray(t): shape", view.shape, "- after view[0, 1] = 10, t[1] =", t[1])
del view

# Indexing by flat position, slicing into new one-dimensional tensors.
t[0] = -1.0
print("t[0] =", t[0], "; t[::2] =", list(t[::2]), "; t[1:4] =", list(t[1:4]))
t[3:6] = 7.0
t[0:2] = Tensor_float([2], 0.5)
print("after slice assignments:", list(t))

# Iteration, membership and reversal.
print("for x in t:", [x for x in t], "; 7.0 in t:", 7.0 in t)
r = reversed(t)
print("reversed(t): dims", r.dims(), "elements", list(r))

# Statistics.
print("sum", t.sum(), "mean", t.mean(), "sum of absolute values", t.sum(valAbs=True))

# Conversion by op_assign: the int elements are converted and copied into the
# float tensor, which keeps its shape and is returned itself.
ints = Tensor_int([2, 3], 4)
assert t.op_assign(ints) is t
print("after t.op_assign(Tensor_int([2, 3], 4)):", list(t))

# Printing: rows of dims[0] elements.
t.fill(2.5)
print("print(t):")
print(t)
print("a three-dimensional tensor:")
print(libTarn.Tensor_double([2, 2, 2], 0.25))
