// Stain files whose names are no plain text (bytes that are not UTF-8,
// markup, quotes, a line break) go through the JSON state, the case report
// and the glTF scene as text, and the run ends as any other.
#include "apps/headless/TextEncoding.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The test's name is kept apart from the file's, because gtest allows only letters, digits and
// underscores in it.
struct HostileName {
    const char* name; // the test's name
    std::string file; // the stain file's name
};

// Reads in binary mode, so the bytes are compared as they were written. A file that cannot be
// opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class HostileNamesTest : public ::testing::TestWithParam<HostileName> {
protected:
    testsupport::ScratchDirectory scratch;
};

TEST_P(HostileNamesTest, ReachJsonReportAndSceneAsValidText)
{
    const std::string file = GetParam().file;
    // The content is a working example copied byte for byte, so the name is the only unusual thing
    // about the input.
    std::ifstream example(GORIX_EXAMPLES "/one-wall.nfix", std::ios::binary);
    std::ostringstream stains;
    stains << example.rdbuf();
    scratch.write(file, stains.str());
    // The form in which the JSON state and the scene must both show the name. For a name that is
    // already valid UTF-8 the parsers give back its quotes and line breaks unescaped.
    const std::string shown = headless::validUtf8(file);

    // Runs inside the scratch directory, so the bare name is both the argument and the name to be
    // shown.
    const testsupport::HeadlessResult run =
        testsupport::runHeadless({file, "--json", "--report", "r.html", "--scene", "s.gltf"}, scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const nlohmann::json state = nlohmann::json::parse(run.out);
    EXPECT_EQ(state["datasets"][0]["file"], shown);
    EXPECT_NE(state["datasets"][0]["label"].get<std::string>().find("numIntersections:"), std::string::npos);

    const std::string page = readFile(scratch.pathOf("r.html"));
    // The page needs markup escaped too, so its expected text comes from htmlText. This check also
    // proves that the page was written: the search for a stray tag below would pass on an empty
    // page.
    EXPECT_NE(page.find("<h2>" + headless::htmlText(file) + "</h2>"), std::string::npos) << "the name as text in the page";
    EXPECT_EQ(page.find("<b onmouseover"), std::string::npos) << "no markup of the name's in the page";

    tinygltf::Model model;
    std::string error;
    std::string warning;
    tinygltf::TinyGLTF reader;
    ASSERT_TRUE(reader.LoadASCIIFromFile(&model, &error, &warning, scratch.pathOf("s.gltf"))) << error;
    bool named = false;
    for (const tinygltf::Node& node : model.nodes) named = named || node.name == shown;
    EXPECT_TRUE(named) << "a node named after the file";
}

// The bytes ff and fe occur nowhere in UTF-8, and 80 can only continue a character that an earlier
// byte began, so the first name cannot be decoded as it stands.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileNamesTest,
    ::testing::Values(HostileName{"notUtf8", "bad\xff\xfe\x80.nfix"},
                      HostileName{"markup", "<b onmouseover=alert(1)>x.nfix"},
                      HostileName{"quotes", "it's \"wall\".nfix"},
                      HostileName{"lineBreak", "wall\nsecond line.nfix"}),
    [](const ::testing::TestParamInfo<HostileName>& info) { return std::string(info.param.name); });

} // namespace
