"""Members bound straight to the library: sum, mean, fill, resize, clear, op_assign."""

import math

import numpy
import pytest

import libTarn
from conftest import BY_WORD

Float = libTarn.Tensor_float


def test_sum_and_mean(numeric):
    tensor = numeric.make([numeric.sample(k) for k in range(4)])
    expected = sum(numeric.sample(k) for k in range(4))
    assert tensor.sum() == expected and type(tensor.sum()) is float
    assert tensor.sum(valAbs=False) == tensor.sum(False) == expected
    assert tensor.mean() == expected / 4
    assert numeric.cls().sum() == 0.0
    assert math.isnan(numeric.cls().mean())
    # 0 / 0 in extended precision: the x86 default NaN, its sign bit set.
    assert math.copysign(1.0, numeric.cls().mean()) == -1.0


def test_sum_in_index_order():
    # One running sum from the first element: the first two cancel before
    # the last is added.
    assert BY_WORD["double"].cls(numpy.array([1e300, -1e300, 0, 0, 0, 0, 5])).sum() == 5.0


def test_absolute_values():
    tensor = Float([1.5, -2.5])
    assert tensor.sum() == -1.0
    assert tensor.sum(True) == 4.0 and tensor.mean(valAbs=True) == 2.0
    assert tensor.sum(None) == -1.0 and tensor.sum(2.5) == 4.0
    with pytest.raises(TypeError):
        tensor.sum("yes")


def test_fill(kind):
    tensor = kind.cls([2, 2])
    assert tensor.fill(kind.sample(3)) is None
    assert list(tensor) == [kind.sample(3)] * 4 and tensor.dims() == [2, 2]


def test_fill_converts_like_every_element_value():
    tensor = Float([2])
    tensor.fill(2)
    assert list(tensor) == [2.0, 2.0]
    with pytest.raises(TypeError):
        libTarn.Tensor_int([2]).fill(2.5)
    chars = BY_WORD["char"].cls([2])
    chars.fill("x")
    assert list(chars) == ["x", "x"]


def test_resize_and_clear(kind):
    tensor = kind.cls()
    tensor.resize([2, 3])
    assert tensor.dims() == [2, 3] and list(tensor) == [kind.zero()] * 6
    tensor.resize([])
    assert tensor.dims() == [] and len(tensor) == 0
    tensor.resize([3])
    tensor.clear()
    assert tensor.dims() == [] and tensor.size() == 0 and tensor.empty()


@pytest.mark.parametrize("change", ["resize", "reshape"])
def test_shape_changes_beyond_32_bits_raise_value_error(change):
    tensor = Float([2, 3], 1.5)
    with pytest.raises(ValueError, match=r"\(\): element count of dims \(65536 65536 \) does not fit in 32 bits"):
        getattr(tensor, change)([65536, 65536])
    assert tensor.dims() == [2, 3] and list(tensor) == [1.5] * 6


def test_iteration_survives_a_shrinking_tensor(kind):
    tensor = kind.cls([1000], kind.sample(1))
    iterator = iter(tensor)
    next(iterator)
    tensor.clear()
    assert list(iterator) == []
    tensor = kind.cls([4], kind.sample(1))
    iterator = iter(tensor)
    next(iterator)
    tensor.resize([2])
    assert list(iterator) == [kind.sample(1)]


def test_op_assign_returns_self():
    tensor = Float([2, 3])
    source = libTarn.Tensor_int([2, 3], 7)
    result = tensor.op_assign(source)
    assert result is tensor
    assert list(tensor) == [7.0] * 6 and tensor.dims() == [2, 3]
    assert tensor.op_assign(tensor) is tensor and list(tensor) == [7.0] * 6


def test_op_assign_from_an_unsupported_source_changes_nothing():
    tensor = Float([2], 1.0)
    with pytest.raises(RuntimeError, match="^tensor_cast\\(\\): tensor type not supported!$"):
        tensor.op_assign(BY_WORD["long"].cls([2], 5))
    assert list(tensor) == [1.0, 1.0]
    longs = BY_WORD["long"].cls([2])
    longs.op_assign(BY_WORD["long"].cls([2], 5))
    assert list(longs) == [5, 5]
