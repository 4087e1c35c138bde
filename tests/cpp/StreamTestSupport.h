#pragma once
// Helpers of the binary stream tests: storable sample values, records as byte
// strings and a stream that promises nothing in advance.

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace TarnTest {

// The stream tests take their values from the pattern whose
// std::vector<unsigned int> elements are empty (see TarnTest::Pattern).
constexpr Pattern storable = Pattern::Storable;

// The record that save writes for tensor.
inline std::string record(const Tarn::BaseTensor& tensor)
{
    std::ostringstream stream;
    tensor.save(stream);
    return stream.str();
}

// Bytes from a list of values 0 to 255.
inline std::string bytes(std::initializer_list<int> values)
{
    std::string result;
    for (int v : values)
        result.push_back(static_cast<char>(v));
    return result;
}

// A read-only stream buffer over a string that hands out at most three bytes
// at a time and never tells how many are left, as a pipe would.
class TrickleBuffer : public std::streambuf {
public:
    explicit TrickleBuffer(std::string data) : data_(std::move(data)) {}

protected:
    int_type underflow() override
    {
        if (position_ >= data_.size())
            return traits_type::eof();
        const std::size_t n = std::min<std::size_t>(sizeof piece_, data_.size() - position_);
        std::memcpy(piece_, data_.data() + position_, n);
        position_ += n;
        setg(piece_, piece_, piece_ + n);
        return traits_type::to_int_type(piece_[0]);
    }

private:
    std::string data_;
    std::size_t position_ = 0;
    char piece_[3];
};

}  // namespace TarnTest
