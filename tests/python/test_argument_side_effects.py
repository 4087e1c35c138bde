"""Python code that runs while arguments are converted (__index__, __float__)
may change the tensor: lengths and indexes are checked only after every
argument is converted, and an object initialized meanwhile is not initialized
again."""

import subprocess
import sys
import textwrap

import numpy
import pytest

from conftest import KINDS, NUMERIC

INITIALIZED = "__init__\\(\\): another call initialized this object meanwhile"


class Acting:
    """A number whose conversion first runs action: as an int (__index__) it
    is index, as a float (__float__) it is index + 0.5."""

    def __init__(self, action, index=0):
        self.action = action
        self.index = index

    def __index__(self):
        self.action()
        return self.index

    def __float__(self):
        self.action()
        return self.index + 0.5


@pytest.fixture(params=[False, True], ids=["class", "subclass"])
def cls(request, kind):
    """The class of kind, or a subclass of it (which takes the bound overloads)."""
    if request.param:
        return type("Sub", (kind.cls,), {})
    return kind.cls


def test_item_index_converted_before_the_length_check(kind, cls):
    tensor = cls([10], kind.sample(1))
    with pytest.raises(IndexError):
        tensor[Acting(tensor.clear, 5)]
    tensor.resize([10])
    with pytest.raises(IndexError):
        tensor[Acting(tensor.clear, 9)] = kind.sample(2)
    assert list(tensor) == []


def test_item_value_converted_before_the_length_check(numeric):
    for cls in (numeric.cls, type("Sub", (numeric.cls,), {})):
        tensor = cls([10], numeric.sample(1))
        with pytest.raises(IndexError):
            tensor[9] = Acting(tensor.clear)
        assert list(tensor) == []


def test_slice_resolved_after_its_bounds_are_converted(kind, cls):
    def emptied():
        tensor = cls([4], kind.sample(1))
        return tensor, Acting(tensor.clear)

    tensor, bound = emptied()
    assert list(tensor[bound:]) == []
    tensor, bound = emptied()
    assert list(tensor[:bound]) == [] and list(tensor) == []
    tensor, bound = emptied()
    tensor[bound:] = kind.sample(2)
    assert list(tensor) == []
    tensor, bound = emptied()
    with pytest.raises(RuntimeError, match="different sizes"):
        tensor[bound:] = kind.cls([4], kind.sample(2))
    tensor, bound = emptied()
    tensor[::Acting(tensor.clear, 1)] = kind.cls([0])

    grown = cls([4], kind.sample(1))
    values = list(grown[Acting(lambda: grown.resize([8]), 2):])
    assert len(values) == 6


def test_slice_resolved_after_the_value_is_converted(numeric):
    for cls in (numeric.cls, type("Sub", (numeric.cls,), {})):
        tensor = cls([4], numeric.sample(1))
        tensor[0:4] = Acting(tensor.clear)
        assert list(tensor) == []


def test_init_during_its_own_argument_conversion(kind):
    # dims whose entry initializes the object while it is converted.
    tensor = kind.cls.__new__(kind.cls)
    inner = Acting(lambda: tensor.__init__([3], kind.sample(1)), 2)
    with pytest.raises(RuntimeError, match=INITIALIZED):
        tensor.__init__([inner])
    assert tensor.dims() == [3] and list(tensor) == [kind.sample(1)] * 3
    # pybind11 ignores a later __init__ of an initialized object.
    tensor.__init__([5])
    assert tensor.dims() == [3]


def test_init_during_array_conversion():
    cls = KINDS[0].cls
    tensor = cls.__new__(cls)
    element = Acting(lambda: tensor.__init__([1], 1.5), 3)
    with pytest.raises(RuntimeError, match=INITIALIZED):
        tensor.__init__([[element, 1.0]])
    assert tensor.dims() == [1] and list(tensor) == [1.5]


# The arguments of each constructor form, for an __init__ run re-entrantly.
INNER_FORMS = {
    "no arguments": lambda kind: (),
    "dims and value": lambda kind: ([5], kind.sample(1)),
    "array": lambda kind: (numpy.arange(6).astype(kind.dtype).reshape(2, 3),),
}


@pytest.mark.parametrize("form", INNER_FORMS)
@pytest.mark.parametrize("outer", ["dims", "array"])
def test_tensor_of_an_init_during_a_failing_init_stays(kind, cls, form, outer):
    # An __init__ that succeeds while another __init__ of the object converts
    # its arguments; the other call then fails. The object keeps the tensor it
    # was given, with the iterator and the buffer taken from it meanwhile.
    args = INNER_FORMS[form](kind)
    tensor = cls.__new__(cls)
    taken = []

    def initialize():
        if not taken:
            tensor.__init__(*args)
            taken.extend([iter(tensor), memoryview(tensor)])
    entry = Acting(initialize, 2)
    argument = [entry, "x"] if outer == "dims" else [[entry, "x"]]
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        cls.__init__(tensor, argument)
    fresh = cls(*args)
    assert tensor.dims() == fresh.dims() and list(tensor) == list(fresh)
    iterator, view = taken
    assert list(iterator) == list(fresh)
    assert view.tobytes() == memoryview(fresh).tobytes()
    view.release()
    # The object is registered with its own tensor: a new tensor is never
    # taken for it, before or after it is gone.
    other = cls([4], kind.sample(3))
    assert other[0:2] is not tensor and list(other[0:2]) == [kind.sample(3)] * 2
    del tensor, iterator, taken
    assert list(other[1:3]) == [kind.sample(3)] * 2


def test_concurrent_init_of_one_object():
    # NumPy casts a large array of another type without the interpreter lock,
    # so the other thread's __init__ runs meanwhile. One of the two calls
    # initializes the object, the other returns or is refused; nothing aborts.
    script = textwrap.dedent("""
        import threading, numpy, libTarn
        array = numpy.ones((1000, 10000))
        for run in range(3):
            tensor = libTarn.Tensor_float.__new__(libTarn.Tensor_float)
            barrier = threading.Barrier(2)
            outcomes = []
            def init():
                barrier.wait()
                try:
                    tensor.__init__(array)
                    outcomes.append("initialized")
                except RuntimeError as error:
                    outcomes.append(str(error))
            threads = [threading.Thread(target=init) for _ in range(2)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            assert tensor.dims() == [1000, 10000] and tensor.sum() == 1e7, tensor.dims()
            assert "initialized" in outcomes, outcomes
            del tensor
        print("done")
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "done\n"
