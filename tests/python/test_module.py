"""The module, the class BaseTensor and the registration of the tensor classes."""

import abc
import copy
import os
import pickle
import subprocess
import sys
import textwrap

import numpy
import pytest

import libTarn
from conftest import BY_WORD, KINDS


def test_module_holds_the_twelve_classes_and_nothing_else():
    public = sorted(name for name in dir(libTarn) if not name.startswith("__"))
    assert public == sorted(["BaseTensor"] + ["Tensor_" + kind.word for kind in KINDS])
    assert "Tensor_long_long" not in dir(libTarn)
    assert libTarn.__doc__ is None


def test_class_names_and_bases(kind):
    cls = kind.cls
    assert cls.__name__ == "Tensor_" + kind.word
    assert cls.__module__ == "libTarn"
    assert issubclass(cls, libTarn.BaseTensor)
    assert isinstance(cls(), libTarn.BaseTensor)


def test_base_tensor_has_no_constructor():
    with pytest.raises(TypeError, match=r"^libTarn\.BaseTensor: No constructor defined!$"):
        libTarn.BaseTensor()


def test_classes_and_the_class_of_their_objects_cannot_be_changed():
    float_iterator, int_iterator = type(iter(libTarn.Tensor_float())), type(iter(libTarn.Tensor_int()))
    sub = type("Sub", (libTarn.Tensor_float,), {"__slots__": ()})
    tensor = libTarn.Tensor_float([2], 1.5)
    iterator = iter(tensor)
    for obj, cls in [(tensor, libTarn.Tensor_double), (tensor, libTarn.Tensor_int), (tensor, libTarn.BaseTensor),
                     (tensor, sub), (sub([1]), libTarn.Tensor_float), (iterator, int_iterator),
                     (iterator, libTarn.Tensor_float)]:
        with pytest.raises(TypeError):
            obj.__class__ = cls
    for cls, name, value in [(libTarn.Tensor_int, "__bases__", (libTarn.Tensor_float,)),
                             (libTarn.BaseTensor, "size", None), (libTarn.Tensor_float, "sum", None),
                             (float_iterator, "__next__", None)]:
        with pytest.raises(TypeError):
            setattr(cls, name, value)
    assert type(tensor) is libTarn.Tensor_float and list(iterator) == [1.5, 1.5] and tensor.sum() == 3.0


class Mixin:
    pass


SHARED_BASE = libTarn.BaseTensor.__base__  # pybind11's base of every class


def test_subclass_bases_cannot_change_which_classes_hold_its_objects():
    # Assigning bases that keep the module's classes is allowed; bases that
    # change them (by assignment or by the descriptor) are refused and
    # leave the class and its objects as they were.
    class A(libTarn.Tensor_double):
        pass

    class B(A):
        pass

    class Plain(SHARED_BASE):
        __slots__ = ()

    a, b = A([4], 1.5), B([2], 2.5)
    A.__bases__ = (Mixin, libTarn.Tensor_double)
    assert A.__mro__[1:3] == (Mixin, libTarn.Tensor_double)
    refused = [(A, (libTarn.Tensor_float,)), (A, (libTarn.Tensor_double, libTarn.Tensor_float)),
               (A, (Mixin, libTarn.Tensor_int)), (A, (type(iter(a)),)), (Plain, (libTarn.Tensor_float,))]
    for cls, bases in refused:
        for assign in (lambda: setattr(cls, "__bases__", bases),
                       lambda: type.__dict__["__bases__"].__set__(cls, bases)):
            with pytest.raises(TypeError, match="lay-?out|deallocator differs"):
                assign()
    assert A.__bases__ == (Mixin, libTarn.Tensor_double) and B.__mro__[1:4] == (A, Mixin, libTarn.Tensor_double)
    assert list(a) == [1.5] * 4 and list(b) == [2.5] * 2
    a[1] = 0.25
    assert list(a) == [1.5, 0.25, 1.5, 1.5]


def test_objects_keep_the_class_that_holds_them():
    # Subclasses of different tensor or iterator classes (also through a
    # common base of their own) cannot exchange objects, nor can one class
    # derive from two of them, nor a metaclass put another in its MRO.
    class Shared(SHARED_BASE):
        __slots__ = ()

    float_iterator, int_iterator = type(iter(libTarn.Tensor_float())), type(iter(libTarn.Tensor_int()))
    pairs = [(libTarn.Tensor_float, libTarn.Tensor_double), (libTarn.Tensor_int, libTarn.Tensor_unsigned_int),
             (libTarn.Tensor_float, float_iterator), (float_iterator, int_iterator)]
    for first, second in pairs:
        for bases in ((), (Shared,)):
            one = type("One", bases + (first,), {"__slots__": ()})
            other = type("Other", bases + (second,), {"__slots__": ()})
            obj = one([2], 1) if issubclass(first, libTarn.BaseTensor) else one.__new__(one)
            with pytest.raises(TypeError, match="layout differs"):
                obj.__class__ = other
            assert type(obj) is one
        with pytest.raises(TypeError, match="lay-out conflict"):
            type("Both", (first, second), {})
    reorder = type("Meta", (type(libTarn.Tensor_float),),
                   {"mro": lambda cls: [cls, libTarn.Tensor_double] + type.mro(cls)[1:]})
    with pytest.raises(TypeError, match="unsuitable layout"):
        reorder("Reordered", (libTarn.Tensor_float,), {})


def test_pybind11s_base_class_cannot_be_instantiated():
    for cls in (SHARED_BASE, type("Plain", (SHARED_BASE,), {})):
        for make in (cls, lambda: cls.__new__(cls)):
            with pytest.raises(TypeError, match="^cannot create '(pybind11_object|Plain)' instances$"):
                make()


def test_subclasses_with_mixins_and_metaclasses_keep_working():
    class Meta(type(libTarn.Tensor_float), abc.ABCMeta):
        pass

    class Sized(abc.ABC):
        @abc.abstractmethod
        def size(self):
            pass

    for bases, metaclass in [((Mixin, libTarn.Tensor_float), type(libTarn.Tensor_float)),
                             ((libTarn.Tensor_float, Sized), Meta)]:
        tensor = metaclass("Sub", bases, {})([2], 0.5)
        assert list(tensor) == [0.5, 0.5] and tensor.size() == 2


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_objects_cannot_be_pickled(protocol):
    sub = type("Sub", (libTarn.Tensor_float,), {})
    float_iterator = type(iter(libTarn.Tensor_float()))
    for obj, name in [(libTarn.Tensor_float([3], 1.5), "libTarn.Tensor_float"), (sub([2]), "Sub"),
                      (libTarn.Tensor_int.__new__(libTarn.Tensor_int), "libTarn.Tensor_int"),
                      (iter(libTarn.Tensor_float([2])), "iterator"), (float_iterator.__new__(float_iterator), "iterator")]:
        message = "^cannot pickle '%s' object$" % name
        for attempt in (lambda: pickle.dumps(obj, protocol), lambda: obj.__reduce_ex__(protocol),
                        obj.__reduce__, lambda: copy.copy(obj), lambda: copy.deepcopy(obj)):
            with pytest.raises(TypeError, match=message):
                attempt()


def test_a_subclass_may_define_its_own_pickling():
    assert pickle.loads(pickle.dumps(Pickled([2], 1.5), 0)) == ("Pickled", [1.5, 1.5])


class Pickled(libTarn.Tensor_float):
    def __reduce__(self):
        return tuple, (("Pickled", list(self)),)


@pytest.mark.parametrize("main_first", [False, True])
def test_sub_interpreters_cannot_load_the_module(main_first):
    # Whether or not the main interpreter loaded the module before; the
    # main interpreter imports it again (once it left sys.modules) as the
    # module it made first.
    script = textwrap.dedent("""
        import _xxsubinterpreters as interpreters, sys
        if %s:
            import libTarn
        interpreter = interpreters.create()
        try:
            interpreters.run_string(interpreter, "import libTarn")
        except interpreters.RunFailedError as error:
            print(error)
        import libTarn
        first = sys.modules.pop("libTarn")
        import libTarn
        print(libTarn is first, list(libTarn.Tensor_float([2], 1.5)))
    """ % main_first)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "<class 'ImportError'>: libTarn cannot be loaded in a sub-interpreter\nTrue [1.5, 1.5]\n"


def test_every_import_again_gets_a_reference_to_the_module():
    # Each round drops the references of sys.modules and of the importer;
    # only a weak reference follows the module, which must stay alive and
    # be handed out again.
    script = textwrap.dedent("""
        import gc, sys, weakref
        import libTarn
        first = weakref.ref(libTarn)
        for _ in range(5):
            del sys.modules["libTarn"], libTarn
            gc.collect()
            import libTarn
            print(libTarn is first(), list(libTarn.Tensor_float([2], 1.5)))
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "True [1.5, 1.5]\n" * 5


# Scripts that each load NumPy for the first time in a new interpreter, and
# what they print. The module must neither hang nor abort.
FIRST_NUMPY_LOAD_PRELUDE = """
import sys, threading, libTarn
assert "numpy" not in sys.modules
def run_threads(threads):
    threads = list(threads)
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
"""
FIRST_NUMPY_LOADS = {
    # Threads switch as often as they can while they reach NumPy's first
    # import for the array overload, which Python's import lock orders.
    "threads": ("""
        sys.setswitchinterval(1e-6)
        def construct():
            try:
                libTarn.Tensor_float("x")
            except TypeError:
                pass
            assert list(libTarn.Tensor_float([[1.5, 2.5]])) == [1.5, 2.5]
        run_threads(threading.Thread(target=construct) for _ in range(4))
        print("done")
    """, "done\n"),
    # An import hook that, as the module imports NumPy, constructs tensors
    # itself and in another thread that it waits for.
    "reentry": ("""
        import builtins
        original = builtins.__import__
        nested, hooked = [], []
        def construct():
            nested.append(list(libTarn.Tensor_float([[1.5]])))
        def hook(name, *args, **kwargs):
            if name.startswith("numpy") and not hooked:
                hooked.append(name)
                construct()
                other = threading.Thread(target=construct)
                other.start()
                other.join()
            return original(name, *args, **kwargs)
        builtins.__import__ = hook
        try:
            libTarn.Tensor_float(type("numpy.ndarray", (), {})())
        except TypeError:
            print(nested)
    """, "[[1.5], [1.5]]\n"),
    # Thread A imports NumPy and, inside that import, constructs a tensor;
    # thread B loads NumPy for the module meanwhile.
    "import lock": ("""
        import time
        inside = threading.Event()
        class Finder:
            def find_spec(self, name, path=None, target=None):
                if name == "numpy.core" and threading.current_thread().name == "A" and not inside.is_set():
                    inside.set()
                    time.sleep(0.2)
                    assert list(libTarn.Tensor_float([[1.5]])) == [1.5]
        sys.meta_path.insert(0, Finder())
        def b():
            inside.wait()
            assert list(libTarn.Tensor_float([[2.5]])) == [2.5]
        run_threads([threading.Thread(target=lambda: __import__("numpy"), name="A"), threading.Thread(target=b)])
        print("done")
    """, "done\n"),
    # Stand-ins for NumPy, as documentation builds use, fail the call; the
    # real NumPy is loaded by a later call.
    "stand-in": ("""
        import types
        from unittest import mock
        names = ("numpy", "numpy.core", "numpy.core.multiarray")
        for api in (None, 5, mock.MagicMock()):
            for name in names:
                sys.modules[name] = types.ModuleType(name)
            if api is not None:
                sys.modules["numpy.core.multiarray"]._ARRAY_API = api
            try:
                libTarn.Tensor_float([1.5])
            except ImportError as error:
                print(error)
            for name in names:
                del sys.modules[name]
        print(list(libTarn.Tensor_float([1.5])))
    """, "numpy.core.multiarray._ARRAY_API is not NumPy's C API\n" * 3 + "[1.5]\n"),
    # Daemon threads in the first load, by the fast path and the bound one,
    # when the interpreter exits: it ends each when it next waits for the
    # interpreter lock, by unwinding its stack.
    "daemons at exit": ("""
        import time
        started = threading.Event()
        class Slow:
            def find_spec(self, name, path=None, target=None):
                if name == "numpy":
                    started.set()
                    time.sleep(0.3)
        sys.meta_path.insert(0, Slow())
        def construct(argument):
            try:
                libTarn.Tensor_float(argument)
            except TypeError:
                pass
        for argument in (type("numpy.ndarray", (), {})(), [1.5]):
            threading.Thread(target=construct, args=(argument,), daemon=True).start()
        started.wait()
        # A cycle that the interpreter collects as it exits, slowly enough
        # for the threads to wake up meanwhile.
        class Slower:
            def __del__(self, sleep=time.sleep):
                sleep(0.6)
        import gc
        gc.disable()
        cycle = Slower()
        cycle.cycle = cycle
        del cycle
        print("done")
    """, "done\n"),
}


@pytest.mark.parametrize("case", FIRST_NUMPY_LOADS)
def test_first_numpy_load(case):
    if case == "daemons at exit" and "libasan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("AddressSanitizer's runtime cannot follow the unwinding that ends a thread at exit")
    script, expected = FIRST_NUMPY_LOADS[case]
    script = FIRST_NUMPY_LOAD_PRELUDE + textwrap.dedent(script)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout == expected


def test_numpy_is_loaded_by_the_array_overload_only():
    # With NumPy unavailable, every construction that the other overloads
    # take works and leaves NumPy unimported; one that reaches the array
    # overload ends with the import's error.
    script = textwrap.dedent("""
        import sys
        class NoNumpy:
            def find_spec(self, name, path=None, target=None):
                if name.split(".")[0] == "numpy":
                    raise ModuleNotFoundError("No module named %r" % name)
        sys.meta_path.insert(0, NoNumpy())
        import libTarn
        Float = libTarn.Tensor_float
        made = [Float(), Float([2, 3]), Float((2, 3)), Float([]), Float([0]), Float([2, 3], 1.5),
                Float(dims=[4], value=0.5), type("Sub", (Float,), {})([2]), libTarn.Tensor_int([3], 7),
                getattr(libTarn, "Tensor_long long")([1, 2])]
        print([t.dims() for t in made], "numpy" in sys.modules)
        try:
            Float([[1.5, 2.5]])
        except ModuleNotFoundError as error:
            print(error)
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == ("[[], [2, 3], [2, 3], [], [0], [2, 3], [4], [2], [3], [1, 2]] False\n"
                             "No module named 'numpy'\n")


@pytest.mark.parametrize("dims, expected", [
    ([], dict(dimX=0, dimY=0, dimD=0, dimZ=0, dimB=0, nbDims=0, size=0, empty=True)),
    ([7], dict(dimX=7, dimY=0, dimD=0, dimZ=0, dimB=7, nbDims=1, size=7, empty=False)),
    ([2, 3], dict(dimX=2, dimY=3, dimD=0, dimZ=2, dimB=3, nbDims=2, size=6, empty=False)),
    ([2, 3, 4], dict(dimX=2, dimY=3, dimD=4, dimZ=4, dimB=4, nbDims=3, size=24, empty=False)),
    ([2, 3, 4, 5], dict(dimX=2, dimY=3, dimD=4, dimZ=4, dimB=5, nbDims=4, size=120, empty=False)),
    ([3, 0], dict(dimX=3, dimY=0, dimD=0, dimZ=3, dimB=0, nbDims=2, size=0, empty=True)),
])
def test_shape_queries(dims, expected):
    tensor = libTarn.Tensor_double(dims)
    assert {name: getattr(tensor, name)() for name in expected} == expected
    assert tensor.dims() == dims


def test_dims_is_a_copy():
    tensor = libTarn.Tensor_int([2, 3])
    dims = tensor.dims()
    dims.append(9)
    dims[0] = 5
    assert tensor.dims() == [2, 3]
    assert tensor.dims() is not tensor.dims()


def test_reshape_keeps_the_elements_in_flat_order(kind):
    values = [kind.sample(k) for k in range(6)]
    tensor = kind.make(values, [2, 3])
    assert tensor.reshape([3, 2]) is None
    assert tensor.dims() == [3, 2]
    assert list(tensor) == values


def test_reshape_to_another_size_fails_and_changes_nothing():
    tensor = libTarn.Tensor_float([2, 3])
    with pytest.raises(RuntimeError) as error:
        tensor.reshape([4, 2])
    assert str(error.value) == ("Tensor<T>::reshape(): new size (4 2  = 8) "
                                "does not match current size (2 3  = 6)\n")
    assert tensor.dims() == [2, 3]


@pytest.mark.parametrize("method", ["resize", "reshape"])
@pytest.mark.parametrize("dims", [[-1], [2.0], "ab", b"ab", [2 ** 32], None, 5])
def test_shape_changes_refuse_what_is_not_dims(method, dims):
    tensor = libTarn.Tensor_float([2, 3])
    with pytest.raises(TypeError, match="incompatible function arguments"):
        getattr(tensor, method)(dims)
    assert tensor.dims() == [2, 3]


@pytest.mark.parametrize("method", ["resize", "reshape"])
@pytest.mark.parametrize("dims", [[65536, 65536], [65536, 65536, 0], [2 ** 32 - 1, 2]])
def test_shapes_beyond_32_bits_raise_value_error_and_change_nothing(method, dims):
    tensor = libTarn.Tensor_float([2, 3], 1.0)
    with pytest.raises(ValueError, match="does not fit in 32 bits"):
        getattr(tensor, method)(dims)
    assert tensor.dims() == [2, 3]
    assert list(tensor) == [1.0] * 6


def test_numpy_integers_are_dims_entries():
    tensor = libTarn.Tensor_float([2, 3])
    tensor.reshape([numpy.uint32(3), numpy.int64(2)])
    assert tensor.dims() == [3, 2]


def test_synchronisation_members_do_nothing():
    tensor = libTarn.Tensor_float([2], 1.0)
    for name in ("synchronizeDToH", "synchronizeHToD", "synchronizeDToHBased",
                 "synchronizeHBasedToD", "synchronizeDBasedToH", "synchronizeHToDBased"):
        assert getattr(tensor, name)() is None
    assert tensor.dims() == [2] and list(tensor) == [1.0, 1.0]


def test_validity_flag():
    tensor = libTarn.Tensor_int([2])
    assert tensor.isValid() is False
    assert tensor.setValid() is None
    assert tensor.isValid() is True
    assert tensor.isValid(5) is True
    tensor.setValid(7)
    assert tensor.isValid(dev=-3) is True
    with pytest.raises(TypeError):
        tensor.isValid(1.0)
    with pytest.raises(TypeError):
        tensor.setValid(2 ** 31)


def test_type_identity(kind):
    tensor = kind.cls()
    assert tensor.getTypeName() == kind.mangled
    assert tensor.getType() == kind.cpp


def test_base_tensor_members_reach_the_tensor_of_every_class(kind):
    # The members bound on BaseTensor act on the instance's own tensor, for
    # the class and for a subclass; an object whose tensor was never made is
    # refused.
    one = {"float": 1.0, "int": 1, "char": "\x01"}[kind.value]
    for cls in (kind.cls, type("Sub", (kind.cls,), {})):
        tensor = cls([2, 3], kind.sample(1))
        assert (tensor.size(), tensor.dims(), len(tensor), tensor.getType()) == (6, [2, 3], 6, kind.cpp)
        doubles = libTarn.Tensor_double([6])
        if kind.word in ("char", "long", "unsigned_long"):
            with pytest.raises(RuntimeError, match="not supported"):
                doubles.op_assign(tensor)
        else:
            assert list(doubles.op_assign(tensor)) == [float(kind.sample(1))] * 6
        assert tensor.op_assign(libTarn.Tensor_double([6], 1.0)) is tensor
        assert list(tensor) == [one] * 6
        tensor.resize([4])
        assert tensor.size() == 4
    with pytest.raises(TypeError, match="incompatible function arguments"):
        kind.cls.__new__(kind.cls).size()


@pytest.mark.parametrize("argument", [None, 3, "x", [1, 2], numpy.zeros(2)])
def test_op_assign_takes_only_tensors(argument):
    tensor = libTarn.Tensor_float([2], 1.0)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        tensor.op_assign(argument)
    assert list(tensor) == [1.0, 1.0]


def test_signatures():
    base = libTarn.BaseTensor
    assert base.isValid.__doc__.startswith("isValid(self: libTarn.BaseTensor, dev: int = -1) -> bool")
    assert base.resize.__doc__.startswith("resize(self: libTarn.BaseTensor, dims: List[int]) -> None")
    assert base.op_assign.__doc__.startswith(
        "op_assign(self: libTarn.BaseTensor, arg0: libTarn.BaseTensor) -> libTarn.BaseTensor")
    assert base.dims.__doc__.startswith("dims(self: libTarn.BaseTensor) -> List[int]")
    Float = libTarn.Tensor_float
    assert Float.sum.__doc__.startswith("sum(self: libTarn.Tensor_float, valAbs: bool = False) -> float")
    assert Float.fill.__doc__.startswith("fill(self: libTarn.Tensor_float, value: float) -> None")
    assert Float.__len__.__doc__.startswith("__len__(self: libTarn.BaseTensor) -> int")
    assert Float.__iter__.__doc__.startswith("__iter__(self: libTarn.Tensor_float) -> Iterator")
    assert Float.__reversed__.__doc__.startswith(
        "__reversed__(self: libTarn.Tensor_float) -> libTarn.Tensor_float")
    assert "value: str = '\\x00'" in BY_WORD["char"].cls.__init__.__doc__


def _overloads(function):
    return [line.split(". ", 1)[1] for line in function.__doc__.splitlines()
            if line[:1].isdigit()]


def test_overloads_in_registration_order(kind):
    name = "libTarn.Tensor_" + kind.word
    value = {"float": "float", "char": "str", "int": "int"}[kind.value]
    array = "numpy.ndarray[numpy.%s]" % kind.dtype.__name__
    assert _overloads(kind.cls.__init__) == [
        "__init__(self: %s) -> None" % name,
        "__init__(self: %s, dims: List[int], value: %s = %r) -> None" % (name, value, kind.zero()),
        "__init__(self: %s, arg0: %s) -> None" % (name, array),
    ]
    assert _overloads(kind.cls.__getitem__) == [
        "__getitem__(self: %s, arg0: int) -> %s" % (name, value),
        "__getitem__(self: %s, arg0: slice) -> %s" % (name, name),
    ]
    assert _overloads(kind.cls.__setitem__) == [
        "__setitem__(self: %s, arg0: int, arg1: %s) -> None" % (name, value),
        "__setitem__(self: %s, arg0: slice, arg1: %s) -> None" % (name, name),
        "__setitem__(self: %s, arg0: slice, arg1: %s) -> None" % (name, value),
    ]
    assert kind.cls.__contains__.__doc__.startswith(
        "__contains__(self: %s, arg0: %s) -> bool" % (name, value))
    member_order = [name for name in vars(kind.cls) if not name.startswith("_") or name in (
        "__init__", "__getitem__", "__setitem__", "__len__", "__iter__", "__contains__",
        "__reversed__", "__str__")]
    assert member_order == ["__init__", "__getitem__", "__setitem__", "__len__", "__iter__",
                            "__contains__", "__reversed__", "__str__", "sum", "mean", "fill"]
