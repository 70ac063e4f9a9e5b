// The instruction sets the vector paths of the searches and the fit's
// traces are built for: one value at a time (scalar), SSE2 (which every
// x86-64 processor has) and AVX2. Every path gives the same bits; the
// choice is one of speed only.
#pragma once

#include <atomic>

namespace origin {

enum class InstructionSet {
    Scalar, // one value at a time
    Sse2,   // 128-bit vectors
    Avx2,   // 256-bit vectors
};

// Whether this processor runs `set` (Scalar and Sse2 always; Avx2 only when
// the operating system also saves the 256-bit registers).
bool instructionSetAvailable(InstructionSet set);

// The fastest set this processor runs: Avx2 when available, else Sse2.
InstructionSet fastestInstructionSet();

// The name of a set as a setting spells it: "scalar", "sse2", "avx2".
const char* instructionSetName(InstructionSet set);

// The set `name` spells exactly (as instructionSetName gives it), whether
// this processor runs it or not; false, and `set` unchanged, for no name or
// any other text.
bool instructionSetNamed(const char* name, InstructionSet& set);

// Which set a path takes: the one the environment variable named at
// construction spells (read once), the fastest available when it is unset,
// unknown or names a set this processor cannot run; select() changes it.
class InstructionSetChoice {
public:
    explicit InstructionSetChoice(const char* variable);

    InstructionSet current() const { return static_cast<InstructionSet>(set_.load(std::memory_order_relaxed)); }

    // Takes `set` from now on; false, and nothing changed, when the processor
    // cannot run it. Not to be called while the path runs on other threads
    // (tests and benchmarks choose between runs).
    bool select(InstructionSet set);

    // Notes that the code of `set` ran on this path: the places that call a
    // path's code note it beside the call, so that a test can ask which
    // path did the work, not only which one was chosen. Safe from any
    // thread; once a set is noted, noting it again is one relaxed load.
    void noteRan(InstructionSet set)
    {
        const unsigned bit = bitOf(set);
        if (!(ran_.load(std::memory_order_relaxed) & bit)) ran_.fetch_or(bit, std::memory_order_relaxed);
    }
    // Whether the code of `set` ran since forgetRuns() (or since the start).
    bool ran(InstructionSet set) const { return (ran_.load(std::memory_order_relaxed) & bitOf(set)) != 0; }
    void forgetRuns() { ran_.store(0, std::memory_order_relaxed); }

private:
    static unsigned bitOf(InstructionSet set) { return 1u << static_cast<unsigned>(set); }

    std::atomic<int> set_;
    std::atomic<unsigned> ran_{0};
};

} // namespace origin
