// velmora-headless --report: the case report of the two-walls example, read
// as a file and opened from disk in headless Chromium, offline, as a reader
// would: no console message, numbers equal to --json's, a 3-D view that
// shows something, and a print with every section.
#include "tests/support/HeadlessRun.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ReportDocument.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <osg/Image>
#include <osgDB/ReadFile>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::HeadlessResult;
using testsupport::runHeadless;

// GORIX_EXAMPLES is a macro pasted in as text, and the conversion to std::string is what lets +
// join the file name to it. The tests hand exactly this string to the program and expect it back
// unchanged in the report's arguments and inputs, so comparisons rely on the spelling, not just on
// the file it leads to.
const std::string kExample = std::string(GORIX_EXAMPLES) + "/two-walls.nfix";
constexpr int kBrowserSeconds = 60; // wall-clock limit of one Chromium run

std::string slurp(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
    // string rather than a failure, so callers notice it only through their own checks of the
    // content.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// How often `needle` stands in `text`.
int occurrences(const std::string& text, const std::string& needle)
{
    int count = 0;
    // The search resumes behind the whole match, so overlapping matches count once: "aa" stands
    // once in "aaa". The needle must not be empty, because the search would then stay at the same
    // place for ever.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

// The empty string is turned down first, so the result of a findOnPath that found nothing can be
// passed straight in.
bool isExecutable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

// The first of `names` found executable on PATH; empty when none is.
std::string findOnPath(const std::vector<std::string>& names)
{
    const char* path = std::getenv("PATH");
    // Without a PATH the two usual system folders are searched.
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::vector<std::string> dirs;
    // An empty entry in PATH, as between two colons, means the current folder.
    for (std::string dir; std::getline(folders, dir, ':');) dirs.push_back(dir.empty() ? "." : dir);
    // Names are the outer loop, so an earlier name wins over an earlier folder: "chromium" in the
    // last folder is preferred to "chromium-browser" in the first.
    for (const std::string& name : names)
        for (const std::string& dir : dirs)
            if (isExecutable(dir + "/" + name)) return dir + "/" + name;
    return "";
}

// The JSON document embedded in the page.
nlohmann::json embeddedDocument(const std::string& page) { return testsupport::embeddedReportDocument(page); }

// The value at a dotted path ("datasets.0.origin.2") of `document`; null
// when the path leads nowhere.
nlohmann::json atPath(const nlohmann::json& document, const std::string& path)
{
    // A pointer walks down the tree, so nothing is copied on the way; only the value reached is
    // copied on return.
    const nlohmann::json* node = &document;
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '.');) {
        // The kind of the node decides how a part is read: an array takes it as an index, an
        // object as a member name. For "datasets.0.origin.2" that is member, index, member, index.
        // A digit is required before std::stoul, which would throw on a part without a number.
        if (node->is_array() && !part.empty() && std::isdigit(static_cast<unsigned char>(part[0]))) {
            const size_t index = std::stoul(part);
            if (index >= node->size()) return nullptr;
            node = &(*node)[index];
        } else if (node->is_object() && node->contains(part)) {
            node = &(*node)[part];
        } else {
            return nullptr;
        }
    }
    // An empty path has no parts, so it returns the whole document.
    return *node;
}

// One number as displayed, together with what the page says it stands for. shownNumbers also uses
// it as the template of a table column; path then holds only the member's name, and value and text
// stay empty until a cell fills them.
struct ShownNumber {
    std::string path;  // the JSON path, starting with "state." or "report."
    std::string value; // the exact value, as the page's script wrote it
    int decimals = 0;
    // Factor from the document's value to the displayed one: with scale 1000, a stored 0.0123 is
    // shown as 12.3.
    double scale = 1.0;
    std::string text;  // what the reader sees
};

// Gives the first attribute of that name in `tag`. A missing attribute and an empty one both give
// the empty string, and character entities are left undecoded.
std::string attribute(const std::string& tag, const std::string& name)
{
    // The leading blank keeps a name from matching the tail of a longer one. The name goes into
    // the pattern as it is, so it must hold no characters special to regular expressions.
    const std::regex pattern(" " + name + "=\"([^\"]*)\"");
    std::smatch match;
    return std::regex_search(tag, match, pattern) ? match[1].str() : std::string();
}

// Every number of the rendered page that names its JSON path.
std::vector<ShownNumber> shownNumbers(const std::string& dom)
{
    std::vector<ShownNumber> numbers;
    // The class must be the first attribute and the span must hold plain text without nested tags;
    // the other attributes may come in any order. The pattern is a named variable because the
    // iterator refers to it for as long as it runs.
    const std::regex span("<span class=\"num\"([^>]*)>([^<]*)</span>");
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), span); it != std::sregex_iterator(); ++it) {
        const std::string attributes = (*it)[1].str();
        ShownNumber number;
        number.path = attribute(attributes, "data-path");
        // A number without a path claims no place in the document, so there is nothing to compare
        // it with.
        if (number.path.empty()) continue;
        number.value = attribute(attributes, "data-value");
        number.decimals = std::atoi(attribute(attributes, "data-decimals").c_str());
        // The page has to give the scale each time: a missing attribute parses as 0, not as the
        // default 1, and the comparison in checkShownNumbers would then expect a text of about
        // zero.
        number.scale = std::strtod(attribute(attributes, "data-scale").c_str(), nullptr);
        number.text = (*it)[2].str();
        numbers.push_back(number);
    }
    // The stain tables: the table names the drops' path, each row its drop,
    // each heading of numbers the member, decimals and scale of its column;
    // a cell holds the exact value (data-sort) and the text. Read by plain
    // scanning: a regular expression over a table of many rows recurses per
    // character.
    for (size_t t = dom.find("<table"); t != std::string::npos; t = dom.find("<table", t + 1)) {
        const size_t tagEnd = dom.find('>', t);
        const size_t tableEnd = dom.find("</table>", t);
        // A table that is not closed ends the scan, since the positions below would otherwise be
        // cut from npos.
        if (tagEnd == std::string::npos || tableEnd == std::string::npos) break;
        const std::string drops = attribute(dom.substr(t, tagEnd - t), "data-path");
        // Only tables that name a path hold drops; others are passed over.
        if (drops.empty()) continue;
        const std::string content = dom.substr(tagEnd + 1, tableEnd - tagEnd - 1);
        // Each heading gets an entry, even one without a member, so that the position in this list
        // equals the position of a cell in its row.
        std::vector<ShownNumber> columns; // per column: its member (empty where it shows no number), decimals, scale
        for (size_t h = content.find("<th"); h != std::string::npos; h = content.find("<th", h + 1)) {
            // "<th" is also the start of "<thead", so the next character has to end the tag's
            // name.
            if (content[h + 3] != ' ' && content[h + 3] != '>') continue; // <thead>
            const std::string tag = content.substr(h, content.find('>', h) - h);
            ShownNumber column;
            column.path = attribute(tag, "data-member");
            column.decimals = std::atoi(attribute(tag, "data-decimals").c_str());
            column.scale = std::strtod(attribute(tag, "data-scale").c_str(), nullptr);
            columns.push_back(column);
        }
        for (size_t r = content.find("<tr"); r != std::string::npos; r = content.find("<tr", r + 1)) {
            const size_t rowEnd = content.find("</tr>", r);
            const std::string index = attribute(content.substr(r, content.find('>', r) - r), "data-index");
            // The heading row carries no data-index and is skipped here, as is a row without an
            // end.
            if (index.empty() || rowEnd == std::string::npos) continue;
            size_t c = 0;
            // The search runs over the whole table, so the bound on rowEnd is what keeps the cells
            // of later rows out. The column counter is advanced in the loop header, so cells
            // skipped by continue still count and later cells stay under their own headings.
            for (size_t d = content.find("<td", r); d != std::string::npos && d < rowEnd; d = content.find("<td", d + 1), ++c) {
                const size_t cellTagEnd = content.find('>', d);
                const size_t cellEnd = content.find("</td>", d);
                const std::string tag = content.substr(d, cellTagEnd - d);
                const std::string text = content.substr(cellTagEnd + 1, cellEnd - cellTagEnd - 1);
                // A cell with tags inside is left out; a number span in it was already collected
                // by the first loop.
                if (c >= columns.size() || columns[c].path.empty() || text.find('<') != std::string::npos) continue;
                if (tag.find("none") != std::string::npos) continue; // not measured, not used
                // The copy brings the column's decimals and scale along; path, value and text are
                // then replaced by those of the cell.
                ShownNumber number = columns[c];
                // For example "state.datasets.0.drops", index "3" and member "position.2" give
                // "state.datasets.0.drops.3.position.2", which atPath can follow.
                number.path = drops + "." + index + "." + columns[c].path;
                number.value = attribute(tag, "data-sort");
                number.text = text;
                numbers.push_back(number);
            }
        }
    }
    return numbers;
}

// The browser's console lines about the page: every message the page or
// the scripts in it gave, and every uncaught error.
std::vector<std::string> consoleLines(const std::string& browserErrors)
{
    // Chromium started with --enable-logging=stderr writes each console message as a log line
    // whose prefix contains ":CONSOLE". Other log output of the browser has no such mark and is
    // ignored. Of a message of several lines only the first is kept.
    std::vector<std::string> lines;
    std::istringstream in(browserErrors);
    for (std::string line; std::getline(in, line);)
        if (line.find(":CONSOLE") != std::string::npos) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Checks every number of the rendered page against `state` (for paths
// "state.…", what --json printed) and `document` (the page's whole
// document, for "report.…"): the exact value equal, the shown text that
// value rounded. The paths shown.
std::set<std::string> checkShownNumbers(const std::string& dom, const nlohmann::json& state,
                                        const nlohmann::json& document)
{
    // A set, because the same value may be shown in several places; callers only ask whether a
    // path was shown at all.
    std::set<std::string> paths;
    for (const ShownNumber& number : shownNumbers(dom)) {
        SCOPED_TRACE(number.path);
        paths.insert(number.path);
        const bool inState = number.path.rfind("state.", 0) == 0;
        // `state` is the inner object, so the six characters of "state." are dropped:
        // "state.datasets.0.origin.2" is looked up as "datasets.0.origin.2". Paths with "report."
        // keep their prefix, since `document` has a member of that name.
        const nlohmann::json expected = inState ? atPath(state, number.path.substr(6)) : atPath(document, number.path);
        // A path that leads nowhere comes back as null and ends up here too. The loop goes on
        // after the failure, so that one run lists every wrong path.
        if (!expected.is_number()) {
            ADD_FAILURE() << "the page shows a number the document does not hold";
            continue;
        }
        // Compared without tolerance: the attribute has to carry enough digits to parse back to
        // the very same double.
        EXPECT_EQ(std::strtod(number.value.c_str(), nullptr), expected.get<double>()) << number.value;
        const double shown = std::strtod(number.text.c_str(), nullptr);
        // Rounding may move the text by at most half a unit of its last decimal. A value of
        // 0.01234 with scale 1000 and one decimal is 12.34, shown as 12.3: off by 0.04, within
        // 0.05. The added 1e-12 absorbs floating-point error when the value lies exactly half way.
        EXPECT_NEAR(shown, expected.get<double>() * number.scale, 0.5 * std::pow(10.0, -number.decimals) + 1e-12)
            << number.text;
    }
    return paths;
}

// Gives each test its own scratch directory with a fresh report of the example, and the --json
// output of a second run to hold it against. Tests that need a browser call SKIP_WITHOUT_CHROMIUM
// first and then browse, which opens whatever reportPath names at that moment.
class CaseReportTest : public ::testing::Test {
protected:
    // The report and the JSON come from separate runs of the program, so the tests rely on both
    // computing identical results for the same file. A failed ASSERT here keeps the test body from
    // running, so the tests may take the members as filled.
    void SetUp() override
    {
        reportPath = scratch.pathOf("report.html");
        const HeadlessResult run = runHeadless({kExample, "--report", reportPath});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        page = slurp(reportPath);
        const HeadlessResult json = runHeadless({kExample, "--json"});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        printed = nlohmann::json::parse(json.out);
        document = embeddedDocument(page);
        ASSERT_TRUE(document.is_object()) << "no JSON document in the page";
    }

    // Runs Chromium headless on the report, offline, with `arguments` after
    // the common ones; skips the test when there is no Chromium.
    HeadlessResult browse(const std::vector<std::string>& arguments)
    {
        // The profile lies in the scratch directory, which keeps the run apart from the user's own
        // browser settings and from the runs of other tests.
        std::vector<std::string> all = {"--headless",
                                        "--no-sandbox", // the tests may run as root
                                        "--use-angle=swiftshader",
                                        "--enable-unsafe-swiftshader", // WebGL on the CPU, without a GPU
                                        "--user-data-dir=" + scratch.pathOf("profile"),
                                        "--no-first-run",
                                        "--no-default-browser-check",
                                        "--disable-extensions",
                                        "--host-resolver-rules=MAP * ~NOTFOUND", // offline: no name resolves
                                        "--enable-logging=stderr",
                                        "--v=0",
                                        "--hide-scrollbars"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        all.push_back("file://" + reportPath);
        // `chromium` is empty until haveChromium has run, which is why the skip macro has to stand
        // before the first call of browse.
        HeadlessResult run = testsupport::runProgram(chromium, all, scratch.path(), kBrowserSeconds, kBrowserSeconds);
        // Every test that opens a page thereby also checks that the console stays silent. This is
        // EXPECT because the ASSERT macros return without a value and can't be used in a function
        // that returns one.
        EXPECT_EQ(consoleLines(run.err), std::vector<std::string>()) << "console messages:\n" << joined(consoleLines(run.err));
        return run;
    }

    // Also stores the path that browse starts. GORIX_CHROMIUM takes precedence, and there is no
    // second try on PATH: if it names something that can't be executed, the browser tests are
    // skipped.
    bool haveChromium()
    {
        if (const char* given = std::getenv("GORIX_CHROMIUM")) chromium = given;
        else chromium = findOnPath({"chromium", "chromium-browser"});
        return isExecutable(chromium);
    }

    testsupport::ScratchDirectory scratch;
    std::string reportPath;
    // The HTML as SetUp read it. It isn't read again when a test writes a new report to the same
    // path, so such a test must load the file itself; the same holds for `document`.
    std::string page;
    nlohmann::json printed;  // what --json printed
    nlohmann::json document; // what the page embeds
    std::string chromium;
};

// A macro rather than a function because GTEST_SKIP returns from the function it stands in: inside
// a helper it would leave only the helper, and the test would go on without a browser.
#define SKIP_WITHOUT_CHROMIUM()                                                                                        \
    if (!haveChromium())                                                                                               \
    GTEST_SKIP() << "Chromium not found on PATH (nor GORIX_CHROMIUM): install the Debian package chromium "          \
                    "(scripts/install-deps.sh) to open the report in a browser"

// Works on the raw HTML alone, so these checks also run on a machine without Chromium.
TEST_F(CaseReportTest, PageEmbedsTheJsonDocumentAndNeedsNothingBesideIt)
{
    // Compares the whole tree, so a member added to only one of the two outputs fails here.
    EXPECT_EQ(document["state"], printed) << "the page is built from the document --json prints";

    const nlohmann::json& report = document["report"];
    EXPECT_EQ(report["arguments"], nlohmann::json({kExample, "--report", reportPath})) << "the run can be repeated";
    // The example brings two inputs: the stain file itself and the truth file beside it, in this
    // order.
    ASSERT_EQ(report["inputs"].size(), 2u) << report["inputs"].dump();
    EXPECT_EQ(report["inputs"][0]["path"], kExample);
    // The word struct is needed here, because stat is also the name of the function called on the
    // next line.
    struct stat info {};
    ASSERT_EQ(stat(kExample.c_str(), &info), 0);
    EXPECT_EQ(report["inputs"][0]["bytes"], static_cast<std::uint64_t>(info.st_size));
    // A SHA-256 digest is 32 bytes, so 64 hexadecimal digits. Only the form is checked here, not
    // the digest of the file.
    EXPECT_TRUE(std::regex_match(report["inputs"][0]["sha256"].get<std::string>(), std::regex("[0-9a-f]{64}")));
    EXPECT_EQ(report["inputs"][1]["path"], kExample + ".truth.json");
    EXPECT_EQ(report["globalControls"].size(), 7u) << "every global control but the label";
    ASSERT_EQ(report["datasets"].size(), 1u);
    // One trajectory for each drop, so that the same index leads to both.
    EXPECT_EQ(report["datasets"][0]["trajectories"].size(), printed["datasets"][0]["drops"].size());
    EXPECT_TRUE(report["snapshot"].is_string() || !report["snapshotError"].get<std::string>().empty())
        << "either the picture or the reason it is missing";

    // Nothing is fetched: no element loads from an address, no style imports.
    for (const char* tag : {"<script", "<img", "<link", "<iframe"}) {
        for (size_t at = page.find(tag); at != std::string::npos; at = page.find(tag, at + 1)) {
            const std::string opening = page.substr(at, page.find('>', at) - at);
            for (const char* source : {" src=\"", " href=\""}) {
                const size_t value = opening.find(source);
                if (value != std::string::npos) {
                    // An element without an address passes, as its content is inline. One with an
                    // address must hold its data in the page itself: the five characters after the
                    // opening quote have to be "data:".
                    EXPECT_EQ(opening.compare(value + std::strlen(source), 5, "data:"), 0) << opening.substr(0, 200);
                }
            }
        }
    }
    EXPECT_EQ(page.find("<link"), std::string::npos);
    EXPECT_EQ(page.find("@import"), std::string::npos);
    // Each placeholder of the page's template must have been replaced; a name left standing means
    // that a part was not put in.
    for (const char* placeholder : {"{{STYLE}}", "{{THREE}}", "{{ORBIT_CONTROLS}}", "{{SCRIPT}}", "{{DOCUMENT}}"})
        EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
}

TEST(CaseReportEmbedding, APathThatWouldCloseTheScriptStaysInsideTheDocument)
{
    // A file's path is outside text: put raw into the page, "</script><!--"
    // would end the embedded document and start markup of the path's choosing.
    // The folder "case<" holds the file "script><!--x.nfix".
    testsupport::ScratchDirectory scratch;
    // The slash of "</script>" is the path's own separator, since a file name can't contain one.
    // The folder therefore ends in "<" and has to exist before the file is written into it.
    std::filesystem::create_directories(scratch.pathOf("case<"));
    const std::string stains = scratch.write("case</script><!--x.nfix", slurp(kExample));
    const std::string reportPath = scratch.pathOf("report.html");
    const HeadlessResult run = runHeadless({stains, "--report", reportPath});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string page = slurp(reportPath);
    // The three checks belong together: the name must not stand raw, the document must still
    // parse, and the path must read back unchanged. Simply dropping the awkward characters would
    // pass the first two and fail the last.
    EXPECT_EQ(page.find("</script><!--x"), std::string::npos) << "the name stands raw in the page";
    const nlohmann::json document = embeddedDocument(page);
    ASSERT_TRUE(document.is_object()) << "the embedded document was cut short";
    EXPECT_EQ(document["report"]["inputs"][0]["path"], stains);
}

// Checks the fields of --json that the page relies on, for consistency with each other rather than
// against stored results, so the example can change without new expected numbers.
TEST_F(CaseReportTest, JsonHasTheStraightLineEstimateAndWhatTheStainTableShows)
{
    const nlohmann::json& dataset = printed["datasets"][0];
    ASSERT_TRUE(dataset["straightLine"].is_object());
    EXPECT_EQ(dataset["straightLine"]["linesUsed"], dataset["drops"].size());
    // The straight lines ignore gravity: their point lies above the source.
    const double distance = dataset["truth"]["straightLineDistance"].get<double>();
    // The distance is worked out again from the two points, so the stored value can't drift away
    // from the positions printed with it.
    double squared = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = dataset["straightLine"]["position"][k].get<double>() - dataset["truth"]["source"][k].get<double>();
        squared += d * d;
    }
    EXPECT_NEAR(distance, std::sqrt(squared), 1e-12);
    EXPECT_GT(dataset["straightLine"]["position"][2].get<double>(), dataset["truth"]["source"][2].get<double>());
    EXPECT_GT(distance, dataset["truth"]["distance"].get<double>());
    EXPECT_LT(distance, 0.5);
    const std::string& label = dataset["label"].get_ref<const std::string&>();
    // The count of pairs stands only in the label's text. "numIntersections:" has 17 characters,
    // so the pointer lands just behind the colon; atoi skips blanks there and stops at the first
    // character that is no digit. The label has to contain this text for the offset to make sense.
    const int pairs = std::atoi(label.c_str() + label.find("numIntersections:") + 17);
    int pairsMet = 0;
    for (const nlohmann::json& drop : dataset["drops"]) pairsMet += drop["pairsMet"].get<int>();
    // Three drops that all meet one another make 3 pairs, and each drop has met 2 others: the sum
    // is 6, twice the pairs.
    EXPECT_EQ(pairsMet, 2 * pairs) << "every pair of the estimate counts for both of its drops";

    int previousLine = 0;
    for (const nlohmann::json& drop : dataset["drops"]) {
        ASSERT_TRUE(drop["line"].is_number_integer()) << "each stain names its file line";
        // Strictly rising from 0, so line numbers start at 1 or later, the drops keep the order of
        // the file, and no two drops share a line.
        EXPECT_GT(drop["line"].get<int>(), previousLine);
        previousLine = drop["line"].get<int>();
        EXPECT_GT(drop["alpha"].get<double>(), 0.0);
        EXPECT_LE(drop["alpha"].get<double>(), 90.0);
        EXPECT_GT(drop["trajectoryLength"].get<double>(), 0.0);
        EXPECT_GE(drop["straightLineMiss"].get<double>(), 0.0);
    }
}

TEST_F(CaseReportTest, BrowserShowsTheNumbersOfTheJsonDocument)
{
    SKIP_WITHOUT_CHROMIUM();
    // --dump-dom prints the page as it stands after its scripts have run. The virtual time budget
    // lets timers run through 2000 ms of page time without waiting that long.
    const HeadlessResult run = browse({"--virtual-time-budget=2000", "--dump-dom"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string& dom = run.out;
    EXPECT_NE(dom.find("data-ready=\"1\""), std::string::npos) << "the page's script did not finish";
    EXPECT_EQ(dom.find("data-errors="), std::string::npos) << "the page caught script errors";
    for (const char* id : {"id=\"case\"", "id=\"dataset-0\"", "id=\"view3d\"", "id=\"view3d-canvas\"", "id=\"snapshot\"",
                           "id=\"stains-0\"", "id=\"residuals-0\""})
        EXPECT_NE(dom.find(id), std::string::npos) << id;

    // This checks that what is shown is right, but a page showing nothing would pass it. The
    // lookups in `paths` below add the other half: that each expected number is shown.
    const std::set<std::string> paths = checkShownNumbers(dom, printed, document);
    const nlohmann::json& drops = printed["datasets"][0]["drops"];
    for (size_t j = 0; j < drops.size(); ++j)
        for (const char* field : {"line", "position.0", "position.1", "position.2", "alpha", "beta", "speed",
                                  "trajectoryLength", "points", "pairsMet", "straightLineMiss"})
            EXPECT_EQ(paths.count("state.datasets.0.drops." + std::to_string(j) + "." + field), 1u)
                << "stain " << j << " " << field;
    for (const char* path : {"state.datasets.0.origin.0", "state.datasets.0.standardDeviation",
                             "state.datasets.0.straightLine.position.2", "state.datasets.0.truth.distance",
                             "state.datasets.0.truth.straightLineDistance", "report.inputs.0.bytes"})
        EXPECT_EQ(paths.count(path), 1u) << path;
}

// A file whose trajectories have more points than the 3-D view draws: the
// view gets every k-th point of each (and its last), the stain table every
// stain.
TEST(CaseReportOfALargeFile, DrawsEveryKthTrajectoryPointAndKeepsEveryStain)
{
    testsupport::ScratchDirectory scratch;
    const std::string pattern = scratch.pathOf("large.nfi");
    // Enough stains to push the number of trajectory points over the view's limit, which is
    // confirmed at the end by the check on `total`.
    ASSERT_TRUE(stainsim::writeStainFile(pattern, stainsim::simulatePattern(stainsim::oneWallPattern(2500, 2))));
    const std::string reportPath = scratch.pathOf("large.html");
    // An angle no pair passes: the estimate takes no search, the test no time.
    const HeadlessResult run = runHeadless({"--set", "angleEdit=179.9", pattern, "--report", reportPath});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json document = embeddedDocument(slurp(reportPath));
    const nlohmann::json& drops = document["state"]["datasets"][0]["drops"];
    const nlohmann::json& drawn = document["report"]["datasets"][0];
    ASSERT_EQ(drops.size(), 2500u) << "the table keeps every stain";
    const size_t stride = drawn["trajectoryPointStride"].get<size_t>();
    size_t total = 0;
    size_t drawnTotal = 0;
    for (size_t k = 0; k < drops.size(); ++k) {
        const size_t points = drops[k]["points"].get<size_t>();
        const std::vector<double> xyz = drawn["trajectories"][k]["points"].get<std::vector<double>>();
        total += points;
        drawnTotal += xyz.size() / 3;
        // The points drawn are the first, each one a stride further, and the last if the stride
        // misses it. With stride 4, 10 points give indices 0, 4, 8 and 9: 9 / 4 + 1 + 1 = 4. With
        // 9 points index 8 is already the last: 8 / 4 + 1 = 3. Zero is handled apart because
        // points - 1 would wrap around in an unsigned type.
        const size_t expected = points == 0 ? 0 : (points - 1) / stride + 1 + ((points - 1) % stride != 0 ? 1 : 0);
        // Coordinates are stored flat, three per point. This is an ASSERT because the lines below
        // index into the list by its first and last element.
        ASSERT_EQ(xyz.size(), 3 * expected) << "drop " << k << " of " << points << " points";
        if (points == 0) continue;
        EXPECT_NEAR(xyz[0], drops[k]["first"][0].get<double>(), 1e-5);
        EXPECT_NEAR(xyz[xyz.size() - 1], drops[k]["last"][2].get<double>(), 1e-5) << "its last point is drawn";
        // Three colour components for each point drawn, so both lists have the same length.
        EXPECT_EQ(drawn["trajectories"][k]["colors"].size(), xyz.size());
    }
    // Guards the test itself: with 300000 points or fewer the stride would be 1 and nothing would
    // be thinned.
    EXPECT_GT(total, 300000u) << "the pattern has more points than the view draws";
    // Division rounded up: 300000 points give stride 1, while 300001 already give 2.
    EXPECT_EQ(stride, (total + 299999) / 300000);
    // Each trajectory is thinned on its own and keeps both ends, so the sum may go somewhat over
    // the limit; one extra point per drop is allowed for.
    EXPECT_LE(drawnTotal, 300000u + drops.size());
}

// A stain file that stainimport --select wrote: the report names the rows
// it kept and left out beside the file.
TEST(CaseReportOfASelection, NamesTheSelectionOfItsStainFile)
{
    testsupport::ScratchDirectory scratch;
    const std::string example = slurp(kExample);
    // The text itself contains a colon and commas, so a reader that cut it at the first colon
    // would return only a part and fail the comparison below.
    const std::string selection = "selected by min-width=1,best=30: kept 30 of 52 rows, left out 22 (min-width 4, "
                                  "best 18)";
    // The example's first line is replaced by a heading that carries the selection; everything
    // after its line break stays as it was.
    const std::string stains = scratch.write(
        "selected.nfix", "# measured stains, " + selection + ": volume, width (mm), alpha, beta, theta (degrees), x, "
                                                             "y, z (m)\n" + example.substr(example.find('\n') + 1));
    const std::string reportPath = scratch.pathOf("selected.html");
    const HeadlessResult run = runHeadless({stains, "--report", reportPath});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json inputs = embeddedDocument(slurp(reportPath))["report"]["inputs"];
    // Just one input, since no truth file stands beside this copy.
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0]["selection"], selection);

    // Writes over the first report, whose inputs were already read. For a file without a selection
    // the member has to be absent, not empty.
    const HeadlessResult plain = runHeadless({kExample, "--report", reportPath});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_FALSE(embeddedDocument(slurp(reportPath))["report"]["inputs"][0].contains("selection"));
}

TEST_F(CaseReportTest, WithoutAnOffscreenRendererThePageSaysWhyTheSnapshotIsMissing)
{
    // With no EGL vendor to load, the EGL library offers no display at all.
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
    // The child process inherits the variable from this one, so it needs to be set only around
    // this call.
    const HeadlessResult run = runHeadless({kExample, "--report", reportPath});
    // Taken back before the assertion: a failure there leaves the test at once, and the variable
    // would otherwise stay set for the browser and the tests that follow.
    unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
    ASSERT_EQ(run.exitCode, 0) << "the report is written all the same: " << run.err;
    // Read from the file again, because `document` still holds the report that SetUp made with the
    // normal environment.
    const nlohmann::json report = embeddedDocument(slurp(reportPath))["report"];
    EXPECT_TRUE(report["snapshot"].is_null());
    const std::string why = report["snapshotError"].get<std::string>();
    // Two reasons are accepted: EGL offers no display, or the program was built without the
    // renderer.
    EXPECT_TRUE(why.find("EGL") != std::string::npos || why.find("without the snapshot renderer") != std::string::npos)
        << why;

    // The skip comes late on purpose of order: the checks above need no browser and have already
    // run by now. The page opened below is the one just written, as reportPath is unchanged.
    SKIP_WITHOUT_CHROMIUM();
    const HeadlessResult browser = browse({"--virtual-time-budget=2000", "--dump-dom"});
    ASSERT_EQ(browser.exitCode, 0) << browser.err;
    EXPECT_NE(browser.out.find("id=\"snapshot-missing\""), std::string::npos);
    EXPECT_NE(browser.out.find("No snapshot in this report: "), std::string::npos);
}

// The values of a space-separated list of numbers.
std::vector<double> numbersOf(const std::string& text)
{
    // Reading stops at the first word that is no number, so damaged text gives a shorter list and
    // fails the comparison in the caller. Empty text gives an empty list.
    std::vector<double> values;
    std::istringstream in(text);
    for (double value; in >> value;) values.push_back(value);
    return values;
}

TEST_F(CaseReportTest, StainTableSortsByTheColumnClicked)
{
    SKIP_WITHOUT_CHROMIUM();
    // A reader's two clicks on the heading "z (m)", each followed by a note
    // of the column's values from top to bottom.
    const std::string clicks =
        "<script>(function () {"
        "  var table = document.getElementById('stains-0'), heading = table.tHead.rows[0].cells[3];"
        "  function column() { return [].map.call(table.tBodies[0].rows, function (r) {"
        "    return r.cells[3].getAttribute('data-sort'); }).join(' '); }"
        "  heading.click(); document.body.setAttribute('data-first-click', column());"
        "  heading.click(); document.body.setAttribute('data-second-click', column());"
        "})();</script>";
    // The last occurrence, as the same text could also stand earlier inside a script or the
    // embedded document. A script placed here runs when the table before it has been parsed.
    const size_t end = page.rfind("</body>");
    ASSERT_NE(end, std::string::npos);
    // The changed page is a new file, and reportPath is pointed at it so that browse opens it in
    // place of the original.
    reportPath = scratch.write("clicked.html", page.substr(0, end) + clicks + page.substr(end));

    const HeadlessResult run = browse({"--virtual-time-budget=2000", "--dump-dom"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<double> heights;
    for (const nlohmann::json& drop : printed["datasets"][0]["drops"]) heights.push_back(drop["position"][2]);
    std::vector<double> ascending = heights;
    std::sort(ascending.begin(), ascending.end());
    // The exact reverse of the ascending list. Stains of equal height make no difference, because
    // only the values are compared, not the rows.
    const std::vector<double> descending(ascending.rbegin(), ascending.rend());
    // The attribute is searched for in the whole dump. The inserted script names it too, but in
    // single quotes and without an equals sign, so only the one set on the body matches.
    EXPECT_EQ(numbersOf(attribute(run.out, "data-first-click")), ascending);
    EXPECT_EQ(numbersOf(attribute(run.out, "data-second-click")), descending);
}

TEST_F(CaseReportTest, ThreeDViewDrawsTheSceneOverItsBackground)
{
    SKIP_WITHOUT_CHROMIUM();
    const std::string shot = scratch.pathOf("shot.png");
    // A screenshot covers the window and not the whole page, so the window is made tall enough to
    // take in the 3-D view.
    const HeadlessResult run = browse({"--window-size=1280,2400", "--screenshot=" + shot});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(shot);
    ASSERT_TRUE(image.valid()) << "no screenshot";

    // The 3-D view is cleared to (22, 24, 29), a colour nothing else on the
    // page has: its box is the view; what differs inside it was drawn.
    auto channel = [](float value) { return static_cast<int>(std::lround(value * 255.0f)); };
    // Two steps of tolerance in each channel allow for small differences in rounding.
    auto isBackground = [&](const osg::Vec4& c) {
        return std::abs(channel(c.r()) - 22) <= 2 && std::abs(channel(c.g()) - 24) <= 2 && std::abs(channel(c.b()) - 29) <= 2;
    };
    // The box starts inside out, with the minimum at the far edge and the maximum at -1. If no
    // pixel matches, the differences below are negative and the size checks fail.
    int sMin = image->s(), sMax = -1, tMin = image->t(), tMax = -1;
    for (int t = 0; t < image->t(); ++t)
        for (int s = 0; s < image->s(); ++s)
            if (isBackground(image->getColor(s, t))) {
                sMin = std::min(sMin, s), sMax = std::max(sMax, s);
                tMin = std::min(tMin, t), tMax = std::max(tMax, t);
            }
    ASSERT_GT(sMax - sMin, 600) << "no 3-D view of its background colour in the screenshot";
    ASSERT_GT(tMax - tMin, 400);
    int drawn = 0;
    for (int t = tMin; t <= tMax; ++t)
        for (int s = sMin; s <= sMax; ++s) {
            const osg::Vec4 c = image->getColor(s, t);
            // A pixel counts as drawn if its brightest excess over the background is more than 60
            // in any one channel. A grey of 90 in each exceeds it by 68, 66 and 61 and counts; a
            // faint shimmer does not.
            if (std::max({channel(c.r()) - 22, channel(c.g()) - 24, channel(c.b()) - 29}) > 60) ++drawn;
        }
    const int area = (sMax - sMin + 1) * (tMax - tMin + 1);
    // More than one pixel in 200 has to be bright. In a box of 1000 by 500 pixels that means more
    // than 2500.
    EXPECT_GT(drawn, area / 200) << drawn << " bright pixels of " << area << ": the view is blank";
}

// The text of each page of a PDF, by pdftotext (pages end in a form feed).
std::vector<std::string> pdfPages(const std::string& pdftotext, const std::string& pdf)
{
    // The "-" sends the text to standard output, and -layout keeps words of one printed line
    // together on one line of text.
    const HeadlessResult text = testsupport::runProgram(pdftotext, {"-layout", pdf, "-"}, "", 30, 30);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    std::vector<std::string> pages;
    std::istringstream in(text.out);
    // Splitting at the form feeds gives one entry per page. Blank entries at the end are then
    // removed, so that the size of the list can serve as the number of pages.
    for (std::string page; std::getline(in, page, '\f');) pages.push_back(page);
    while (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
    return pages;
}

// The page of `pages` that holds `words` first, and the words after them on
// that page; -1 when no page holds them.
int pageOf(const std::vector<std::string>& pages, const std::string& words, std::string& after)
{
    for (size_t k = 0; k < pages.size(); ++k) {
        const size_t at = pages[k].find(words);
        if (at == std::string::npos) continue;
        // `after` ends with the page, so words that slipped to the next page are not in it. When
        // nothing is found, `after` is left as it was.
        after = pages[k].substr(at + words.size());
        return static_cast<int>(k);
    }
    return -1;
}

TEST_F(CaseReportTest, PrintKeepsHeadingsWithTheirContentAndNumbersEveryPageWithTheCase)
{
    SKIP_WITHOUT_CHROMIUM();
    const std::string pdftotext = findOnPath({"pdftotext"});
    const std::string pdfimages = findOnPath({"pdfimages"});
    if (pdftotext.empty() || pdfimages.empty())
        GTEST_SKIP() << "pdftotext/pdfimages not found: install the Debian package poppler-utils (scripts/install-deps.sh)";
    const std::string pdf = scratch.pathOf("report.pdf");
    // Chromium's own header and footer are switched off, so the case name and page numbers found
    // below must come from the report's print styles.
    const HeadlessResult run = browse({"--no-pdf-header-footer", "--print-to-pdf=" + pdf});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> pages = pdfPages(pdftotext, pdf);
    ASSERT_GE(pages.size(), 3u);

    // Every page names the case and its number among all.
    for (size_t k = 0; k < pages.size(); ++k) {
        EXPECT_NE(pages[k].find("Case two-walls.nfix"), std::string::npos) << "page " << k + 1;
        // The total is the number of pages actually extracted, so for the second of five pages the
        // text must read "page 2 of 5".
        EXPECT_NE(pages[k].find("page " + std::to_string(k + 1) + " of " + std::to_string(pages.size())), std::string::npos)
            << "page " << k + 1;
    }
    // Each heading stands on the page of the first words of what it heads.
    const std::pair<const char*, const char*> headings[] = {
        {"Command line", "velmora-headless"},   {"Input files", "SHA-256"},
        {"Settings of the global tab", "Air Resistance"}, {"Assumptions", "Measuring noise"},
        {"Lines skipped or noted while reading", "Every line"}, {"Down-weighted stains", "None"},
        {"Settings of this file's panel", "Kappa"}, {"3-D view", "The stains, the trajectories"},
        {"Snapshot views", "From above"},        {"Stains", "One row per stain"},
        {"Residuals", "Per stain"},
    };
    // The first occurrence of the heading counts, and its content has to follow it on the same
    // page. A heading left alone at the foot of a page fails here.
    for (const auto& [heading, content] : headings) {
        std::string after;
        const int page = pageOf(pages, heading, after);
        ASSERT_GE(page, 0) << heading << " missing from the print";
        EXPECT_NE(after.find(content), std::string::npos) << heading << " is not on the page of its first words";
    }
    // Hints and buttons that make sense only with a mouse must be hidden in print.
    for (const char* onlyOnScreen : {"Reset view", "Frame all", "Click a heading", "Drag to orbit", "needs WebGL"})
        for (const std::string& page : pages) EXPECT_EQ(page.find(onlyOnScreen), std::string::npos) << onlyOnScreen;

    // The 3-D view as its last picture, and the snapshot (when rendered).
    const HeadlessResult images = testsupport::runProgram(pdfimages, {"-list", pdf}, "", 30, 30);
    ASSERT_EQ(images.exitCode, 0) << images.err;
    // pdfimages -list prints two heading lines and then one line per picture, so 5 line breaks
    // mean 3 pictures. The exit code is checked first because the subtraction is unsigned and
    // would wrap around on empty output.
    const size_t pictures = std::count(images.out.begin(), images.out.end(), '\n') - 2; // after two heading lines
    EXPECT_GE(pictures, document["report"]["snapshot"].is_string() ? 2u : 1u) << images.out;
}

// ---- what the page states, read from the HTML with scripts off ----------

// A file whose report must state things: one wall of 20 stains, three of them
// turned the wrong way round (the fit down-weights them), and two lines that
// make no stain at its end.
std::string writeMarkedWall(const testsupport::ScratchDirectory& scratch, int& firstBadLine)
{
    // Returns the path and sets firstBadLine to the number of the first line that makes no stain.
    // The indices turned below count from 0 and must stay under the 20 stains made here.
    std::vector<stainsim::Stain> stains = stainsim::simulatePattern(stainsim::oneWallPattern(20, 31));
    for (int k : {2, 9, 15}) stains[static_cast<size_t>(k)].betaDegrees += 180.0;
    const std::string path = scratch.pathOf("marked.nfix");
    EXPECT_TRUE(stainsim::writeNfix(path, stains));
    const std::string text = slurp(path);
    firstBadLine = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    // The first line has two numbers in place of eight; the second has eight, one of which is not
    // finite. They are thus refused for different reasons. The stream is a temporary, so the file
    // is closed and complete at the end of this statement.
    std::ofstream(path, std::ios::app) << "0.5 4\n0.5 nan 60 0 0 0 1 1\n";
    return path;
}

// One case of ReportClaimsTest. The file name selects which pattern the test writes: "wall.nfi"
// and "wall.gorixdxf" give the plain wall of 12 stains, any other name the marked wall. Claims are
// compared with the raw HTML, so an apostrophe has to be written as the entity the page uses.
struct ReportClaims {
    const char* name;
    const char* file;                  // "marked.nfix" or "wall.nfi"
    std::vector<std::string> actions;  // after loading; "{file}" stands for the file's path
    std::vector<std::string> claims;   // in the page, "{file}" and "{bad}" (the first bad line) put in
    bool current = true;               // --json's "current"
};

class ReportClaimsTest : public ::testing::TestWithParam<ReportClaims> {
protected:
    testsupport::ScratchDirectory scratch;
};

std::string filledIn(std::string text, const std::string& file, int bad)
{
    // The closing brace is part of each placeholder, so "{bad}" doesn't match the start of
    // "{bad+1}".
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{file}", file},
                                   std::pair<std::string, std::string>{"{bad}", std::to_string(bad)},
                                   std::pair<std::string, std::string>{"{bad+1}", std::to_string(bad + 1)}}) {
        // The search goes on behind the inserted text, so a placeholder's own replacement is not
        // searched again and the loop comes to an end.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

TEST_P(ReportClaimsTest, ThePageStatesEachWithTheNumbersOfJson)
{
    const ReportClaims& c = GetParam();
    int bad = 0;
    // Written in each case, as it also supplies the line number for "{bad}"; the cases below then
    // replace the path with their own file.
    std::string file = writeMarkedWall(scratch, bad);
    const std::vector<stainsim::Stain> plain = stainsim::simulatePattern(stainsim::oneWallPattern(12, 5));
    if (std::string(c.file) == "wall.nfi") {
        file = scratch.pathOf("wall.nfi");
        ASSERT_TRUE(stainsim::writeNfi(file, plain));
    }
    if (std::string(c.file) == "wall.gorixdxf") {
        file = scratch.pathOf("wall.gorixdxf");
        ASSERT_TRUE(stainsim::writeDxf(file, plain, 0.1));
    }
    // The file comes first, because the actions refer to data that has to be loaded already.
    std::vector<std::string> arguments = {file};
    for (const std::string& action : c.actions) arguments.push_back(filledIn(action, file, bad));
    std::vector<std::string> withReport = arguments;
    // The same file and actions are run twice, once for the page and once for --json, so any
    // difference between the two is in the output and not in the input.
    withReport.insert(withReport.end(), {"--report", scratch.pathOf("r.html")});
    const HeadlessResult reported = runHeadless(withReport);
    ASSERT_EQ(reported.exitCode, 0) << reported.err;
    std::vector<std::string> withJson = arguments;
    withJson.push_back("--json");
    const HeadlessResult json = runHeadless(withJson);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json state = nlohmann::json::parse(json.out);
    const std::string page = slurp(scratch.pathOf("r.html"));

    for (const std::string& claim : c.claims)
        EXPECT_NE(page.find(filledIn(claim, file, bad)), std::string::npos) << filledIn(claim, file, bad);
    EXPECT_EQ(state["datasets"][0]["current"], c.current);
    // Compares two truths, so it holds in both directions: the note on standard error has to
    // appear when the estimate is stale and be absent when it is current.
    EXPECT_EQ(json.err.find("is from earlier settings") != std::string::npos, !c.current) << json.err;

    // The numbers of the page, as written into the HTML, are --json's.
    const std::set<std::string> paths = checkShownNumbers(page, state, embeddedDocument(page));
    // More than ten distinct paths per stain on average: with 20 stains, more than 200. A page
    // whose table was filled only by script would fall short.
    EXPECT_GT(paths.size(), 10 * state["datasets"][0]["drops"].size()) << "the stain table's numbers are in the page";
    const nlohmann::json& fit = state["datasets"][0]["fit"];
    // Without a fit there is no list to count against. With one, each down-weighted stain has to
    // appear once as a marked table row and once in the list, so neither place can miss or repeat
    // one.
    if (fit.is_object()) {
        EXPECT_EQ(occurrences(page, "<tr class=\"down-weighted\""), static_cast<int>(fit["downWeighted"].size()));
        EXPECT_EQ(occurrences(page, "<li>stain of line "), static_cast<int>(fit["downWeighted"].size()));
    }
}

// The order of the actions matters in these cases: NotRecomputed switches the computation off
// before it changes the length, so the change leaves the earlier estimate standing. Each case's
// name becomes part of the test's name, for which GoogleTest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ReportClaimsTest,
    ::testing::Values(
        ReportClaims{"SkippedLinesAndDownWeightedStains", "marked.nfix", {},
                     {"20 stains read; 2 lines skipped", "<code>{file}:{bad}: stain line skipped: expected 8 numbers</code>",
                      "<code>{file}:{bad+1}: stain line skipped: numbers must be finite</code>",
                      "Speeds: solved from each stain&#39;s width and volume", "Length limit of each back-traced path: 2 m",
                      "angles within <span class=\"num\" data-path=\"report.assumptions.angleNoiseDegrees\"",
                      "(one standard deviation; the default)"},
                     true},
        ReportClaims{"StaleEstimate", "marked.nfix", {"--set", "angleEdit=180"},
                     {"Origin estimate from earlier settings.", "under the current settings no pair of trajectories met",
                      "(from earlier settings)"},
                     false},
        ReportClaims{"NotRecomputed", "marked.nfix", {"--set", "Origin Computation Type=off", "--set", "{file}:length=1"},
                     {"Origin estimate from earlier settings.", "is off, so it was not estimated again"}, false},
        ReportClaims{"UnmeasuredSpeeds", "wall.nfi", {},
                     {"Speeds not measured.", "carry no stain size: their speeds are those the file gives",
                      "Speeds: as the file gives them"},
                     true},
        ReportClaims{"DxfLinesWithoutMeasurements", "wall.gorixdxf", {},
                     {"Speeds not measured.", "flown back from the speed slider&#39;s 6.00 m/s",
                      "Speeds: not measured: the speed slider&#39;s"},
                     true},
        ReportClaims{"ReplacedSpeeds", "marked.nfix", {"--press", "{file}:minError"},
                     {"Measured speeds replaced.", "minError gave every drop one common speed",
                      "Speeds: one common speed at the source, chosen by minError"},
                     true}),
    [](const ::testing::TestParamInfo<ReportClaims>& info) { return std::string(info.param.name); });

} // namespace
