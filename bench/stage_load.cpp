// Loading a large stage (10,000 placed blocks, 2,000 charas with 3 flows of 5
// commands each) against reading the same file's bytes into memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "data/record.h"
#include "data/stage.h"

// Every allocation through operator new is counted, so the benchmark reports how
// many a load makes ("allocs" per iteration). The benchmark runs on one thread.
namespace {
long long g_allocs = 0;
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t n) {
  ++g_allocs;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::string MakeStageFile() {
  static std::string path;
  if (!path.empty()) return path;
  k4::cStageData s;
  s.nWidth = 400;
  s.nHeight = 60;
  s.nHitLevel = 2;
  s.vBlocks.resize(10000);
  for (int i = 0; i < 10000; ++i) {
    auto& b = s.vBlocks.raw()[i];
    b.nX = static_cast<int16_t>(i % 400);
    b.nY = static_cast<int16_t>(i / 400);
    b.nGraphic = static_cast<int16_t>(i % 50);
    b.nProperty = 1;
    b.szName = "block";
  }
  s.vCharas.resize(2000);
  for (int i = 0; i < 2000; ++i) {
    auto& c = s.vCharas.raw()[i];
    c.nX = static_cast<int16_t>(i % 400);
    c.nY = static_cast<int16_t>(i / 400);
    c.nMaxHP = 10;
    c.szName = "chara";
    c.vFlows.resize(3);
    for (auto& f : c.vFlows) {
      f.nTrigger = 1;
      f.vConds.resize(1);
      f.vCommands.resize(5);
      for (int k = 0; k < 5; ++k) {
        auto& cmd = f.vCommands.raw()[k];
        cmd.nKind = static_cast<uint8_t>(2 + k);
        cmd.vParams.resize(3);
        if (k == 0) cmd.pMove = std::make_shared<k4::cEdMove>();
        if (k == 1) cmd.pShot = std::make_shared<k4::cEdShot>();
      }
    }
  }
  path = (std::filesystem::temp_directory_path() / "k4_bench_stage.stg4_001").string();
  s.SaveToFile(path.c_str());
  return path;
}

void BM_ReadBytes(benchmark::State& state) {
  std::string path = MakeStageFile();
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMicrosecond);

void BM_LoadStage(benchmark::State& state) {
  std::string path = MakeStageFile();
  long long allocs = 0;
  for (auto _ : state) {
    long long before = g_allocs;
    auto* s = new k4::cStageData;
    bool ok = s->LoadFromFile(path.c_str());
    benchmark::DoNotOptimize(ok);
    if (!ok || s->vCharas.size() != 2000) state.SkipWithError("load failed");
    // Freeing the loaded stage is not part of loading it.
    allocs += g_allocs - before;
    state.PauseTiming();
    delete s;
    state.ResumeTiming();
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadStage)->Unit(benchmark::kMicrosecond);

// The file part of a load alone: opening the file and reading it into the
// reader's buffer.
void BM_OpenRecordFile(benchmark::State& state) {
  std::string path = MakeStageFile();
  for (auto _ : state) {
    k4::cRecordFile* f = k4::OpenRecordFile(path.c_str());
    benchmark::DoNotOptimize(f);
    k4::CloseRecordFile(f);
  }
}
BENCHMARK(BM_OpenRecordFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
