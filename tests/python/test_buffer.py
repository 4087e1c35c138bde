"""The buffer protocol: NumPy and memoryview over a tensor's elements."""

import ctypes

import numpy
import pytest

import libTarn
from conftest import BY_WORD

BIG = 2 ** 32 - 1


def test_numpy_sees_the_elements_in_place(kind):
    tensor = kind.make([kind.sample(k) for k in range(6)], [2, 3])
    array = numpy.asarray(tensor)
    assert array.dtype == kind.dtype and array.shape == (3, 2)
    assert array.flags.c_contiguous and array.flags.writeable
    assert array.strides == (2 * kind.itemsize, kind.itemsize)
    array[1, 0] = array[0, 0]
    assert tensor[2] == tensor[0]
    tensor[5] = kind.sample(9)
    assert tensor[5] == tensor[5] and numpy.asarray(tensor)[2, 1] == array[2, 1]


def test_memoryview_description(kind):
    view = memoryview(kind.cls([4, 3, 2]))
    assert view.format == kind.format and view.itemsize == kind.itemsize
    assert view.shape == (2, 3, 4)
    assert view.strides == (12 * kind.itemsize, 4 * kind.itemsize, kind.itemsize)
    assert not view.readonly and view.nbytes == 24 * kind.itemsize and view.c_contiguous
    view.release()


@pytest.mark.parametrize("dims", [[5], [4, 1, 3, 2], [2, 3, 1, 2, 2], [3, 1, 2, 1, 2, 1, 2, 2]])
def test_shape_and_strides_of_any_number_of_dims(dims):
    # Of the exact class and of a subclass, with every export alive at once.
    subclass = type("Sub", (libTarn.Tensor_double,), {})
    views = [memoryview(cls(dims, 1.5)) for cls in (libTarn.Tensor_double, subclass) for _ in range(2)]
    shape = tuple(reversed(dims))
    strides = tuple(8 * int(numpy.prod(shape[k + 1:])) for k in range(len(shape)))
    assert [(view.shape, view.strides) for view in views] == [(shape, strides)] * 4
    assert all(view.tolist() == numpy.full(shape, 1.5).tolist() for view in views)


def test_round_trip_reverses_the_shape(numeric):
    array = numpy.arange(24).astype(numeric.dtype).reshape(2, 3, 4)
    tensor = numeric.cls(array)
    assert tensor.dims() == [2, 3, 4]
    back = numpy.asarray(tensor)
    assert back.shape == (4, 3, 2)
    assert numpy.array_equal(back, array.reshape(4, 3, 2))
    back[0, 0, 1] = 42
    assert tensor[1] == 42


def test_formats_follow_the_element_width():
    assert memoryview(BY_WORD["long"].cls([1])).format == "q"
    assert memoryview(BY_WORD["unsigned_long"].cls([1])).format == "Q"
    assert numpy.asarray(BY_WORD["long"].cls([1], -5)).dtype == numpy.int64
    assert numpy.asarray(BY_WORD["char"].cls([1], "\xe9"))[0] == -23


def test_tensors_without_elements(kind):
    for dims, shape in (([], (0,)), ([0], (0,)), ([2, 0], (0, 2))):
        tensor = kind.cls(dims)
        view = memoryview(tensor)
        assert view.shape == shape and view.nbytes == 0 and view.ndim == len(shape)
        array = numpy.asarray(tensor)
        assert array.shape == shape and array.size == 0
        assert array.__array_interface__["data"][0] != 0
        view.release()


@pytest.mark.parametrize("dims", [[BIG, BIG, 0, 1], [BIG, BIG, 0, BIG], [BIG, 1, BIG, 0, 1], [2, BIG, BIG, BIG, 0, 1]])
def test_tensors_without_elements_whose_other_extents_are_large(kind, dims):
    # A zero extent lets the others reach 2^32 - 1 each; the strides beside
    # them would not fit in a Py_ssize_t.
    view = memoryview(kind.cls(dims))
    assert view.shape == tuple(reversed(dims)) and view.nbytes == 0
    assert all(stride >= 0 for stride in view.strides) and view.c_contiguous
    view.release()


def test_reshape_and_existing_views():
    tensor = libTarn.Tensor_float([2, 3])
    before = numpy.asarray(tensor)
    tensor.reshape([3, 2])
    after = numpy.asarray(tensor)
    assert before.shape == (3, 2) and after.shape == (2, 3)
    after[0, 1] = 5.0
    assert before[0, 1] == 5.0 and tensor[1] == 5.0


def test_views_without_strides_or_shape():
    tensor = libTarn.Tensor_short([3, 2], 7)
    assert bytes(tensor) == numpy.full(6, 7, numpy.int16).tobytes()
    assert memoryview(tensor).cast("B").nbytes == 12


class PyBuffer(ctypes.Structure):
    _fields_ = [("buf", ctypes.c_void_p), ("obj", ctypes.py_object), ("len", ctypes.c_ssize_t),
                ("itemsize", ctypes.c_ssize_t), ("readonly", ctypes.c_int), ("ndim", ctypes.c_int),
                ("format", ctypes.c_char_p), ("shape", ctypes.POINTER(ctypes.c_ssize_t)),
                ("strides", ctypes.POINTER(ctypes.c_ssize_t)),
                ("suboffsets", ctypes.POINTER(ctypes.c_ssize_t)), ("internal", ctypes.c_void_p)]


ctypes.pythonapi.PyObject_GetBuffer.argtypes = [ctypes.py_object, ctypes.POINTER(PyBuffer), ctypes.c_int]
ctypes.pythonapi.PyBuffer_Release.argtypes = [ctypes.POINTER(PyBuffer)]

WRITABLE, FORMAT, ND, STRIDES = 0x1, 0x4, 0x8, 0x18
C_CONTIGUOUS, F_CONTIGUOUS, ANY_CONTIGUOUS, INDIRECT = 0x38, 0x58, 0x98, 0x118


def request(exporter, flags):
    """What PyObject_GetBuffer hands out for flags: (len, itemsize, readonly,
    format, ndim, shape, strides), each None when not handed out."""
    view = PyBuffer()
    ctypes.pythonapi.PyObject_GetBuffer(exporter, ctypes.byref(view), flags)
    try:
        assert not view.suboffsets
        return (view.len, view.itemsize, view.readonly, view.format, view.ndim,
                tuple(view.shape[:view.ndim]) if view.shape else None,
                tuple(view.strides[:view.ndim]) if view.strides else None)
    finally:
        ctypes.pythonapi.PyBuffer_Release(ctypes.byref(view))


@pytest.mark.parametrize("flags, ndim, shape, strides", [
    (0, 1, None, None), (WRITABLE, 1, None, None), (FORMAT, 1, None, None),
    (ND, 1, (24,), None), (ND | WRITABLE | FORMAT, 1, (24,), None),
    (STRIDES, 3, (2, 3, 4), (96, 32, 8)), (STRIDES | WRITABLE | FORMAT, 3, (2, 3, 4), (96, 32, 8)),
    (C_CONTIGUOUS, 3, (2, 3, 4), (96, 32, 8)), (ANY_CONTIGUOUS, 3, (2, 3, 4), (96, 32, 8)),
    (INDIRECT | WRITABLE | FORMAT, 3, (2, 3, 4), (96, 32, 8)),
])
def test_what_each_request_hands_out(flags, ndim, shape, strides):
    # Without strides the elements are one contiguous block; a shape, when
    # asked for, is then their count.
    tensor = libTarn.Tensor_double([4, 3, 2])
    fmt = b"d" if flags & FORMAT else None
    assert request(tensor, flags) == (192, 8, 0, fmt, ndim, shape, strides)
    tensor.resize([5])  # every view was released


@pytest.mark.parametrize("dims, granted", [([4, 3, 2], False), ([5], True), ([5, 1], True),
                                           ([1, 5], True), ([2, 0], True), ([], True)])
def test_fortran_order_is_granted_only_when_it_holds(dims, granted):
    tensor = libTarn.Tensor_float(dims)
    if granted:
        assert request(tensor, F_CONTIGUOUS)[4:] == request(tensor, STRIDES)[4:]
    else:
        with pytest.raises(BufferError, match="not in Fortran order"):
            request(tensor, F_CONTIGUOUS)
    tensor.clear()  # a refused request leaves no export behind


@pytest.mark.parametrize("change", [lambda t: t.resize([4]), lambda t: t.clear()])
def test_shape_changes_are_refused_while_a_view_exists(change):
    tensor = libTarn.Tensor_float([2], 1.0)
    view = memoryview(tensor)
    array = numpy.asarray(tensor)
    with pytest.raises(BufferError, match="Existing exports of data"):
        change(tensor)
    view.release()
    with pytest.raises(BufferError):
        change(tensor)
    assert tensor.dims() == [2] and list(array) == [1.0, 1.0]
    del array


def test_shape_changes_work_again_after_release():
    tensor = libTarn.Tensor_float([2], 1.0)
    with memoryview(tensor):
        pass
    numpy.asarray(tensor)
    tensor.resize([3])
    assert tensor.dims() == [3]
    tensor.clear()
    assert tensor.dims() == []
