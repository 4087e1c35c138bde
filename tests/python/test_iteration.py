"""Iteration and reversal."""

import gc
import itertools
import subprocess
import sys
import textwrap
import weakref

import pytest

import libTarn

Float = libTarn.Tensor_float


def test_iterate_in_storage_order(kind):
    values = [kind.sample(k) for k in range(6)]
    tensor = kind.make(values, [2, 3])
    assert list(tensor) == values
    assert [type(x) for x in tensor] == [type(values[0])] * 6


def test_empty_tensors_yield_nothing(kind):
    for tensor in (kind.cls(), kind.cls([0]), kind.cls([2, 0])):
        iterator = iter(tensor)
        with pytest.raises(StopIteration):
            next(iterator)


def test_iterator_protocol(kind):
    tensor = kind.make([kind.sample(0), kind.sample(1)])
    iterator = iter(tensor)
    assert iter(iterator) is iterator
    other = iter(tensor)
    assert next(iterator) == kind.sample(0)
    assert next(other) == kind.sample(0)
    assert next(iterator) == kind.sample(1)
    for _ in range(3):
        with pytest.raises(StopIteration):
            next(iterator)
    assert type(iterator).__name__ == "iterator"
    assert not hasattr(libTarn, "iterator")
    assert type(iter(Float())) is not type(iter(libTarn.Tensor_double()))
    assert type(iter(Float())) is type(iterator) or kind.word != "float"


def test_end_of_iteration_is_the_same_on_every_path(kind):
    # next() takes the fast slot; __next__ called by name takes the bound member
    iterator = iter(kind.cls([1]))
    next(iterator)
    for advance in (next, type(iterator).__next__, next):
        with pytest.raises(StopIteration) as error:
            advance(iterator)
        assert error.value.args == ("",)


def test_an_ended_iteration_stays_ended(kind):
    # An iterator that raised StopIteration raises it at every later step,
    # also once its tensor has grown, whichever of the two paths ended it
    # and whichever advances it then.
    paths = (next, type(iter(kind.cls())).__next__)
    for end, after in itertools.product(paths, paths):
        tensor = kind.cls([2], kind.sample(1))
        iterator = iter(tensor)
        assert [end(iterator), end(iterator)] == [kind.sample(1)] * 2
        with pytest.raises(StopIteration):
            end(iterator)
        tensor.resize([4])
        with pytest.raises(StopIteration):
            after(iterator)


def test_an_iterator_made_without_a_tensor_is_refused(kind):
    cls = type(iter(kind.cls([1])))
    subclass = type("Sub", (cls,), {})
    for iterator in (cls.__new__(cls), subclass.__new__(subclass)):
        for advance in (next, lambda it: it.__next__(), iter, lambda it: it.__iter__(), list):
            with pytest.raises(TypeError, match="incompatible function arguments"):
                advance(iterator)


def test_iteration_reads_each_element_when_it_is_reached():
    tensor = Float([4])
    iterator = iter(tensor)
    next(iterator)
    next(iterator)
    tensor[2] = 9
    assert next(iterator) == 9.0


def test_single_precision_values_are_widened():
    assert list(Float([1], 0.1)) == [0.10000000149011612]


def test_iterator_keeps_the_tensor_alive(kind):
    tensor = kind.make([kind.sample(0), kind.sample(1)])
    iterator = iter(tensor)
    del tensor
    gc.collect()
    assert list(iterator) == [kind.sample(0), kind.sample(1)]


def test_a_tensor_that_holds_its_own_iterator_is_collected(kind):
    # The cycle tensor -> attribute -> iterator -> tensor is freed by the
    # cycle collector.
    tensor = type("Sub", (kind.cls,), {})([4], kind.sample(1))
    tensor.it = iter(tensor)
    next(tensor.it)
    ref = weakref.ref(tensor)
    del tensor
    gc.collect()
    assert ref() is None


def test_a_finalizer_may_keep_the_iterator_of_a_collected_cycle():
    kept = []

    class Finalized(Float):
        def __del__(self):
            kept.append(self.it)

    tensor = Finalized([3], 1.5)
    tensor.it = iter(tensor)
    next(tensor.it)
    del tensor
    gc.collect()
    assert [list(iterator) for iterator in kept] == [[1.5, 1.5]]


def test_code_run_as_a_cycle_is_broken_finds_its_iterator_ended():
    # Code that runs while the collector breaks a cycle through an iterator
    # may reach the iterator, and must find the iteration ended. The
    # collector clears a cycle's objects in the order of its list: the first
    # collection, which finds the iterator reachable and the tensor only
    # through it, moves the tensor behind the iterator, so that the second
    # clears the iterator first, which frees the tensor. The tensor's
    # finalizer (run before anything is cleared) left it a Reporter that
    # holds the iterator weakly, so as not to keep the cycle alive; freed
    # with the tensor, it advances the iterator. In a child process, as a
    # stale iterator would crash it.
    script = textwrap.dedent("""
        import gc, weakref
        import libTarn

        class Reporter:
            def __init__(self, iterator):
                self.iterator = weakref.ref(iterator)

            def __del__(self):
                print(next(self.iterator(), "ended"))

        class Finalized(libTarn.Tensor_float):
            def __del__(self):
                self.reporter = Reporter(self.it)

        tensor = Finalized([3], 1.5)
        tensor.it = iterator = iter(tensor)
        del tensor
        gc.collect()
        del iterator
        gc.collect()
        print("collected")
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "ended\ncollected\n", result.stderr


def test_code_run_by_freeing_an_iterator_may_collect():
    # The iterator releases its tensor as it is freed; what that runs (a
    # weak reference's callback, a finalizer) may run the collector.
    class Finalized(Float):
        def __del__(self):
            gc.collect()

    for cls in (Float, Finalized):
        tensor = cls([3], 1.0)
        ref = weakref.ref(tensor, lambda _: gc.collect())
        iterator = iter(tensor)
        del tensor
        del iterator
        assert ref() is None


def test_reversal(kind):
    values = [kind.sample(k) for k in range(6)]
    tensor = kind.make(values, [2, 3])
    tensor.setValid()
    result = reversed(tensor)
    assert type(result) is kind.cls
    assert result.dims() == [3, 2]
    assert list(result) == values[::-1]
    assert result.isValid() is False
    result[0] = kind.sample(9)
    assert tensor[5] == values[5]
    tensor[0] = kind.sample(8)
    assert result[5] == values[0]
    with pytest.raises(TypeError):
        next(result)


@pytest.mark.parametrize("dims, reversed_dims", [([], []), ([0], [0]), ([2, 0, 3], [3, 0, 2]),
                                                  ([2, 3, 4], [4, 3, 2])])
def test_reversal_of_shapes(kind, dims, reversed_dims):
    tensor = kind.cls(dims, kind.sample(1))
    result = reversed(tensor)
    assert result.dims() == reversed_dims
    assert len(result) == len(tensor)


def test_members_refuse_another_class():
    with pytest.raises(TypeError):
        Float.__iter__(libTarn.Tensor_int([2]))
    with pytest.raises(TypeError):
        Float.__reversed__(libTarn.Tensor_int([2]))
