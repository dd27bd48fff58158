// Benchmark (not a test): how soon the resolver returns once its cancel flag
// turns (Esc in the busy window; the window is usable again on the main
// loop's next turn after the worker returns), at points spread over the whole
// play of a page: its download, its conversion and search as it arrives, and
// the search of its last line after the download.
//
//   telvoro-bench-cancel ADDRESS RUNS
//
// Resolves ADDRESS three times unmeasured to learn how long a whole play takes, then
// RUNS times on a worker thread, turning the flag at the k-th of RUNS points
// evenly between its start and that time, and prints one line per run:
// "delay_ms latency_ms". A run that was over before the flag turned prints
// nothing.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "resolve/resolve.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: telvoro-bench-cancel ADDRESS RUNS\n", stderr);
    return 2;
  }
  const telvoro::Text address(argv[1]);
  const int runs = std::max(1, std::atoi(argv[2]));
  // The shortest of three plays: points past the end of a play measure nothing.
  Clock::duration whole = Clock::duration::max();
  for (int k = 0; k < 3; ++k) {
    const Clock::time_point before = Clock::now();
    telvoro::ResolvePlayerAddress(address);
    whole = std::min(whole, Clock::now() - before);
  }

  for (int k = 0; k < runs; ++k) {
    const Clock::duration delay = whole * (k + 1) / (runs + 1);
    std::atomic<bool> cancelled{false};
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    Clock::time_point returned;
    std::thread worker([&] {
      telvoro::ResolvePlayerAddress(address, &cancelled);
      const std::lock_guard held(lock);
      returned = Clock::now();
      done = true;
      ended.notify_one();
    });
    std::unique_lock held(lock);
    const bool early = ended.wait_for(held, delay, [&] { return done; });
    const Clock::time_point turned = Clock::now();
    cancelled = true;
    ended.wait(held, [&] { return done; });
    held.unlock();
    worker.join();
    if (!early) std::printf("%.1f %.1f\n", Ms(delay), Ms(returned - turned));
  }
  return 0;
}
