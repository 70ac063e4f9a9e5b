// The case report's panels: each file's panel lists every control that the
// tab (--tab) shows in the file's rows, the last row included, with the
// tab's row, column, kind, text and value.
#include "tests/support/HeadlessRun.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ReportDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One control as the tab prints it, or as the report lists it.
struct TabControl {
    int row = 0;
    int column = 0;
    std::string kind;
    std::string text;
    std::string value;
    bool operator==(const TabControl& o) const
    {
        return row == o.row && column == o.column && kind == o.kind && text == o.text && value == o.value;
    }
};

std::ostream& operator<<(std::ostream& out, const TabControl& c)
{
    return out << c.row << "," << c.column << " " << c.kind << " '" << c.text << "' = '" << c.value << "'";
}

// The tab's lines "row TAB column TAB kind TAB text TAB value", plain labels
// left out (the report lists the controls that carry a value or an action).
std::vector<TabControl> tabControls(const std::string& out)
{
    std::vector<TabControl> controls;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) fields.push_back(cell);
        if (fields.size() < 4 || fields[0].empty() || !std::isdigit(static_cast<unsigned char>(fields[0][0]))) continue;
        if (fields[2] == "label") continue;
        controls.push_back({std::stoi(fields[0]), std::stoi(fields[1]), fields[2], fields[3],
                            fields.size() > 4 ? fields[4] : std::string()});
    }
    return controls;
}

TEST(ReportPanels, EachFilesPanelListsEveryControlOfItsRowsTheLastOneIncluded)
{
    // Panel i spans rows 5i + 1 to 5i + 5 of the tab; the last holds minError.
    constexpr int kRowsPerPanel = 5;
    testsupport::ScratchDirectory scratch;
    const std::vector<std::string> files = {"one-wall.nfi", "two-walls.nfix", "two-walls.gorixdxf"};
    std::vector<std::string> arguments;
    for (const std::string& file : files) arguments.push_back(std::string(GORIX_EXAMPLES) + "/" + file);
    for (const char* option : {"--tab", "--report", "report.html"}) arguments.push_back(option);
    const testsupport::HeadlessResult run = testsupport::runHeadless(arguments, scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.substr(0, 2000);
    const std::vector<TabControl> tab = tabControls(run.out);
    const nlohmann::json document = testsupport::embeddedReportDocument(testsupport::readFile(scratch.pathOf("report.html")));
    ASSERT_TRUE(document.is_object()) << "the report embeds no document";
    const nlohmann::json& panels = document["report"]["datasets"];
    ASSERT_EQ(panels.size(), files.size());

    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const int firstRow = kRowsPerPanel * static_cast<int>(i) + 1;
        const int lastRow = firstRow + kRowsPerPanel - 1;
        std::vector<TabControl> expected;
        for (const TabControl& control : tab)
            if (control.row >= firstRow && control.row <= lastRow) expected.push_back(control);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(expected.back().row, lastRow) << "the tab shows nothing on the panel's last row";

        std::vector<TabControl> listed;
        for (const nlohmann::json& c : panels[i]["controls"])
            listed.push_back({c["row"].get<int>(), c["column"].get<int>(), c["kind"].get<std::string>(),
                              c["text"].get<std::string>(), c["value"].get<std::string>()});
        EXPECT_EQ(listed, expected);
    }
}

} // namespace
