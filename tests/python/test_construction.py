"""The three constructors and the choice between them."""

import numpy
import pytest

import libTarn
from conftest import BY_WORD, INTEGER, KINDS

Float = libTarn.Tensor_float
Int = libTarn.Tensor_int
Char = libTarn.Tensor_char


def test_without_arguments(kind):
    tensor = kind.cls()
    assert tensor.dims() == [] and len(tensor) == 0 and list(tensor) == []
    assert not tensor


def test_dims_and_default_value(kind):
    tensor = kind.cls([2, 3])
    assert tensor.dims() == [2, 3] and tensor.size() == 6
    assert list(tensor) == [kind.zero()] * 6


def test_dims_and_value(kind):
    value = kind.sample(3)
    assert list(kind.cls([2, 3], value)) == [value] * 6
    assert list(kind.cls(dims=[2], value=value)) == [value] * 2
    assert list(kind.cls(value=value, dims=(1,))) == [value]


@pytest.mark.parametrize("dims", [(2, 3), range(2, 4), [2, True + 2], bytearray(b"\x02\x03"),
                                  [numpy.int8(2), numpy.uint64(3)]])
def test_any_sequence_of_ints_is_dims(kind, dims):
    assert kind.cls(dims).dims() == [2, 3]


@pytest.mark.parametrize("dtype", [numpy.int8, numpy.uint8, numpy.int32, numpy.uint32,
                                   numpy.int64, numpy.uint64])
def test_numpy_array_of_ints_is_dims(kind, dtype):
    tensor = kind.cls(numpy.array([2, 3], dtype=dtype))
    assert tensor.dims() == [2, 3]
    assert list(tensor) == [kind.zero()] * 6


def test_empty_and_zero_dims(kind):
    assert kind.cls([]).dims() == []
    tensor = kind.cls([0, 5])
    assert tensor.dims() == [0, 5] and len(tensor) == 0


@pytest.mark.parametrize("values", [[2.0, 3.0], [-1, 5], [2 ** 32, 1]])
def test_lists_that_are_not_dims_are_arrays(values):
    tensor = libTarn.Tensor_double(values)
    assert tensor.dims() == [2]
    assert list(tensor) == [float(v) for v in values]


def test_value_taken_in_the_converting_pass():
    assert list(Float([2], 1)) == [1.0, 1.0]
    assert list(libTarn.Tensor_double([1], True)) == [1.0]
    assert list(Float([1], numpy.float32(0.25))) == [0.25]
    assert list(libTarn.Tensor_short([2], True)) == [1, 1]


def test_integer_values_cover_their_range_exactly(integer):
    for value in (integer.low, integer.high, numpy.int64(min(integer.high, 2 ** 62)),
                  numpy.uint64(integer.high)):
        assert list(integer.cls([1], value)) == [int(value)]
    for value in (integer.low - 1, integer.high + 1, 1.5, 2.0, "1", None, numpy.float64(1)):
        with pytest.raises(TypeError, match="incompatible constructor arguments"):
            integer.cls([2], value)


def test_wide_integer_classes_are_64_bits():
    assert list(BY_WORD["long"].cls([1], -2 ** 63)) == [-2 ** 63]
    assert list(BY_WORD["unsigned_long"].cls([1], 2 ** 64 - 1)) == [2 ** 64 - 1]


@pytest.mark.parametrize("value, stored", [
    ("a", "a"), ("\xe9", "\xe9"), (b"A", "A"), (bytearray(b"z"), "z"), (b"\xc3\xa9", "\xe9"),
    (b"\xff", "\xff"),
])
def test_char_values(value, stored):
    assert list(Char([2], value)) == [stored, stored]


@pytest.mark.parametrize("value, message", [
    ("ab", "Expected a character, but multi-character string found"),
    ("", "Cannot convert empty string to a character"),
    ("\u0100", "Character code point not in range(0x100)"),
    ("\u20ac", "Character code point not in range(0x100)"),
    (None, "Cannot convert None to a character"),
])
def test_char_values_that_are_not_one_character(value, message):
    with pytest.raises(ValueError) as error:
        Char([2], value)
    assert str(error.value) == message


@pytest.mark.parametrize("args", [([2], 65), ([2], 1.5), ([2.5], "ab"), ([2], "\ud800")])
def test_char_refuses_other_values(args):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        Char(*args)


def test_no_matching_overload_lists_the_signatures():
    with pytest.raises(TypeError) as error:
        Int([2], 2.5)
    text = str(error.value)
    assert text.startswith("__init__(): incompatible constructor arguments. "
                           "The following argument types are supported:\n"
                           "    1. libTarn.Tensor_int()\n"
                           "    2. libTarn.Tensor_int(dims: List[int], value: int = 0)\n"
                           "    3. libTarn.Tensor_int(arg0: numpy.ndarray[numpy.int32])\n")
    assert "\nInvoked with: [2], 2.5" in text
    with pytest.raises(TypeError):
        Float(value=1.0)
    with pytest.raises(TypeError):
        Float("ab")
    with pytest.raises(TypeError):
        Float([2], 1.0, 2.0)


def test_sequence_without_length_ends_the_call():
    with pytest.raises(TypeError, match="unsized object"):
        Float(numpy.array(3, dtype=numpy.float32))


@pytest.mark.parametrize("dims", [[65536, 65536], [65536, 65536, 0], [2 ** 32 - 1, 2, 1]])
def test_shapes_beyond_32_bits_raise_value_error(kind, dims):
    with pytest.raises(ValueError, match="does not fit in 32 bits"):
        kind.cls(dims)


def test_second_init_changes_nothing():
    tensor = Float([2], 1.0)
    assert tensor.__init__([5]) is None
    assert tensor.dims() == [2] and list(tensor) == [1.0, 1.0]


def test_an_object_whose_init_never_ran_declines_every_member():
    tensor = Float.__new__(Float)
    for call in (lambda: tensor[0], lambda: len(tensor), lambda: list(tensor),
                 lambda: str(tensor), lambda: tensor.dims(), lambda: 1.0 in tensor):
        with pytest.raises(TypeError):
            call()
    with pytest.raises(BufferError):
        memoryview(tensor)


# The array constructor ----------------------------------------------------

def test_array_of_the_class_type(kind):
    array = numpy.arange(6).astype(kind.dtype).reshape(2, 3)
    tensor = kind.cls(array)
    assert tensor.dims() == [2, 3]
    assert numpy.array_equal(numpy.asarray(tensor), array.reshape(3, 2))
    array[0, 0] = 9
    assert numpy.asarray(tensor)[0, 0] == 0


@pytest.mark.parametrize("source", [numpy.float64, numpy.int16, numpy.uint64, numpy.bool_])
def test_array_of_another_type_is_cast(numeric, source):
    array = (numpy.arange(12) % 2 == 1) if source is numpy.bool_ else numpy.arange(12).astype(source)
    array = array.reshape(3, 4)
    tensor = numeric.cls(array)
    assert tensor.dims() == [3, 4]
    assert numpy.array_equal(numpy.asarray(tensor), array.astype(numeric.dtype).reshape(4, 3))


def test_array_not_in_c_order_is_copied_in_c_order(numeric):
    array = numpy.arange(24).astype(numeric.dtype).reshape(4, 6)
    for view in (array[:, ::2], array.T, array[::-1]):
        tensor = numeric.cls(view)
        assert tensor.dims() == list(view.shape)
        assert numpy.array_equal(numpy.asarray(tensor).ravel(), view.ravel())


def test_byte_swapped_array_is_cast():
    array = numpy.arange(6, dtype=">i4").reshape(2, 3)
    assert list(Int(array)) == list(range(6))


def test_nested_lists_and_scalars():
    tensor = Float([[1, 2], [3, 4]])
    assert tensor.dims() == [2, 2] and list(tensor) == [1.0, 2.0, 3.0, 4.0]
    assert list(Int([1.7, -1.7])) == [1, -1]
    scalar = Float(2.5)
    assert scalar.dims() == [] and len(scalar) == 0


def test_array_whose_first_extent_is_zero_is_dims():
    assert Float(numpy.zeros((0, 3), numpy.float32)).dims() == []
    tensor = Float(numpy.zeros((2, 0), numpy.float32))
    assert tensor.dims() == [2, 0] and len(tensor) == 0


def test_negative_ints_in_an_int_array_are_elements():
    tensor = Int(numpy.array([-1, 5], dtype=numpy.int32))
    assert tensor.dims() == [2] and list(tensor) == [-1, 5]


def test_wide_integer_arrays_keep_their_values():
    values = numpy.array([-2 ** 63, 2 ** 63 - 1], dtype=numpy.int64)
    assert list(BY_WORD["long"].cls(values)) == values.tolist()
    values = numpy.array([2 ** 64 - 1, 5], dtype=numpy.uint64)
    assert list(BY_WORD["unsigned_long"].cls(values)) == values.tolist()


@pytest.mark.parametrize("argument", ["abc", [[1, 2], [3]], object(), {"a": 1}])
def test_what_numpy_refuses_matches_no_overload(argument):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        Float(argument)


def test_extents_up_to_32_bits_fit_and_larger_raise_value_error():
    # The largest extent, with no elements: nothing is allocated.
    assert Float(numpy.zeros((2 ** 32 - 1, 0), numpy.float32)).dims() == [2 ** 32 - 1, 0]
    huge = numpy.lib.stride_tricks.as_strided(numpy.zeros(1, numpy.float32),
                                              shape=(2 ** 32,), strides=(0,))
    with pytest.raises(ValueError, match="does not fit in 32 bits"):
        Float(huge)
    with pytest.raises(ValueError, match="does not fit in 32 bits"):
        Float(numpy.zeros((2 ** 33, 0), numpy.float32))
    with pytest.raises(ValueError, match="does not fit in 32 bits"):
        Float(numpy.zeros((2 ** 17, 2 ** 17, 0), numpy.float32))


def test_floating_numpy_arrays_are_never_dims(kind):
    # NumPy float32 scalars are not Python floats; they must not become dims
    # through int() in the converting pass.
    array = numpy.array([2.7, 3.2], dtype=numpy.float32)
    tensor = kind.cls(array)
    assert tensor.dims() == [2]
    assert numpy.array_equal(numpy.asarray(tensor), array.astype(kind.dtype))
    with pytest.raises(TypeError):
        libTarn.Tensor_float([numpy.float32(2)], 1.0)
