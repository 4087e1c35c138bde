"""Slices: reading a new tensor, assigning a tensor or a value."""

import pytest

import libTarn

Float = libTarn.Tensor_float
Char = libTarn.Tensor_char


@pytest.mark.parametrize("selection, picked", [
    (slice(1, 4), [1, 2, 3]), (slice(None, None, -1), [4, 3, 2, 1, 0]),
    (slice(None, None, 2), [0, 2, 4]), (slice(-2, None), [3, 4]), (slice(10, 20), []),
    (slice(4, 1), []), (slice(None, None, -2), [4, 2, 0]), (slice(-100, 100, 3), [0, 3]),
    (slice(3, 0, -1), [3, 2, 1]),
])
def test_read(kind, selection, picked):
    values = [kind.sample(k) for k in range(5)]
    tensor = kind.make(values)
    result = tensor[selection]
    assert type(result) is kind.cls
    assert result.dims() == [len(picked)]
    assert list(result) == [values[k] for k in picked]


def test_read_beyond_the_width_of_a_vector(kind):
    # The copies of steps 2 and -1 may move blocks of up to 32 bytes (16 or
    # 32 elements of one byte) and the rest one by one: 35 elements take both
    # for every element size, in selections that end at either end.
    values = [kind.sample(k % 26) for k in range(35)]
    tensor = kind.make(values, [5, 7])
    selections = [slice(None, None, 2), slice(1, None, 2), slice(None, None, -1), slice(-2, None, -1),
                  slice(None, None, -3), slice(2, None, 5), slice(None, None, 40), slice(-1, None, -40)]
    assert {str(s): list(tensor[s]) for s in selections} == {str(s): values[s] for s in selections}
    result = reversed(tensor)
    assert result.dims() == [7, 5] and list(result) == values[::-1]


def test_read_ignores_the_shape_and_owns_its_storage(kind):
    values = [kind.sample(k) for k in range(6)]
    tensor = kind.make(values, [2, 3])
    tensor.setValid()
    part = tensor[1:5]
    assert part.dims() == [4] and list(part) == values[1:5]
    assert part.isValid() is False
    part[0] = kind.sample(9)
    assert tensor[1] == values[1]
    tensor[2] = kind.sample(8)
    assert part[1] == values[2]
    assert kind.cls()[:].dims() == [0]


@pytest.mark.parametrize("dims", [[], [0], [3]])
@pytest.mark.parametrize("selection", [slice(None, None, -1), slice(-10, -20, -1), slice(1, 2, -1),
                                       slice(5, 9), slice(-10, -20), slice(0, 0)])
def test_selections_of_few_or_no_elements(kind, dims, selection):
    # An empty selection may start outside the elements (-1 for t[::-1] of an
    # empty tensor and for t[-10:-20:-1]): nothing is read or written there.
    tensor = kind.cls(dims, kind.sample(1))
    values = list(tensor)
    positions = range(*selection.indices(len(values)))
    assert list(tensor[selection]) == values[selection]
    tensor[selection] = kind.sample(2)
    tensor[selection] = kind.cls([len(positions)], kind.sample(3))
    assert list(tensor) == [kind.sample(3) if k in positions else kind.sample(1) for k in range(len(values))]


def test_unresolvable_slices(kind):
    tensor = kind.cls([4])
    with pytest.raises(ValueError, match="slice step cannot be zero"):
        tensor[::0]
    with pytest.raises(TypeError):
        tensor[1.5:3]
    with pytest.raises(TypeError):
        tensor[0, 1]


def test_assign_a_tensor(kind):
    values = [kind.sample(k) for k in range(6)]
    tensor = kind.make(values)
    tensor[0:6:2] = kind.make([kind.sample(7), kind.sample(8), kind.sample(9)], [3, 1])
    assert list(tensor) == [kind.sample(7), values[1], kind.sample(8), values[3],
                            kind.sample(9), values[5]]
    tensor[::-1] = kind.make(values)
    assert list(tensor) == values[::-1]


def test_assign_a_tensor_of_another_size_changes_nothing(kind):
    values = [kind.sample(k) for k in range(6)]
    tensor = kind.make(values)
    with pytest.raises(RuntimeError) as error:
        tensor[0:2] = kind.make(values[:3])
    assert str(error.value) == "Left and right hand size of slice assignment have different sizes!"
    assert list(tensor) == values


def test_assign_the_tensor_itself(kind):
    a, b, c, d = (kind.sample(k) for k in range(4))
    tensor = kind.make([a, b, c, d])
    tensor[:] = tensor
    assert list(tensor) == [a, b, c, d]
    tensor[::-1] = tensor
    assert list(tensor) == [a, b, b, a]


def test_assign_beyond_the_width_of_a_block(kind):
    # The assignments run over blocks of up to 64 elements and the rest one
    # by one: 135 elements take both for every element size, with steps of
    # either sign that start and end anywhere in a block.
    values = [kind.sample(k % 20) for k in range(135)]
    selections = [slice(None, None, 2), slice(1, None, 2), slice(None, None, -1), slice(-2, None, -1),
                  slice(None, None, 3), slice(None, None, -3), slice(2, None, 7), slice(5, 100), slice(-70, 3, -1)]
    for selection in selections:
        count = len(range(*selection.indices(len(values))))
        expected = list(values)
        expected[selection] = [kind.sample(20 + k % 5) for k in range(count)]
        tensor = kind.make(values)
        tensor[selection] = kind.make(expected[selection])
        assert list(tensor) == expected, selection
        expected[selection] = [kind.sample(25)] * count
        tensor[selection] = kind.sample(25)
        assert list(tensor) == expected, selection


def test_assign_the_tensor_itself_beyond_the_width_of_a_block(kind):
    # Each element is read just before its write, so that the reversal of the
    # tensor onto itself mirrors its first half.
    values = [kind.sample(k % 20) for k in range(135)]
    tensor = kind.make(values)
    tensor[:] = tensor
    assert list(tensor) == values
    tensor[::-1] = tensor
    assert list(tensor) == values[:68] + values[:67][::-1]


def test_assign_refuses_other_element_types():
    tensor = Float([4])
    for value in (libTarn.Tensor_double([2]), libTarn.Tensor_int([2]), [1.0, 2.0]):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            tensor[0:2] = value


def test_assign_a_value(kind):
    value = kind.sample(5)
    tensor = kind.cls([6])
    tensor[1:3] = value
    tensor[::-4] = value
    tensor[3:1] = value
    assert list(tensor) == [kind.zero(), value, value, kind.zero(), kind.zero(), value]


def test_assign_a_value_converts_it():
    tensor = Float([3])
    tensor[0:2] = 5
    assert list(tensor) == [5.0, 5.0, 0.0]
    tensor[0:1] = 0.1
    assert tensor[0] == 0.10000000149011612
    with pytest.raises(TypeError):
        tensor[0:2] = "x"
    ints = libTarn.Tensor_int([2])
    for value in (1.5, None):
        with pytest.raises(TypeError):
            ints[0:2] = value
    with pytest.raises(TypeError):
        libTarn.Tensor_unsigned_int([2])[0:2] = -1


def test_char_value_is_converted_before_the_slice():
    tensor = Char([3], "q")
    for selection in (slice(0, 0), slice(None, None, 0)):
        with pytest.raises(ValueError, match="^Expected a character, but multi-character string found$"):
            tensor[selection] = "ab"
    with pytest.raises(ValueError, match="^Cannot convert None to a character$"):
        tensor[0:3] = None
    tensor[0:2] = b"x"
    assert list(tensor) == ["x", "x", "q"]
