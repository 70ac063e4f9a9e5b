// What the case report computes on its own: the SHA-256 digests of the input
// files, the Base64 of the embedded pictures, and names as valid text.
#include "apps/headless/report/Base64.h"
#include "apps/headless/report/Sha256.h"
#include "apps/headless/TextEncoding.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// Checks two encoders against known vectors. The digest tests go from strings in memory to a file
// on disk, where the size and the error text count too; the Base64 test compares encoded text with
// the RFC's examples. String digests pass through one helper, which gives the byte pointer and the
// length separately.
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
    // One million bytes are exactly 15625 blocks of 64, so the padding fills a block of its own.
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

    // The same variables are passed again, so only the return value and the error text are checked
    // after the failure.
    EXPECT_FALSE(headless::sha256OfFile(scratch.pathOf("missing.txt"), digest, size, error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;
}

TEST(Base64, Rfc4648Vectors)
{
    // Lengths 0 to 6 meet each remainder of three: "f" ends in two padding signs, "fo" in one,
    // "foo" in none.
    const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [bytes, text] : vectors) EXPECT_EQ(headless::base64Encode(bytes), text) << bytes;
    // The explicit length 3 keeps the zero byte, at which a plain C string would end.
    EXPECT_EQ(headless::base64Encode(std::string("\xff\x00\x80", 3)), "/wCA") << "bytes above 127 and zero bytes";
}

TEST(ValidUtf8, KeepsWellFormedTextAndShowsEveryOtherByteAsItsHex)
{
    const std::pair<std::string, std::string> cases[] = {
        {"wall.nfix", "wall.nfix"},
        {"\u00b5\u00b1\u20ac\U0001F600", "\u00b5\u00b1\u20ac\U0001F600"}, // two, three and four bytes
        {"bad\xff\xfe\x80.nfix", "bad\\xFF\\xFE\\x80.nfix"},
        {"\xc0\xaf", "\\xC0\\xAF"},                 // an overlong '/'
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},         // a surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}, // above U+10FFFF
        {"\xe2\x82", "\\xE2\\x82"},                 // cut short at the end
        {"\xe2\x82x\xe2\x82\xac", "\\xE2\\x82x\u20ac"}, // cut short, then a whole sequence
        {std::string("a\0b", 3), std::string("a\0b", 3)},    // a zero byte is valid UTF-8 (JSON escapes it)
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(headless::validUtf8(bytes), text) << bytes;
}

TEST(ValidUtf8, EveryStringOfADocumentAndItsKeysDumpWithoutFailing)
{
    nlohmann::json document = {{"file", "bad\xff.nfix"}, {"list", {"ok", "\x80"}}, {"k\xfe", 1}};
    headless::makeTextValid(document);
    EXPECT_EQ(document["file"], "bad\\xFF.nfix");
    EXPECT_EQ(document["list"][1], "\\x80");
    EXPECT_EQ(document["k\\xFE"], 1);
    EXPECT_NO_THROW((void)document.dump());
}

TEST(HtmlText, EscapesMarkupAndQuotesOfBothKinds)
{
    EXPECT_EQ(headless::htmlText("<script>alert('x & \"y\"')</script>\xff"),
              "&lt;script&gt;alert(&#39;x &amp; &quot;y&quot;&#39;)&lt;/script&gt;\\xFF");
}

} // namespace
