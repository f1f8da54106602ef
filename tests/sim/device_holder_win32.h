// What the Windows device holder and the case it runs in the other process
// agree on.
#pragma once

namespace bench_test {

// Set in the other process only.
inline constexpr char kHolderVariable[] = "KALVANE_TEST_HOLD_FIRST_DEVICE";
// The case the other process runs, as --gtest_filter names it.
inline constexpr wchar_t kHolderTestName[] = L"OtherProcess.HoldsTheFirstDevice";
// What the holder writes before its answer.
inline constexpr char kHolderAnswerMarker[] = "holder:";

}  // namespace bench_test
