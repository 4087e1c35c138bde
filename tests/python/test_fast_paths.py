"""The common cases served in the type's slots give what the bound overloads give.

Instances of a Python subclass always take the bound overloads, so each case
is run on both and compared, errors included.
"""

import numpy
import pytest

import libTarn
from conftest import KINDS


def outcome(action):
    try:
        result = action()
    except Exception as error:  # the type and text of an error are the outcome
        return type(error), str(error).split("\nInvoked with:")[0]
    if isinstance(result, libTarn.BaseTensor):
        return type(result).__name__, result.dims(), list(result)
    return result


SUBCLASSES = {kind.word: type("Sub_" + kind.word.replace(" ", "_"), (kind.cls,), {}) for kind in KINDS}


def both(kind, make):
    """make(cls) on the class itself and on its subclass."""
    return make(kind.cls), make(SUBCLASSES[kind.word])


def test_element_and_slice_reads(kind):
    values = [kind.sample(k) for k in range(5)]
    for key in (0, 4, 5, -1, True, 2 ** 40, numpy.int32(2), slice(1, 4), slice(None, None, -2),
                slice(None, None, 0), slice(1.5, 2), "x"):
        plain, sub = both(kind, lambda cls: cls([5]))
        for tensor in (plain, sub):
            for index, value in enumerate(values):
                tensor[index] = value
        assert outcome(lambda: plain[key]) == outcome(lambda: sub[key]), key


@pytest.mark.parametrize("value_kind", ["own", "float", "int", "tensor", "short tensor", "str"])
def test_element_and_slice_writes(kind, value_kind):
    value = {"own": kind.sample(3), "float": 2.5, "int": 2, "str": "s",
             "tensor": None, "short tensor": None}[value_kind]
    for key in (1, 7, -1, slice(0, 2), slice(None, None, -3), slice(3, 1), slice(None, None, 0)):
        results = []
        for cls in (kind.cls, SUBCLASSES[kind.word]):
            tensor = cls([4])
            if value_kind == "tensor":
                value = cls([2], kind.sample(2))
            elif value_kind == "short tensor":
                value = cls([1], kind.sample(2))

            def assign():
                tensor[key] = value
            results.append((outcome(assign), list(tensor)))
        assert results[0] == results[1], key


@pytest.mark.parametrize("make_array", [
    lambda k: numpy.arange(6).astype(k.dtype).reshape(2, 3),
    lambda k: numpy.arange(6).astype(k.dtype),
    lambda k: numpy.arange(6).astype(numpy.float64).reshape(3, 2),
    lambda k: numpy.arange(4).astype(numpy.float32),
    lambda k: numpy.arange(6).astype(numpy.int64).reshape(2, 3)[:, ::2],
    lambda k: numpy.zeros((0, 3), k.dtype),
    lambda k: numpy.array([2, 3], dtype=numpy.uint8),
    lambda k: numpy.array(2.0),
    lambda k: numpy.array([[1.5, 2.5]]),
])
def test_construction_from_arrays(kind, make_array):
    array = make_array(kind)
    def construct(cls):
        return outcome(lambda: (lambda t: (t.dims(), list(t)))(cls(array)))
    plain, sub = both(kind, construct)
    if isinstance(plain[0], type):  # an error: its text names the class
        assert plain[0] is sub[0]
    else:
        assert plain == sub


# Objects of types that only bear the array type's name.
FAKE_ARRAYS = {
    "plain": lambda: type("numpy.ndarray", (), {})(),
    "slots": lambda: type("numpy.ndarray", (), {"__slots__": ("a", "b", "c", "d")})(),
    "bytes": lambda: type("numpy.ndarray", (bytearray,), {})(b"\x01" * 64),
    "int list": lambda: type("numpy.ndarray", (list,), {})([2, 3]),
    "float list": lambda: type("numpy.ndarray", (list,), {})([1.5, 2.5]),
}


@pytest.mark.parametrize("fake", FAKE_ARRAYS)
def test_an_object_named_like_an_array_is_not_read_as_one(kind, fake):
    def construct(cls):
        return outcome(lambda: (lambda t: (t.dims(), list(t)))(cls(FAKE_ARRAYS[fake]())))
    plain, sub = both(kind, construct)
    if fake in ("plain", "slots"):
        assert plain[0] is TypeError and "incompatible constructor arguments" in plain[1]
        assert sub[0] is TypeError
    else:
        assert plain == sub


def test_second_init_with_an_array_changes_nothing(kind):
    tensor = kind.cls([2])
    assert tensor.__init__(numpy.arange(6).astype(kind.dtype).reshape(2, 3)) is None
    assert tensor.dims() == [2]


def test_reversal(kind):
    plain, sub = both(kind, lambda cls: outcome(lambda: reversed(cls([2, 3], kind.sample(1)))))
    assert plain == sub
    with pytest.raises(TypeError, match="incompatible function arguments"):
        kind.cls.__reversed__(libTarn.Tensor_float() if kind.word != "float" else libTarn.Tensor_int())


@pytest.mark.parametrize("call", [
    lambda cls, tensor, name: getattr(cls, name)(),
    lambda cls, tensor, name: getattr(tensor, name)(1),
    lambda cls, tensor, name: getattr(tensor, name)(x=1),
    lambda cls, tensor, name: getattr(cls, name)(self=tensor),
    lambda cls, tensor, name: getattr(cls, name)(tensor, tensor),
    lambda cls, tensor, name: getattr(cls, name)(None),
], ids=["no argument", "extra argument", "keyword", "self by keyword", "two tensors", "None"])
def test_reversal_refuses_wrong_calls_as_a_bound_member_does(kind, call):
    # __iter__ is a bound member taking self alone: the same wrong call of
    # __reversed__ gives its error, with the name and result type of __reversed__.
    for cls in (kind.cls, SUBCLASSES[kind.word]):
        tensor = cls([2])
        errors = []
        for name in ("__iter__", "__reversed__"):
            with pytest.raises(TypeError) as error:
                call(cls, tensor, name)
            errors.append(str(error.value))
        expected = errors[0].replace("__iter__", "__reversed__").replace(
            "-> Iterator", "-> libTarn." + kind.cls.__name__)
        assert errors[1] == expected


def test_reversal_looks_like_a_bound_member():
    cls = libTarn.Tensor_float
    assert cls.__reversed__.__qualname__ == cls.__iter__.__qualname__.replace("__iter__", "__reversed__")
    assert cls.__reversed__.__module__ == cls.__iter__.__module__ == "libTarn"
    assert type(cls.__reversed__.__self__) is type(cls.__iter__.__self__)


def test_iteration(kind):
    plain, sub = both(kind, lambda cls: list(cls([3], kind.sample(2))))
    assert plain == sub
