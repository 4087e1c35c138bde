"""str() of a tensor: the library's text form."""

import threading

import pytest

import libTarn
from conftest import BY_WORD

Float = libTarn.Tensor_float
Double = libTarn.Tensor_double


@pytest.mark.parametrize("make, text", [
    (lambda: Float([2, 3], 1.5), "1.5 1.5 \n" * 3),
    (lambda: Float(), "\n"),
    (lambda: Float([0]), "\n"),
    (lambda: Float([2, 0]), ""),
    (lambda: Float([3, 0]), ""),
    (lambda: Double([1, 2, 2], 0.25), "[0]:\n0.25 \n0.25 \n[1]:\n0.25 \n0.25 \n"),
    (lambda: Float([1, 1, 2]), "[0]:\n0 \n[1]:\n0 \n"),
    (lambda: Float([1], 0.1), "0.1 \n"),
    (lambda: Double([1], 1e10), "1e+10 \n"),
    (lambda: Double([1], 1 / 3), "0.333333 \n"),
    (lambda: BY_WORD["unsigned_char"].cls([3], 65), "A A A \n"),
    (lambda: BY_WORD["char"].cls([2], "a"), "a a \n"),
    (lambda: BY_WORD["char"].cls([2]), "\x00 \x00 \n"),
    (lambda: BY_WORD["long"].cls([2], -2 ** 63), "-9223372036854775808 " * 2 + "\n"),
    (lambda: BY_WORD["unsigned_long_long"].cls([1], 2 ** 64 - 1), "18446744073709551615 \n"),
    (lambda: BY_WORD["short"].cls([1], -7), "-7 \n"),
])
def test_text_form(make, text):
    assert str(make()) == text


def test_four_dimensions():
    tensor = Float([1.0, 2.0])
    tensor.reshape([1, 1, 1, 2])
    assert str(tensor) == "[0][0]:\n1 \n[1][0]:\n2 \n"


@pytest.mark.parametrize("make", [lambda: BY_WORD["unsigned_char"].cls([2], 200),
                                  lambda: BY_WORD["char"].cls([1], "\xe9")])
def test_bytes_that_are_not_utf8(make):
    with pytest.raises(UnicodeDecodeError):
        str(make())


def test_repr_and_other_classes():
    assert "1.5" not in repr(Float([2], 1.5))
    with pytest.raises(TypeError, match="incompatible function arguments"):
        Float.__str__(libTarn.Tensor_int([2]))


def _many_dims(count):
    return "[0]" * (count - 2) + ":\n0 \n"


def test_any_number_of_dims():
    # The text form walks the dims without recursing into them.
    assert str(Float([1] * 100000)) == _many_dims(100000)
    assert str(Float([1, 1, 2] + [1] * 3)) == "[0][0][0][0]:\n0 \n[1]:\n0 \n"


def test_many_dims_on_a_small_stack():
    result = []
    old = threading.stack_size(256 * 1024)
    try:
        thread = threading.Thread(target=lambda: result.append(str(Float([1] * 20000))))
        thread.start()
        thread.join()
    finally:
        threading.stack_size(old)
    assert result == [_many_dims(20000)]
