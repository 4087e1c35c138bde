// Google Benchmark of the library's bulk members, each beside the baseline a
// C++ programmer would write for the same work: a std::vector copy, a
// std::fill, one stream write or read, or a plain loop over std::vector.
// Benchmarks come in pairs named "<operation>/Tarn/<n>" and
// "<operation>/Baseline/<n>"; bench/report.py turns the JSON output into a
// table of medians and ratios. The Peak pairs measure memory, not time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "Tarn.h"

namespace {

// The two sizes every timed pair runs at; kLarge floats take 40,000,000 bytes.
constexpr int kSmall = 1000;
constexpr int kLarge = 10000000;

template <class T>
std::vector<T> randomValues(std::size_t n)
{
    // A fixed seed gives each run, and both members of a pair, the same values.
    std::mt19937 generator(42);
    std::vector<T> values(n);
    if constexpr (std::is_floating_point<T>::value) {
        std::uniform_real_distribution<T> distribution(-1000, 1000);
        for (T& v : values)
            v = distribution(generator);
    }
    else {
        // Each int is at most 100,000 in size, so a sum of kLarge of them can reach 1e12, beyond
        // 32 bits; that is why the int baseline sums in long long.
        std::uniform_int_distribution<T> distribution(-100000, 100000);
        for (T& v : values)
            v = distribution(generator);
    }
    return values;
}

template <class T>
Tarn::Tensor<T> randomTensor(std::size_t n)
{
    // The shape is a single dimension of n, filled from the same seeded values as randomValues.
    return Tarn::Tensor<T>({static_cast<unsigned int>(n)}, randomValues<T>(n));
}

void setBytes(benchmark::State& state, std::size_t bytesPerIteration)
{
    // The total bytes over all iterations, which Google Benchmark turns into a rate. For example,
    // 100 iterations at kLarge floats give 100 × 40,000,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesPerIteration));
}

// Construction from a shape and a value.
void ConstructValueTarn(benchmark::State& state)
{
    // The shape is one dimension of n elements; DoNotOptimize on the element pointer below keeps
    // the construction from being optimised away.
    const auto n = static_cast<unsigned int>(state.range(0));
    for (auto _ : state) {
        Tarn::Tensor<float> t({n}, 1.5f);
        benchmark::DoNotOptimize(t.storage->elements.data());
    }
    setBytes(state, n * sizeof(float));
}
void ConstructValueBaseline(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::vector<float> v(n, 1.5f);
        benchmark::DoNotOptimize(v.data());
    }
    setBytes(state, n * sizeof(float));
}

// Construction from raw elements.
void ConstructRawTarn(benchmark::State& state)
{
    const auto n = static_cast<unsigned int>(state.range(0));
    const std::vector<float> source = randomValues<float>(n);
    for (auto _ : state) {
        Tarn::Tensor<float> t(std::vector<unsigned int>{n}, source.data());
        benchmark::DoNotOptimize(t.storage->elements.data());
    }
    setBytes(state, n * sizeof(float));
}
void ConstructRawBaseline(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<float> source = randomValues<float>(n);
    for (auto _ : state) {
        std::vector<float> v(source.begin(), source.end());
        benchmark::DoNotOptimize(v.data());
    }
    setBytes(state, n * sizeof(float));
}

void FillTarn(benchmark::State& state)
{
    const auto n = static_cast<unsigned int>(state.range(0));
    // The tensor is made before the loop, so only fill is timed.
    Tarn::Tensor<float> t({n}, 0.0f);
    for (auto _ : state) {
        t.fill(2.5f);
        // ClobberMemory keeps the stores of each fill from being dropped as unread.
        benchmark::ClobberMemory();
    }
    setBytes(state, n * sizeof(float));
}
void FillBaseline(benchmark::State& state)
{
    std::vector<float> v(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::fill(v.begin(), v.end(), 2.5f);
        benchmark::ClobberMemory();
    }
    setBytes(state, v.size() * sizeof(float));
}

// Sums in the precision and order the library uses: one running long double
// sum from the first element for floating elements, exact 64-bit integers
// for int.
template <class T>
void sumTarn(benchmark::State& state)
{
    const Tarn::Tensor<T> t = randomTensor<T>(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(t.sum());
    // Bytes are counted as the elements read by one sum.
    setBytes(state, t.size() * sizeof(T));
}
template <class T, class Sum>
void sumBaseline(benchmark::State& state)
{
    const std::vector<T> v = randomValues<T>(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Sum is long double or long long, matching the library's precision described above.
        Sum s = 0;
        for (T x : v)
            s += x;
        // Both accumulator types are passed as double, so DoNotOptimize sees one type.
        benchmark::DoNotOptimize(static_cast<double>(s));
    }
    setBytes(state, v.size() * sizeof(T));
}
void SumFloatTarn(benchmark::State& state) { sumTarn<float>(state); }
void SumFloatBaseline(benchmark::State& state) { sumBaseline<float, long double>(state); }
void SumIntTarn(benchmark::State& state) { sumTarn<int>(state); }
void SumIntBaseline(benchmark::State& state) { sumBaseline<int, long long>(state); }

void CastIntToFloatTarn(benchmark::State& state)
{
    const Tarn::Tensor<int> t = randomTensor<int>(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Each iteration makes a new float tensor, so the allocation is timed along with the
        // conversion.
        Tarn::Tensor<float> f = Tarn::tensor_cast<float>(t);
        benchmark::DoNotOptimize(f.storage->elements.data());
    }
    // Throughput is counted on the source's bytes: 4 per int element.
    setBytes(state, t.size() * sizeof(int));
}
// The plain conversion loop from S to T into a vector made once.
template <class S, class T>
void conversionBaseline(benchmark::State& state)
{
    const std::vector<S> v = randomValues<S>(static_cast<std::size_t>(state.range(0)));
    // The output is allocated once, outside the loop, so only the conversion loop is timed here.
    std::vector<T> out(v.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < v.size(); ++i)
            out[i] = T(v[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, v.size() * sizeof(S));
}
void CastIntToFloatBaseline(benchmark::State& state) { conversionBaseline<int, float>(state); }

void CastFloatToHalfTarn(benchmark::State& state)
{
    const Tarn::Tensor<float> t = randomTensor<float>(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Casting to half_float::half, the 16-bit type from the half library.
        Tarn::Tensor<half_float::half> h = Tarn::tensor_cast<half_float::half>(t);
        benchmark::DoNotOptimize(h.storage->elements.data());
    }
    setBytes(state, t.size() * sizeof(float));
}
void CastFloatToHalfBaseline(benchmark::State& state) { conversionBaseline<float, half_float::half>(state); }

void AssignIntToFloatTarn(benchmark::State& state)
{
    const auto n = static_cast<unsigned int>(state.range(0));
    const Tarn::Tensor<int> source = randomTensor<int>(n);
    Tarn::Tensor<float> target({n}, 0.0f);
    // The assignment goes through a BaseTensor reference, so BaseTensor's assignment operator is
    // called with the Tensor<int> as source.
    Tarn::BaseTensor& base = target;
    for (auto _ : state) {
        base = source;
        benchmark::ClobberMemory();
    }
    setBytes(state, n * sizeof(int));
}
void AssignIntToFloatBaseline(benchmark::State& state)
{
    // Its baseline is the same int-to-float loop as the cast's, reusing the vector made once.
    CastIntToFloatBaseline(state);
}

// The baselines of save and load: the elements' bytes in one write or read.
void writeRaw(std::ostream& stream, const std::vector<float>& v)
{
    // It writes only the element bytes, with no shape or header: kLarge floats give 40,000,000
    // bytes.
    stream.write(reinterpret_cast<const char*>(v.data()),
                 static_cast<std::streamsize>(v.size() * sizeof(float)));
}
void readRaw(std::istream& stream, std::vector<float>& v)
{
    stream.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
}

void SaveFloatTarn(benchmark::State& state)
{
    const Tarn::Tensor<float> t = randomTensor<float>(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // A new stream each iteration makes every save start empty, so growing the buffer is part
        // of the time on both sides.
        std::stringstream stream;
        t.save(stream);
        // tellp gives the number of bytes written, which keeps the write observable.
        benchmark::DoNotOptimize(stream.tellp());
    }
    setBytes(state, t.size() * sizeof(float));
}
void SaveFloatBaseline(benchmark::State& state)
{
    const std::vector<float> v = randomValues<float>(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::stringstream stream;
        writeRaw(stream, v);
        benchmark::DoNotOptimize(stream.tellp());
    }
    setBytes(state, v.size() * sizeof(float));
}

// Loading into a new tensor, and into one of the same shape (whose elements
// the record overwrites in place); the baselines read the same bytes into a
// new vector and into an existing one.
std::stringstream savedStream(const Tarn::Tensor<float>& tensor)
{
    std::stringstream stream;
    tensor.save(stream);
    // The stream is returned by move.
    return stream;
}
void rewind(std::stringstream& stream)
{
    // clear() resets any eof or fail state the previous read left; without it seekg and the next
    // read would fail.
    stream.clear();
    stream.seekg(0);
}
void LoadFloatTarn(benchmark::State& state)
{
    const Tarn::Tensor<float> t = randomTensor<float>(static_cast<std::size_t>(state.range(0)));
    std::stringstream stream = savedStream(t);
    for (auto _ : state) {
        rewind(stream);
        // A default-constructed tensor, so each load has to build its elements anew.
        Tarn::Tensor<float> loaded;
        loaded.load(stream);
        benchmark::DoNotOptimize(loaded.storage->elements.data());
    }
    setBytes(state, t.size() * sizeof(float));
}
void LoadFloatBaseline(benchmark::State& state)
{
    const std::vector<float> v = randomValues<float>(static_cast<std::size_t>(state.range(0)));
    std::stringstream stream;
    writeRaw(stream, v);
    for (auto _ : state) {
        rewind(stream);
        // A new vector each iteration, just as LoadFloatTarn makes a new tensor.
        std::vector<float> loaded(v.size());
        readRaw(stream, loaded);
        benchmark::DoNotOptimize(loaded.data());
    }
    setBytes(state, v.size() * sizeof(float));
}
void LoadFloatIntoTarn(benchmark::State& state)
{
    const Tarn::Tensor<float> t = randomTensor<float>(static_cast<std::size_t>(state.range(0)));
    std::stringstream stream = savedStream(t);
    // The tensor has the saved shape, so each load finds its elements already in place.
    Tarn::Tensor<float> loaded(t.dims(), 0.0f);
    for (auto _ : state) {
        rewind(stream);
        loaded.load(stream);
        benchmark::ClobberMemory();
    }
    setBytes(state, t.size() * sizeof(float));
}
void LoadFloatIntoBaseline(benchmark::State& state)
{
    const std::vector<float> v = randomValues<float>(static_cast<std::size_t>(state.range(0)));
    std::stringstream stream;
    writeRaw(stream, v);
    std::vector<float> loaded(v.size());
    for (auto _ : state) {
        rewind(stream);
        readRaw(stream, loaded);
        benchmark::ClobberMemory();
    }
    setBytes(state, v.size() * sizeof(float));
}

void CloneTarn(benchmark::State& state)
{
    const Tarn::Tensor<float> t = randomTensor<float>(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Tarn::Tensor<float> c = t.clone();
        benchmark::DoNotOptimize(c.storage->elements.data());
    }
    setBytes(state, t.size() * sizeof(float));
}
void CloneBaseline(benchmark::State& state)
{
    ConstructRawBaseline(state);
}

// Peak memory of a construction: the growth of the resident set at its
// highest (the kernel's high-water mark, reset just before) over the final
// size of the elements, as the counter "peak".
std::size_t residentBytes(const char* field)
{
    // The file exists only on Linux. Elsewhere the stream never opens, nothing is read and the
    // result is 0.
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    // rfind at position 0 tests whether the line starts with the prefix. For example, "VmHWM:
    // 40100 kB" passes; stoul skips the spaces and stops before "kB", giving 40100 × 1024 bytes.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0)
            return std::stoul(line.substr(prefix.size())) * 1024;  // in kB
    // A field that is missing reads as 0 bytes.
    return 0;
}
template <class Make>
void measurePeak(benchmark::State& state, Make make)
{
    const auto n = static_cast<unsigned int>(state.range(0));
    double peak = 0;
    for (auto _ : state) {
        // The clear_refs write and the status read are kept out of the timing.
        state.PauseTiming();
        // Writing "5" to clear_refs resets the kernel's high-water mark VmHWM to the current
        // resident size, so the peak read below belongs to this construction only.
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::size_t before = residentBytes("VmRSS");
        state.ResumeTiming();
        auto made = make(n);
        state.PauseTiming();
        // Peak growth over the final element bytes. For example, 80,000,000 bytes of growth for
        // kLarge floats (40,000,000 bytes) gives 2.0, meaning the construction briefly needed
        // twice the final size.
        peak = static_cast<double>(residentBytes("VmHWM") - before) / (n * sizeof(float));
        state.ResumeTiming();
        // made is still alive here, so its destruction falls after the peak is read.
        benchmark::DoNotOptimize(made);
    }
    // The counter keeps the last iteration's value; the peak pairs run exactly one iteration.
    state.counters["peak"] = peak;
}
void PeakValueTarn(benchmark::State& state)
{
    measurePeak(state, [](unsigned int n) { return Tarn::Tensor<float>({n}, 1.5f); });
}
void PeakValueBaseline(benchmark::State& state)
{
    measurePeak(state, [](unsigned int n) { return std::vector<float>(n, 1.5f); });
}
void PeakRawTarn(benchmark::State& state)
{
    const std::vector<float> source = randomValues<float>(static_cast<std::size_t>(state.range(0)));
    measurePeak(state, [&](unsigned int n) { return Tarn::Tensor<float>(std::vector<unsigned int>{n}, source.data()); });
}
void PeakRawBaseline(benchmark::State& state)
{
    const std::vector<float> source = randomValues<float>(static_cast<std::size_t>(state.range(0)));
    // The size parameter goes unused, since the copy takes its length from source.
    measurePeak(state, [&](unsigned int) { return std::vector<float>(source.begin(), source.end()); });
}

// Each timed pair runs at kSmall and kLarge and reports in microseconds, under the names that
// bench/report.py matches.
#define TARN_BENCH_PAIR(name)                                                                        \
    BENCHMARK(name##Tarn)->Name(#name "/Tarn")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond); \
    BENCHMARK(name##Baseline)->Name(#name "/Baseline")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

// Peak pairs run only at kLarge and for one iteration, since each iteration resets and reads the
// process-wide high-water mark.
#define TARN_PEAK_PAIR(name)                                                               \
    BENCHMARK(name##Tarn)->Name(#name "/Tarn")->Arg(kLarge)->Iterations(1);                \
    BENCHMARK(name##Baseline)->Name(#name "/Baseline")->Arg(kLarge)->Iterations(1);

TARN_BENCH_PAIR(ConstructValue)
TARN_BENCH_PAIR(ConstructRaw)
TARN_BENCH_PAIR(Fill)
TARN_BENCH_PAIR(SumFloat)
TARN_BENCH_PAIR(SumInt)
TARN_BENCH_PAIR(CastIntToFloat)
TARN_BENCH_PAIR(CastFloatToHalf)
TARN_BENCH_PAIR(AssignIntToFloat)
TARN_BENCH_PAIR(SaveFloat)
TARN_BENCH_PAIR(LoadFloat)
TARN_BENCH_PAIR(LoadFloatInto)
TARN_BENCH_PAIR(Clone)
TARN_PEAK_PAIR(PeakValue)
TARN_PEAK_PAIR(PeakRaw)

}  // namespace

// BENCHMARK_MAIN defines main, which parses Google Benchmark's flags (such as
// --benchmark_format=json) and runs every registered benchmark.
BENCHMARK_MAIN();
