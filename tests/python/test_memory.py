"""References and memory: nothing grows when objects are made and dropped, and
large element vectors are advised huge pages."""

import gc
import os
import sys

import numpy
import pytest

import libTarn

Float = libTarn.Tensor_float


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


def churn(rounds):
    for _ in range(rounds):
        tensor = Float([64, 64], 1.0)
        array = numpy.asarray(tensor)
        view = memoryview(tensor)
        part = tensor[::3]
        back = reversed(tensor)
        iterator = iter(tensor)
        next(iterator)
        copy = Float(array)
        cast = libTarn.Tensor_int(numpy.arange(4096, dtype=numpy.float64).reshape(64, 64))
        other = Float(numpy.arange(100, dtype=numpy.float64))
        for _ in tensor[:10]:
            pass
        tensor[0:5] = part[0:5]
        view.release()
        del tensor, array, view, part, back, iterator, copy, cast, other
        try:
            Float([2], "x")
        except TypeError:
            pass


# AddressSanitizer holds freed memory back in quarantine: under it the
# resident size says nothing about what the module keeps.
@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the resident size means nothing under AddressSanitizer")
def test_no_memory_grows_over_many_objects():
    churn(2000)
    gc.collect()
    before = resident_bytes()
    churn(20000)
    gc.collect()
    assert resident_bytes() - before < 4 * 1024 * 1024


def test_reference_counts_return_to_their_start():
    tensor = Float([8], 1.0)
    start = sys.getrefcount(tensor)
    iterator = iter(tensor)
    assert sys.getrefcount(tensor) == start + 1
    del iterator
    array = numpy.asarray(tensor)
    view = memoryview(tensor)
    del array
    view.release()
    del view
    for _ in range(100):
        tensor[::2]
        reversed(tensor)
        tensor[0]
        list(tensor)
    assert sys.getrefcount(tensor) == start


def test_the_buffer_export_registry_is_emptied():
    # Exports of many tensors, released in any order, leave the shape
    # changes of every tensor free again.
    tensors = [Float([2]) for _ in range(50)]
    views = [memoryview(t) for t in tensors] + [memoryview(t) for t in tensors[::2]]
    for view in views[::-1]:
        view.release()
    for tensor in tensors:
        try:
            tensor.clear()
        except BufferError:
            raise AssertionError("a released export still counts")
        assert tensor.dims() == [] and len(tensor) == 0


def _advised_huge(address):
    """Whether the mapping holding address carries the huge-page advice."""
    inside = False
    with open("/proc/self/smaps") as smaps:
        for line in smaps:
            first = line.split(" ", 1)[0]
            if "-" in first and not line.startswith("VmFlags"):
                try:
                    begin, end = (int(part, 16) for part in first.split("-"))
                except ValueError:
                    continue
                inside = begin <= address < end
            elif inside and line.startswith("VmFlags:"):
                return "hg" in line.split()
    return False


def _huge_pages_advisable():
    try:
        with open("/sys/kernel/mm/transparent_hugepage/enabled") as setting:
            return "[never]" not in setting.read()
    except OSError:
        return False


@pytest.mark.skipif(not _huge_pages_advisable(), reason="no transparent huge pages here")
def test_large_element_vectors_are_advised_huge_pages():
    n = 4 << 20
    array = numpy.ones(n, numpy.float32)
    tensor = Float(array)
    for made in (tensor, Float(array.astype(numpy.float64)), reversed(tensor), tensor[::2], tensor[1:]):
        data = numpy.asarray(made)
        assert _advised_huge(data.ctypes.data + data.nbytes // 2)
