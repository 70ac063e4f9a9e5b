// What the case report computes on its own: the SHA-256 digests of the input
// files, the Base64 of the embedded pictures, and how each estimate is
// compared with a known source.
#include "host/headless/Base64.h"
#include "host/headless/EstimateComparison.h"
#include "host/headless/Sha256.h"
#include "tests/support/PluginFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

namespace {

std::string sha256Of(const std::string& bytes)
{
    return headless::sha256Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(Sha256, KnownDigestsAcrossThePaddingBoundaries)
{
    // FIPS 180-4 examples: the empty message, one block, and 56 bytes, whose
    // padding needs a second block.
    EXPECT_EQ(sha256Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha256Of(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, FileDigestAndSizeOrTheReasonThereIsNone)
{
    testsupport::ScratchDirectory scratch;
    const std::string path = scratch.write("abc.txt", "abc");
    std::string digest;
    std::uint64_t size = 0;
    std::string error;
    ASSERT_TRUE(headless::sha256OfFile(path, digest, size, error)) << error;
    EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(size, 3u);

    EXPECT_FALSE(headless::sha256OfFile(scratch.pathOf("missing.txt"), digest, size, error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;
}

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [bytes, text] : vectors) EXPECT_EQ(headless::base64Encode(bytes), text) << bytes;
    EXPECT_EQ(headless::base64Encode(std::string("\xff\x00\x80", 3)), "/wCA") << "bytes above 127 and zero bytes";
}

// A dataset entry as --json writes it, with a truth at the origin and the
// estimates placed where a row needs them.
nlohmann::json entryWithTruth()
{
    return {{"truth", {{"source", {0.0, 0.0, 0.0}}, {"distance", 0.0}}},
            {"straightLine", {{"position", {0.03, 0.0, 0.04}}, {"linesUsed", 5}, {"rmsMiss", 0.01}}}};
}

TEST(EstimateDistances, StraightLineAndFitAgainstTheSource)
{
    nlohmann::json entry = entryWithTruth();
    // Σ = diag(0.01², 0.02², 0.04²) m²: the 90 % region reaches 2.5 σ along each axis.
    entry["fit"] = {{"position", {0.0, 0.045, 0.0}},
                    {"covariance", {{1e-4, 0.0, 0.0}, {0.0, 4e-4, 0.0}, {0.0, 0.0, 16e-4}}}};
    headless::addEstimateDistances(entry);
    EXPECT_NEAR(entry["truth"]["straightLineDistance"].get<double>(), 0.05, 1e-12);
    EXPECT_NEAR(entry["truth"]["fitDistance"].get<double>(), 0.045, 1e-12);
    EXPECT_EQ(entry["truth"]["insideFitRegion"], true) << "2.25 sigma along y";

    entry["fit"]["position"] = {0.0, 0.055, 0.0};
    headless::addEstimateDistances(entry);
    EXPECT_EQ(entry["truth"]["insideFitRegion"], false) << "2.75 sigma along y";

    entry["fit"]["position"] = {0.03, 0.0, 0.0};
    entry["fit"]["covariance"] = {1e-4, 0, 0, 0, 4e-4, 0, 0, 0, 16e-4};
    headless::addEstimateDistances(entry);
    EXPECT_EQ(entry["truth"]["insideFitRegion"], false) << "3 sigma along x, covariance given as nine numbers";
}

TEST(EstimateDistances, MissingEstimatesGiveNullsAndNoTruthChangesNothing)
{
    nlohmann::json entry = entryWithTruth();
    entry["straightLine"] = nullptr;
    entry["fit"] = nullptr;
    headless::addEstimateDistances(entry);
    EXPECT_TRUE(entry["truth"]["straightLineDistance"].is_null());
    EXPECT_FALSE(entry["truth"].contains("fitDistance")) << "no fit, nothing to compare";

    entry["fit"] = {{"position", {0.0, 0.0, 0.0}}, {"covariance", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}};
    headless::addEstimateDistances(entry);
    EXPECT_EQ(entry["truth"]["fitDistance"], 0.0);
    EXPECT_TRUE(entry["truth"]["insideFitRegion"].is_null()) << "a singular covariance has no region";

    nlohmann::json untrue = {{"straightLine", {{"position", {1.0, 2.0, 3.0}}}}};
    const nlohmann::json before = untrue;
    headless::addEstimateDistances(untrue);
    EXPECT_EQ(untrue, before);
}

} // namespace
