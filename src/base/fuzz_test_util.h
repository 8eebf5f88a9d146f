#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fixdesk::base::testing {

// A small deterministic mutation fuzzer for the code that reads outside input. Inputs come from a
// seeded generator, so a failure names the round that reproduces it; the number of rounds and a
// time cap keep each run to a few seconds in every build, sanitizers included.
struct FuzzLimits {
  std::uint32_t seed = 20261215;
  std::size_t rounds = 100'000;
  std::chrono::milliseconds timeCap{2500};
  // One input taking this long is a hang: the run stops the process and prints the input.
  std::chrono::milliseconds hangAfter{5000};
  std::size_t maxSize = 64 * 1024;
};

struct FuzzRun {
  std::size_t rounds = 0;
};

// Every regular file of a folder, in name order, as bytes.
inline std::vector<std::string> readCorpus(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

inline std::string hexOf(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xf];
  }
  return out;
}

// Makes inputs from seeds: a few edits of one seed (bytes changed, flipped, inserted, removed,
// a piece cut off, repeated, spliced from another seed, a dictionary token put in), or now and then
// random bytes.
class Mutator {
 public:
  Mutator(std::vector<std::string> seeds, std::vector<std::string> dictionary, std::uint32_t seed, std::size_t maxSize)
      : seeds_(std::move(seeds)), dictionary_(std::move(dictionary)), rng_(seed), maxSize_(maxSize) {
    if (seeds_.empty()) seeds_.emplace_back();
  }

  std::string next() {
    if (pick(8) == 0) {
      std::string random(pick(256), '\0');
      for (auto& c : random) c = byte();
      return random;
    }
    std::string s = seeds_[pick(seeds_.size())];
    const std::size_t edits = 1 + pick(8);
    for (std::size_t e = 0; e < edits; ++e) edit(s);
    if (s.size() > maxSize_) s.resize(maxSize_);
    return s;
  }

 private:
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }
  char byte() { return static_cast<char>(rng_() & 0xff); }

  void edit(std::string& s) {
    const std::size_t at = pick(s.size() + 1);
    switch (pick(9)) {
      case 0:
        if (at < s.size()) s[at] = byte();
        break;
      case 1:
        if (at < s.size()) s[at] = static_cast<char>(s[at] ^ (1 << pick(8)));
        break;
      case 2:
        s.insert(at, 1, byte());
        break;
      case 3:
        s.erase(at, 1 + pick(16));
        break;
      case 4:
        s.resize(at);
        break;
      case 5: {  // a piece repeated in place
        const std::size_t len = std::min(s.size() - std::min(at, s.size()), 1 + pick(32));
        const std::string piece = s.substr(std::min(at, s.size()), len);
        for (std::size_t times = 1 + pick(64); times > 0 && s.size() < maxSize_; --times) s.insert(at, piece);
        break;
      }
      case 6: {  // a piece of another seed
        const std::string& other = seeds_[pick(seeds_.size())];
        const std::size_t from = pick(other.size() + 1);
        s.insert(at, other.substr(from, pick(other.size() - from + 1)));
        break;
      }
      case 7:
        if (at < s.size()) s[at] = static_cast<char>(interesting_[pick(std::size(interesting_))]);
        break;
      default:
        if (!dictionary_.empty()) s.insert(at, dictionary_[pick(dictionary_.size())]);
        break;
    }
  }

  static constexpr unsigned char interesting_[] = {0x00, 0x01, 0x7f, 0x80, 0xc0, 0xfe, 0xff, '\n', '\r', '"', '\\'};
  std::vector<std::string> seeds_;
  std::vector<std::string> dictionary_;
  std::mt19937 rng_;
  std::size_t maxSize_;
};

// Runs check on the seeds themselves and then on mutated inputs until the rounds or the time cap run
// out. check returns normally for any input; a crash or sanitizer report ends the test binary, and an
// input that hangs ends it with the input printed in hex.
inline FuzzRun fuzz(const std::vector<std::string>& seeds, const std::vector<std::string>& dictionary,
                    const FuzzLimits& limits, const std::function<void(const std::string&)>& check) {
  std::mutex mu;
  std::condition_variable wake;
  bool done = false;                                  // guarded by mu
  std::string current;                                // guarded by mu
  std::size_t round = 0;                              // guarded by mu
  auto startedAt = std::chrono::steady_clock::now();  // guarded by mu
  std::thread watchdog([&] {
    std::unique_lock lock(mu);
    while (!done) {
      const auto deadline = startedAt + limits.hangAfter;
      const auto watched = round;
      if (wake.wait_until(lock, deadline, [&] { return done || round != watched; })) continue;
      std::fprintf(stderr, "fuzz: round %zu (seed %u) hangs on input %s\n", round, limits.seed, hexOf(current).c_str());
      std::abort();
    }
  });
  auto run = [&](std::size_t n, const std::string& input) {
    {
      std::lock_guard lock(mu);
      current = input;
      round = n;
      startedAt = std::chrono::steady_clock::now();
    }
    wake.notify_one();
    check(input);
  };
  FuzzRun result;
  const auto end = std::chrono::steady_clock::now() + limits.timeCap;
  for (const auto& s : seeds) run(++result.rounds, s);
  Mutator mutator(seeds, dictionary, limits.seed, limits.maxSize);
  while (result.rounds < limits.rounds && std::chrono::steady_clock::now() < end) run(++result.rounds, mutator.next());
  {
    std::lock_guard lock(mu);
    done = true;
  }
  wake.notify_one();
  watchdog.join();
  ::testing::Test::RecordProperty("fuzz_rounds", std::to_string(result.rounds));
  return result;
}

}  // namespace fixdesk::base::testing
