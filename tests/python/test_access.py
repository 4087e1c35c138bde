"""Element access by flat index, length and membership."""

import math

import numpy
import pytest

import libTarn
from conftest import BY_WORD

Float = libTarn.Tensor_float
Char = libTarn.Tensor_char


class FloatSubclass(libTarn.Tensor_float):
    """Instances of a subclass take the bound overloads, not the fast paths."""


@pytest.fixture(params=[libTarn.Tensor_float, FloatSubclass], ids=["class", "subclass"])
def FloatLike(request):
    return request.param


def test_read_and_write_every_element(kind):
    values = [kind.sample(k) for k in range(6)]
    tensor = kind.make(values, [2, 3])
    assert [tensor[k] for k in range(6)] == values
    tensor[4] = kind.sample(9)
    assert tensor[4] == kind.sample(9)
    assert len(tensor) == 6


def test_index_is_flat_in_storage_order():
    tensor = Float(numpy.arange(6, dtype=numpy.float32))
    tensor.reshape([2, 3])
    assert tensor[1] == 1.0 and type(tensor[1]) is float


def test_index_rules(kind, FloatLike):
    for tensor in (kind.cls([6], kind.sample(1)), FloatLike([6], 1.5)):
        assert tensor[5] == tensor[numpy.int64(5)] == tensor[numpy.uint32(5)]
        assert tensor[True] == tensor[1]
        with pytest.raises(IndexError) as error:
            tensor[6]
        assert str(error.value) == ""
        for index in (-1, 2 ** 32, 1.0, "1", None, (0, 1)):
            with pytest.raises(TypeError, match="incompatible function arguments"):
                tensor[index]
            with pytest.raises(TypeError, match="incompatible function arguments"):
                tensor[index] = tensor[0]
        with pytest.raises(IndexError):
            tensor[6] = tensor[0]
        with pytest.raises(IndexError):
            tensor[2 ** 32 - 1]


def test_integer_elements_cover_their_range(integer):
    tensor = integer.cls([2])
    for value in (integer.low, integer.high, numpy.uint64(integer.high), True):
        tensor[0] = value
        assert tensor[0] == int(value) and type(tensor[0]) is int
        assert value in tensor
    for value in (integer.low - 1, integer.high + 1, 1.5, 1.0, "1", None):
        with pytest.raises(TypeError):
            tensor[1] = value
        with pytest.raises(TypeError):
            value in tensor
    assert tensor[1] == 0


def test_float_elements(FloatLike):
    tensor = FloatLike([3])
    tensor[0] = 0.1
    assert tensor[0] == 0.10000000149011612
    assert 0.1 in tensor
    tensor[1] = 1e300
    assert tensor[1] == math.inf
    tensor[2] = 5
    assert tensor[2] == 5.0
    tensor[2] = numpy.float64(2.5)
    assert tensor[2] == 2.5
    with pytest.raises(TypeError):
        tensor[0] = "5"
    tensor[0] = float("nan")
    assert float("nan") not in tensor
    tensor[1] = -0.0
    assert 0.0 in tensor
    with pytest.raises(TypeError):
        "a" in tensor


def test_double_elements_are_exact():
    tensor = libTarn.Tensor_double([1])
    tensor[0] = 0.1
    assert tensor[0] == 0.1


@pytest.mark.parametrize("value, stored", [("\xe9", 0xE9), ("a", 0x61), (b"A", 65),
                                           (bytearray(b"\x00"), 0), (b"\xc3\xa9", 0xE9)])
def test_char_elements(value, stored):
    tensor = Char([2])
    tensor[0] = value
    assert tensor[0] == chr(stored)
    assert value in tensor
    assert numpy.asarray(tensor)[0] == numpy.int8(stored if stored < 128 else stored - 256)


@pytest.mark.parametrize("value, message", [
    ("\u20ac", "Character code point not in range(0x100)"),
    ("", "Cannot convert empty string to a character"),
    ("ab", "Expected a character, but multi-character string found"),
    (None, "Cannot convert None to a character"),
])
def test_char_value_errors_come_before_the_index_check(value, message):
    tensor = Char([1], "x")
    for index in (0, 99):
        with pytest.raises(ValueError) as error:
            tensor[index] = value
        assert str(error.value) == message
    with pytest.raises(ValueError) as error:
        value in tensor
    assert str(error.value) == message
    assert tensor[0] == "x"


def test_char_refuses_numbers():
    tensor = Char([1], "x")
    with pytest.raises(TypeError):
        tensor[0] = 65
    with pytest.raises(IndexError):
        tensor[99] = "a"


def test_length_and_truth(kind):
    assert len(kind.cls()) == 0 and not kind.cls()
    assert len(kind.cls([2, 0])) == 0
    assert len(kind.cls([4, 5])) == 20 and kind.cls([1])


def test_membership(kind):
    values = [kind.sample(k) for k in range(4)]
    tensor = kind.make(values)
    assert all(value in tensor for value in values)
    assert kind.sample(7) not in tensor
    assert kind.sample(0) not in kind.cls()


def test_members_called_through_another_class():
    floats = Float([3], 1.0)
    ints = libTarn.Tensor_int([5])
    assert libTarn.Tensor_int.__len__(floats) == 3
    with pytest.raises(TypeError):
        libTarn.Tensor_int.__getitem__(floats, 0)
    with pytest.raises(TypeError):
        Float.__setitem__(ints, 0, 1.0)
    with pytest.raises(TypeError):
        Float.__contains__(ints, 1.0)


def test_numpy_scalars_as_values():
    tensor = BY_WORD["unsigned_int"].cls([1])
    tensor[0] = numpy.int32(7)
    assert tensor[0] == 7
    tensor[0] = numpy.uint64(2 ** 32 - 1)
    assert tensor[0] == 2 ** 32 - 1
    with pytest.raises(TypeError):
        tensor[0] = numpy.int64(-1)
