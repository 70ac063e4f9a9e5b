// Where a dataset's panel sits on the plug-in's tab: panel i takes the rows
// 5i + 1 to 5i + 5 (row 0 holds the global controls), and every control of
// the panel its cell in that block. Read by the dataset that builds its panel
// and by a host that finds a panel's controls by their place.
#pragma once

namespace panel {

constexpr int kRowsPerPanel = 5;

// A control's place in its panel: the tab column and the row of the block
// (1 to 5).
struct Cell {
    int column;
    int rowInPanel;
};

constexpr Cell kVelocityLabel{0, 1};
constexpr Cell kVelocitySlider{1, 1};
constexpr Cell kOriginVelocityLabel{3, 1};
constexpr Cell kOriginVelocitySlider{4, 1};
constexpr Cell kLengthLabel{0, 2};
constexpr Cell kLengthSlider{1, 2};
constexpr Cell kFileNameLabel{3, 2};
constexpr Cell kRhoLabel{0, 3};
constexpr Cell kRhoEdit{1, 3};
constexpr Cell kViscosityLabel{2, 3};
constexpr Cell kViscosityEdit{3, 3};
constexpr Cell kSurfaceTensionLabel{4, 3};
constexpr Cell kSurfaceTensionEdit{5, 3};
constexpr Cell kLineColorLabel{0, 4};
constexpr Cell kLineColorButton{1, 4};
constexpr Cell kOriginLabel{2, 4};
constexpr Cell kMinErrorButton{0, 5};
// The fit's label, in the free cell beside the origin label.
constexpr Cell kFitLabel{3, 4};

// The first and the last tab row of panel `panelIndex` (0, 1, ...).
constexpr int firstRow(int panelIndex) { return kRowsPerPanel * panelIndex + 1; }
constexpr int lastRow(int panelIndex) { return kRowsPerPanel * panelIndex + kRowsPerPanel; }

// The tab row of `cell` in panel `panelIndex`.
constexpr int rowOf(int panelIndex, Cell cell) { return kRowsPerPanel * panelIndex + cell.rowInPanel; }

// The panel that tab row `row` belongs to; -1 for row 0 (the global
// controls) and below.
constexpr int panelOfRow(int row) { return row < 1 ? -1 : (row - 1) / kRowsPerPanel; }

// Whether tab column `column`, row `row` is the cell `cell` of some panel.
constexpr bool isCell(int column, int row, Cell cell)
{
    return row >= 1 && column == cell.column && (row - 1) % kRowsPerPanel + 1 == cell.rowInPanel;
}

static_assert(rowOf(1, kMinErrorButton) == 10 && panelOfRow(10) == 1 && panelOfRow(11) == 2,
              "panel 1 takes the rows 6 to 10");

} // namespace panel
