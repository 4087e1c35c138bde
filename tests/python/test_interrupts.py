"""Errors raised by Python code that runs while an argument is converted
(__index__, __float__, NumPy's conversion of a nested list). Ctrl-C
(KeyboardInterrupt), SystemExit, any other exception that is not an Exception,
and MemoryError end the call unchanged and leave the tensor as it was. Any
other error (TypeError, ValueError, OverflowError, ...) only refuses the value:
the overload fails as before, the call with its TypeError when no other
overload takes the arguments."""

from operator import setitem

import pytest

import libTarn
from conftest import BY_WORD


class Halt(BaseException):
    """An exception of the program's own that is not an Exception."""


class Exhausted(MemoryError):
    """A MemoryError of the program's own."""


class Raising:
    """A number whose conversion, as an int (__index__), as a float
    (__float__) or as a flag (__bool__), raises error."""

    def __init__(self, error):
        self.error = error
        self.calls = 0

    def __index__(self):
        self.calls += 1
        raise self.error

    __float__ = __bool__ = __index__


@pytest.fixture(params=[KeyboardInterrupt, SystemExit, MemoryError, Exhausted, Halt], ids=lambda e: e.__name__)
def error(request):
    return request.param("raised while converting")


def classes(kind):
    """The class of kind, and a subclass of it, which takes the bound
    overloads instead of the fast paths."""
    return kind.cls, type("Sub", (kind.cls,), {})


def filled(cls, kind):
    tensor = cls([2, 2])
    for index in range(4):
        tensor[index] = kind.sample(index)
    return tensor


# Where an element value is converted: the integer classes' rule, or the
# float rule of float and double. (char takes only str, bytes and bytearray
# and runs no code of the value: see test_char_values_run_no_code.)
VALUE_SITES = {
    "constructor value": lambda tensor, cls, kind, number: cls([2], number),
    "constructor value by keyword": lambda tensor, cls, kind, number: cls(dims=[2], value=number),
    "item": lambda tensor, cls, kind, number: setitem(tensor, 1, number),
    "slice": lambda tensor, cls, kind, number: setitem(tensor, slice(0, 3), number),
    "strided slice": lambda tensor, cls, kind, number: setitem(tensor, slice(None, None, -2), number),
    "fill": lambda tensor, cls, kind, number: tensor.fill(number),
    "in": lambda tensor, cls, kind, number: number in tensor,
}

# Where an index, a dimension, a device or a flag is converted, and the elements of a
# nested list by NumPy: the same in every class.
OTHER_SITES = {
    "constructor dims": lambda tensor, cls, kind, number: cls([2, number]),
    "constructor dims with value": lambda tensor, cls, kind, number: cls([number], kind.sample(1)),
    "array from nested list": lambda tensor, cls, kind, number: cls([[number, number]]),
    "item key read": lambda tensor, cls, kind, number: tensor[number],
    "item key": lambda tensor, cls, kind, number: setitem(tensor, number, kind.sample(5)),
    "slice bound read": lambda tensor, cls, kind, number: tensor[number:],
    "slice bound": lambda tensor, cls, kind, number: setitem(tensor, slice(0, number), kind.sample(5)),
    "resize": lambda tensor, cls, kind, number: tensor.resize([2, number]),
    "reshape": lambda tensor, cls, kind, number: tensor.reshape([number, 2]),
    "isValid": lambda tensor, cls, kind, number: tensor.isValid(number),
    "setValid": lambda tensor, cls, kind, number: tensor.setValid(dev=number),
    "sum flag": lambda tensor, cls, kind, number: tensor.sum(number),
    "mean flag": lambda tensor, cls, kind, number: tensor.mean(valAbs=number),
}


def check_propagates(site, cls, kind, error):
    tensor = filled(cls, kind)
    before = tensor.dims(), list(tensor)
    number = Raising(error)
    with pytest.raises(type(error)) as raised:
        site(tensor, cls, kind, number)
    assert raised.value is error
    assert number.calls == 1, "the conversion went on after the error"
    assert (tensor.dims(), list(tensor)) == before


@pytest.mark.parametrize("site", VALUE_SITES)
def test_value_conversion_error_propagates(numeric, site, error):
    for cls in classes(numeric):
        check_propagates(VALUE_SITES[site], cls, numeric, error)


@pytest.mark.parametrize("site", OTHER_SITES)
def test_index_dims_and_array_conversion_error_propagates(kind, site, error):
    for cls in classes(kind):
        check_propagates(OTHER_SITES[site], cls, kind, error)


@pytest.mark.parametrize("site", VALUE_SITES)
def test_char_values_run_no_code(site):
    kind = BY_WORD["char"]
    tensor = filled(kind.cls, kind)
    number = Raising(KeyboardInterrupt())
    with pytest.raises(TypeError, match="incompatible"):
        VALUE_SITES[site](tensor, kind.cls, kind, number)
    assert number.calls == 0 and list(tensor) == [kind.sample(k) for k in range(4)]


class Refusal(Exception):
    """An Exception of the program's own: a refusal like any other."""


# Sites whose overloads all refuse a value that cannot be converted, with
# the TypeError that names the call.
REFUSING_SITES = {
    "constructor value": ("__init__(): incompatible constructor arguments", VALUE_SITES["constructor value"]),
    "item": ("__setitem__(): incompatible function arguments", VALUE_SITES["item"]),
    "slice": ("__setitem__(): incompatible function arguments", VALUE_SITES["slice"]),
    "fill": ("fill(): incompatible function arguments", VALUE_SITES["fill"]),
    "in": ("__contains__(): incompatible function arguments", VALUE_SITES["in"]),
    "constructor dims": ("__init__(): incompatible constructor arguments", OTHER_SITES["constructor dims"]),
    "array from nested list": ("__init__(): incompatible constructor arguments",
                               OTHER_SITES["array from nested list"]),
    "item key": ("__setitem__(): incompatible function arguments", OTHER_SITES["item key"]),
    "resize": ("resize(): incompatible function arguments", OTHER_SITES["resize"]),
    "isValid": ("isValid(): incompatible function arguments", OTHER_SITES["isValid"]),
    "sum flag": ("sum(): incompatible function arguments", OTHER_SITES["sum flag"]),
}


@pytest.mark.parametrize("refusal", [TypeError, ValueError, Refusal], ids=lambda e: e.__name__)
@pytest.mark.parametrize("site", REFUSING_SITES)
def test_refusals_still_fail_the_overload(numeric, site, refusal):
    message, act = REFUSING_SITES[site]
    for cls in classes(numeric):
        tensor = filled(cls, numeric)
        before = tensor.dims(), list(tensor)
        with pytest.raises(TypeError) as raised:
            act(tensor, cls, numeric, Raising(refusal("refused")))
        assert str(raised.value).startswith(message)
        assert (tensor.dims(), list(tensor)) == before


def test_refusal_of_a_slice_bound_is_its_own_error(kind):
    # A slice's bounds are converted when the call runs, after its overload
    # was chosen: their errors are the call's.
    tensor = filled(kind.cls, kind)
    with pytest.raises(ValueError, match="refused"):
        tensor[Raising(ValueError("refused")):]
    assert list(tensor) == [kind.sample(k) for k in range(4)]


class NumericBytes(bytes):
    """bytes with __int__: float() reads its text, while __float__ and
    __index__ are missing."""

    def __int__(self):
        return 0


@pytest.mark.parametrize("word", ["float", "double"])
def test_float_conversion_tries_float_once_more(word):
    # A number that PyFloat_AsDouble refuses is taken through float() in the
    # converting pass, as pybind11's float caster does.
    tensor = BY_WORD[word].cls([2], NumericBytes(b"2.5"))
    assert list(tensor) == [2.5, 2.5]
    tensor[0] = NumericBytes(b"-1.25")
    tensor.fill(NumericBytes(b"0.5"))
    assert list(tensor) == [0.5, 0.5] and NumericBytes(b"0.5") in tensor
