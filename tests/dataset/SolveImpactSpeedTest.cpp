// A drop's impact speed solved again from the fluid controls it reads at
// every call, and the failure it reports with the line of its file.
#include "tests/support/PluginFixture.h"

namespace {

class SolveImpactSpeedTest : public testsupport::PluginFixture {};

TEST_F(SolveImpactSpeedTest, ReadsTheFluidControlsAtEveryCallAndReportsFailure)
{
    Gorix* dataset = openText("one.nfix", "0.11842 3.8 60 0 0 0 0 1\n");
    ASSERT_NE(dataset, nullptr);
    ASSERT_EQ(dataset->drops.size(), 1u);
    Drop& drop = *dataset->drops.front();
    const double speed = drop.impactSpeed;
    EXPECT_NEAR(drop.diameter, 0.0011467, 1e-7);
    EXPECT_GT(speed, 0.0);

    dataset->rhoEdit->setValue(900.0f);
    drop.solveImpactSpeed();
    EXPECT_EQ(drop.density, 900.0);
    EXPECT_NE(drop.impactSpeed, speed);

    drop.impactAngle = 0.0;
    testing::internal::CaptureStderr();
    drop.solveImpactSpeed();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              dataset->fileNameLabel->getName() + ":1: Could not solve the velocity equation\n");

    drop.fileLine = 0;
    testing::internal::CaptureStderr();
    drop.solveImpactSpeed();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not solve the velocity equation\n")
        << "a drop not read from a file has no line to name";
}

} // namespace
