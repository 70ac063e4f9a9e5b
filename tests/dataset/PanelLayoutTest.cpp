// The panel's controls stand where dataset/PanelLayout.h says, the block of
// rows following from the panel's index, and go with their dataset.
#include "dataset/PanelLayout.h"
#include "tests/support/PluginFixture.h"

namespace {

// Opens two datasets, compares each control of the second with its cell in the layout, then
// unloads that dataset and counts the controls left. The second is used because its panel index is
// 1: a row calculation that ignored the index could still pass for panel 0.
class PanelLayoutTest : public testsupport::PluginFixture {};

TEST_F(PanelLayoutTest, EveryControlAtItsCellOfItsBlock)
{
    openText("first.gorixdxf", "");
    // Taken between the two loads, so it is the count that unloading the second dataset must
    // restore.
    const size_t withFirst = testsupport::liveControlCount();
    Gorix* second = openText("second.nfi", "5 30 0 0 0 0 1\n");
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->panelIndex, 1);
    const struct {
        const velmora::mvTUIElement* control;
        panel::Cell cell;
    } placed[] = {
        {second->velocityLabel, panel::kVelocityLabel},
        {second->velocitySlider, panel::kVelocitySlider},
        {second->originVelocityLabel, panel::kOriginVelocityLabel},
        {second->originVelocitySlider, panel::kOriginVelocitySlider},
        {second->lengthLabel, panel::kLengthLabel},
        {second->lengthSlider, panel::kLengthSlider},
        {second->fileNameLabel, panel::kFileNameLabel},
        {second->rhoLabel, panel::kRhoLabel},
        {second->rhoEdit, panel::kRhoEdit},
        {second->viscosityLabel, panel::kViscosityLabel},
        {second->viscosityEdit, panel::kViscosityEdit},
        {second->surfaceTensionLabel, panel::kSurfaceTensionLabel},
        {second->surfaceTensionEdit, panel::kSurfaceTensionEdit},
        {second->lineColorLabel, panel::kLineColorLabel},
        {second->lineColorButton, panel::kLineColorButton},
        {second->originLabel, panel::kOriginLabel},
        {second->minErrorButton, panel::kMinErrorButton},
        {second->fit.label, panel::kFitLabel},
    };
    // The row is checked both ways: rowOf goes from panel and cell to row, and panelOfRow and
    // isCell must lead back from it.
    for (const auto& p : placed) {
        EXPECT_EQ(p.control->getColumn(), p.cell.column) << p.control->getName();
        EXPECT_EQ(p.control->getRow(), panel::rowOf(1, p.cell)) << p.control->getName();
        EXPECT_EQ(panel::panelOfRow(p.control->getRow()), 1) << p.control->getName();
        EXPECT_TRUE(panel::isCell(p.control->getColumn(), p.control->getRow(), p.cell)) << p.control->getName();
    }
    // isCell is given no panel index, so it has to recognise the cell from column and row alone;
    // one row higher is already a different cell.
    EXPECT_TRUE(panel::isCell(3, 7, panel::kFileNameLabel));
    EXPECT_FALSE(panel::isCell(3, 6, panel::kFileNameLabel));
    EXPECT_EQ(panel::panelOfRow(0), -1) << "row 0 is the global controls'";

    // The dataset is found by the name of its file label, which holds the file's path. Its
    // pointers must not be used after this call.
    plugin->unloadDataset(second->fileNameLabel->getName().c_str());
    EXPECT_EQ(testsupport::liveControlCount(), withFirst) << "the panel's controls go with it";
}

} // namespace
