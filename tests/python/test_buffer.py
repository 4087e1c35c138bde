"""The buffer protocol: NumPy and memoryview over a tensor's elements."""

import numpy
import pytest

import libTarn
from conftest import BY_WORD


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
