// A small C++ program that links against libTarn.so: construction, views and
// element access.

#include <iostream>

#include "Tarn.h"

int main()
{
    // A 2 x 3 tensor of floats; the first dimension varies fastest.
    Tarn::Tensor<float> t({2, 3}, 0.0f);
    float value = 0.0f;
    for (float& element : t)
        element = value++;
    std::cout << "dims " << t.dimX() << " x " << t.dimY() << ", " << t.size()
              << " elements, element (1, 2) = " << t({1, 2}) << "\n";

    // A sub-tensor view shares the elements: writing through it changes t.
    Tarn::Tensor<float> row = t[1];
    row({0}) = 42.0f;
    std::cout << "row 1 of t:";
    for (float element : row)
        std::cout << " " << element;
    std::cout << "; t's element 2 is now " << t({0, 1}) << "\n";

    // A shallow copy shares the block and the validity flag.
    Tarn::Tensor<float> copy(t);
    copy.setValid();
    std::cout << "t is valid after setValid on its copy: " << std::boolalpha << t.isValid() << "\n";

    // Reshape keeps the elements in place and changes the shape only.
    t.reshape({3, 2});
    std::cout << "after reshape: dims " << t.dimX() << " x " << t.dimY()
              << ", element (2, 0) = " << t({2, 0}) << "\n";

    // A tensor from raw elements, and its element type.
    int raw[] = {10, 11, 12, 13, 14, 15};
    Tarn::Tensor<int> ints({2, 3}, raw);
    std::cout << "int tensor element (1, 2) = " << ints({1, 2}) << ", type name \""
              << ints.getTypeName() << "\"\n";
    return 0;
}
