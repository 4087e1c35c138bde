// The threading contract (README, "Threads"): tensors that share nothing are
// used from distinct threads at once, and a tensor whose block has no pending
// size is read from several threads at once while no thread writes it, each
// thread casting its own copy of it. The library takes no lock: these hold
// because nothing it does for one tensor writes anything another can reach.

#include <atomic>
#include <cstddef>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

using Tarn::Tensor;
using Tarn::tensor_cast;
using namespace TarnTest;

namespace {

constexpr int threadCount = 4;

// Runs work(k) for k = 0 .. threadCount - 1, each on a thread of its own, all
// starting together, and returns their results in the order of k.
std::vector<std::string> onThreads(const std::function<std::string(int)>& work)
{
    std::vector<std::string> results(threadCount);
    std::atomic<int> waiting(threadCount);
    std::vector<std::thread> threads;
    for (int k = 0; k < threadCount; ++k)
        threads.emplace_back([&, k] {
            --waiting;
            while (waiting.load() != 0)
                std::this_thread::yield();
            results[k] = work(k);
        });
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

// The same, one k after the other on this thread.
std::vector<std::string> oneAfterTheOther(const std::function<std::string(int)>& work)
{
    std::vector<std::string> results;
    for (int k = 0; k < threadCount; ++k)
        results.push_back(work(k));
    return results;
}

// A short digest of bytes, so that a difference shows in a line.
std::size_t digest(const std::ostringstream& bytes)
{
    return std::hash<std::string>()(bytes.str());
}

// What one thread does with tensors of its own, which it makes from first
// on: casts (the source's conversion cache is its own), assignment across
// element types, sums, growth, stream round trips and the text form. Returns
// all it read, as text.
std::string workOnOwnTensors(int first)
{
    std::ostringstream out;
    out.precision(17);
    Tensor<float> tensor({16, 8}, samples<float>(first, 16 * 8));
    out << tensor_cast<double>(tensor).sum() << ' ' << tensor_cast<int>(tensor).sum() << ' '
        << tensor_cast<half_float::half>(tensor).mean() << '\n';
    Tensor<short> shorts({16, 8}, short(0));
    shorts = static_cast<const Tarn::BaseTensor&>(tensor);
    out << shorts.sum() << ' ' << tensor.std() << '\n';

    // Growth moves the elements (sequence leaves no spare room).
    Tensor<float> grown = sequence<float>({16, 8}, first);
    grown.push_back(Tensor<float>({16}, float(first)));
    grown.append(tensor, 1);
    Tensor<int> line;
    for (int k = 0; k < 100; ++k)
        line.push_back(first + k);
    out << grown.sum() << ' ' << line.sum() << ' ' << grown.dimB() << '\n';

    // Records one after the other in one stream, read back in order.
    std::stringstream stream;
    for (const Tensor<float>* saved : {&tensor, &grown, &tensor})
        saved->save(stream);
    line.save(stream);
    for (const Tensor<float>* saved : {&tensor, &grown, &tensor}) {
        Tensor<float> loaded;
        loaded.load(stream);
        out << (loaded == *saved) << ' ';
    }
    Tensor<int> loadedLine;
    loadedLine.load(stream);
    std::ostringstream text;
    text << grown;
    out << (loadedLine == line) << ' ' << digest(text) << '\n';
    return out.str();
}

// What one thread reads of a tensor it shares with the others, which no
// thread writes: const members that write nothing, and casts of a copy of its
// own (a copy starts with an empty conversion cache).
template <class T>
std::string readShared(const Tensor<T>& shared)
{
    std::ostringstream out;
    out.precision(17);
    out << shared.sum() << ' ' << shared.mean() << ' ' << shared.std() << ' '
        << std::accumulate(shared.begin(), shared.end(), 0.0) << ' ' << shared({3, 1, 2}) << ' '
        << shared.data().size() << '\n';
    const Tensor<T> view = shared[2];
    const Tensor<T> rows = shared.rows(1, 2, 0);
    out << std::accumulate(view.begin(), view.end(), 0.0) << ' '
        << std::accumulate(rows.begin(), rows.end(), 0.0) << ' ' << (shared.clone() == shared) << ' '
        << (rows == shared.rows(1, 2, 0)) << '\n';
    const Tensor<T> own(shared);
    out << tensor_cast<double>(own).sum() << ' ' << tensor_cast<int>(own).sum() << ' '
        << tensor_cast<float>(own).mean() << '\n';
    std::ostringstream saved;
    std::ostringstream text;
    shared.save(saved);
    text << shared;
    out << digest(saved) << ' ' << digest(text) << '\n';
    return out.str();
}

// In rounds, each started by all the threads together, so that they do the
// same things at the same time.
TEST(Threads, DistinctTensorsOnDistinctThreads)
{
    for (int round = 0; round < 16; ++round) {
        const auto work = [round](int k) { return workOnOwnTensors(1000 * k + round); };
        const std::vector<std::string> together = onThreads(work);
        EXPECT_EQ(together, oneAfterTheOther(work));
    }
}

// Each round makes new tensors, so that every read on the threads is the
// first since the tensor was made: a block whose first access still wrote
// something would be written by all the threads at once.
TEST(Threads, OneTensorReadFromManyThreads)
{
    for (int round = 0; round < 16; ++round) {
        const Tensor<float> values = sequence<float>({4, 8, 4}, round);
        // The elements a pending size would give: made at once all the same.
        const Tensor<float> zeros({4, 8, 4}, 0.0f);
        // Made before the threads start: the cast result's block is the one
        // in the cache of values, and values is not cast again.
        const Tensor<double> converted = tensor_cast<double>(values);
        const auto readAll = [&](int) {
            return readShared(values) + readShared(zeros) + readShared(converted);
        };
        const std::vector<std::string> together = onThreads(readAll);
        EXPECT_EQ(together, oneAfterTheOther(readAll));
        // The threads cast copies: the cache of values holds only the entry
        // made above.
        EXPECT_EQ(values.conversionCache.size(), 1u);
    }
}

}  // namespace
