#pragma once

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>

namespace lumbrel::test
{
/** Runs `test` once on every instruction set the machine has and the kernels were built for,
    each named in what fails; the processor's own choice comes back however the test ends. */
template <typename Test>
void forEachInstructionSet (Test&& test)
{
    struct ChoiceRestored
    {
        ~ChoiceRestored() { hwy::SetSupportedTargetsForTest (0); }
    } restored;
    for (const int64_t target : hwy::SupportedAndGeneratedTargets())
    {
        SCOPED_TRACE (hwy::TargetName (target));
        hwy::SetSupportedTargetsForTest (target);
        test();
    }
}
} // namespace lumbrel::test
