// Speed of the container's check values against a plain copy of the same
// buffer: the CRC-16 (BIN footer), the CRC-32 (payload CRC) and both in the
// one pass that verifying a header version 0 file makes. The copy is the
// memory-speed yardstick; a CRC near it costs no more than reading the bytes.
//
// Argument: the buffer size in bytes. 512 KiB is the block of the
// container's check pass; 16 MiB is far beyond the caches, so it shows the
// speed on bytes that come from memory.
#include "Pexa/CRC.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Payload(size_t byteCount)
{
    std::vector<uint8_t> bytes(byteCount);
    std::mt19937 rng(1u);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

void SetSpeed(benchmark::State& state, size_t byteCount)
{
    // Decimal units: the "GB/s" column is 10^9 bytes per second.
    state.counters["GB/s"] =
        benchmark::Counter(static_cast<double>(byteCount) * state.iterations() / 1e9, benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> src = Payload(n);
    std::vector<uint8_t> dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetSpeed(state, n);
}

void BM_Crc32(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> src = Payload(n);
    for (auto _ : state) {
        Pexa::CRC::CCRC32X crc;
        crc.CalcBuffer(src.data(), static_cast<unsigned>(n));
        benchmark::DoNotOptimize(crc.Get());
    }
    SetSpeed(state, n);
}

void BM_Crc16(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> src = Payload(n);
    for (auto _ : state) {
        Pexa::CRC::CCRC16 crc;
        crc.CalcBuffer(src.data(), static_cast<unsigned>(n));
        benchmark::DoNotOptimize(crc.Get());
    }
    SetSpeed(state, n);
}

// The slice-by-16 tables alone: the CRC-16 of processors without carry-less
// multiplication, and of pieces under 64 bytes.
void BM_Crc16Tables(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> src = Payload(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(Pexa::CRC::CalcCrc16Tables(0xFFFF, src.data(), n));
    SetSpeed(state, n);
}

void BM_Crc16And32(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> src = Payload(n);
    for (auto _ : state) {
        Pexa::CRC::CCRC16 c16;
        Pexa::CRC::CCRC32X c32;
        Pexa::CRC::CalcBuffers(c16, c32, src.data(), n);
        benchmark::DoNotOptimize(c16.Get());
        benchmark::DoNotOptimize(c32.Get());
    }
    SetSpeed(state, n);
}

const bool s_context = [] {
    benchmark::AddCustomContext("CRC-16 folding", Pexa::CRC::HasCarrylessCrc16() ? "carry-less multiply" : "tables");
    return true;
}();

constexpr int64_t kBlock = 512 * 1024;
constexpr int64_t kLarge = 16 * 1024 * 1024;

} // namespace

BENCHMARK(BM_Memcpy)->Arg(kBlock)->Arg(kLarge);
BENCHMARK(BM_Crc32)->Arg(kBlock)->Arg(kLarge);
BENCHMARK(BM_Crc16)->Arg(kBlock)->Arg(kLarge);
BENCHMARK(BM_Crc16Tables)->Arg(kBlock)->Arg(kLarge);
BENCHMARK(BM_Crc16And32)->Arg(kBlock)->Arg(kLarge);
