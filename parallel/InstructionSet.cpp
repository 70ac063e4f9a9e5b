/*
 * Decides which instruction set a path runs, from a name in the environment and what the processor
 * supports. A name is matched against the known spellings, then checked for availability, and
 * falls back to the fastest set if either step fails. InstructionSetChoice does this once at
 * construction; select later applies the same availability check.
 */
#include "parallel/InstructionSet.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace origin {
namespace {

bool processorHasAvx2()
{
    // The static runs the processor query once, even when several threads come first together.
    static const bool hasAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return hasAvx2;
}

// The available set `name` spells; the fastest for no name or one that names
// no set this processor runs.
InstructionSet availableSetNamed(const char* name)
{
    InstructionSet set = InstructionSet::Scalar;
    // With "avx2" on a processor without it, the name matches but the availability test fails, so
    // Sse2 results.
    if (instructionSetNamed(name, set) && instructionSetAvailable(set)) return set;
    return fastestInstructionSet();
}

} // namespace

bool instructionSetAvailable(InstructionSet set) { return set != InstructionSet::Avx2 || processorHasAvx2(); }

InstructionSet fastestInstructionSet() { return processorHasAvx2() ? InstructionSet::Avx2 : InstructionSet::Sse2; }

const char* instructionSetName(InstructionSet set)
{
    switch (set) {
    case InstructionSet::Scalar: return "scalar";
    case InstructionSet::Sse2: return "sse2";
    case InstructionSet::Avx2: return "avx2";
    }
    return "scalar";
}

bool instructionSetNamed(const char* name, InstructionSet& set)
{
    if (!name) return false;
    for (InstructionSet candidate : {InstructionSet::Scalar, InstructionSet::Sse2, InstructionSet::Avx2}) {
        // The comparison is case-sensitive and covers the whole text: "AVX2" matches nothing.
        if (std::strcmp(name, instructionSetName(candidate)) != 0) continue;
        set = candidate;
        return true;
    }
    return false;
}

InstructionSetChoice::InstructionSetChoice(const char* variable)
    : set_(static_cast<int>(availableSetNamed(std::getenv(variable))))
{
}

bool InstructionSetChoice::select(InstructionSet set)
{
    if (!instructionSetAvailable(set)) return false;
    set_.store(static_cast<int>(set), std::memory_order_relaxed);
    return true;
}

} // namespace origin
