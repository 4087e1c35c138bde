"""The eleven tensor classes of libTarn and what differs between them."""

from dataclasses import dataclass

import numpy
import pytest

import libTarn


@dataclass(frozen=True)
class Kind:
    word: str            # class name is "Tensor_" + word
    dtype: type          # NumPy type of the elements
    format: str          # buffer format character
    itemsize: int
    mangled: str         # getTypeName()
    cpp: str             # getType()
    value: str           # "float", "char" or "int": how elements cross the boundary
    low: int = 0         # range of an integer element type
    high: int = 0

    @property
    def cls(self):
        return getattr(libTarn, "Tensor_" + self.word)

    def sample(self, k):
        """The k-th of a few distinct element values of this type."""
        if self.value == "float":
            return k + 0.5
        if self.value == "char":
            return chr(ord("a") + k)
        return k + 1

    def zero(self):
        return {"float": 0.0, "char": "\x00", "int": 0}[self.value]

    def make(self, values, dims=None):
        """A tensor holding values in flat order, with dims (default: one dim)."""
        tensor = self.cls([len(values)])
        for index, value in enumerate(values):
            tensor[index] = value
        if dims is not None:
            tensor.reshape(dims)
        return tensor

    def __repr__(self):
        return "Tensor_" + self.word


def _int(word, dtype, fmt, size, mangled, cpp):
    info = numpy.iinfo(dtype)
    return Kind(word, dtype, fmt, size, mangled, cpp, "int", int(info.min), int(info.max))


KINDS = [
    Kind("float", numpy.float32, "f", 4, "f", "float", "float"),
    Kind("double", numpy.float64, "d", 8, "d", "double", "float"),
    Kind("char", numpy.int8, "b", 1, "c", "char", "char"),
    _int("unsigned_char", numpy.uint8, "B", 1, "h", "unsigned char"),
    _int("short", numpy.int16, "h", 2, "s", "short"),
    _int("int", numpy.int32, "i", 4, "i", "int"),
    _int("unsigned_int", numpy.uint32, "I", 4, "j", "unsigned int"),
    _int("long", numpy.int64, "q", 8, "l", "long"),
    _int("unsigned_long", numpy.uint64, "Q", 8, "m", "unsigned long"),
    _int("long long", numpy.int64, "q", 8, "x", "long long"),
    _int("unsigned_long_long", numpy.uint64, "Q", 8, "y", "unsigned long long"),
]

NUMERIC = [kind for kind in KINDS if kind.value != "char"]
INTEGER = [kind for kind in KINDS if kind.value == "int"]
BY_WORD = {kind.word: kind for kind in KINDS}


def pytest_generate_tests(metafunc):
    """Parametrizes a test over the classes by the name of its argument."""
    for name, kinds in (("kind", KINDS), ("numeric", NUMERIC), ("integer", INTEGER)):
        if name in metafunc.fixturenames:
            metafunc.parametrize(name, kinds, ids=repr)


@pytest.fixture
def Float():
    return libTarn.Tensor_float
