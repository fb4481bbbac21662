// Differential test against the reference fixtures: every source converted in
// memory must give the expected payload byte for byte; damaged sources must be
// refused or converted as the index says.
#include "CodecTestUtil.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace VektoraCodecTest;

namespace {

// One line of text per outcome, used in failure messages.
std::string Describe(const SConversion& c)
{
    std::ostringstream s;
    switch (c.stage) {
    case SConversion::kOk: s << "converted"; break;
    case SConversion::kUnrecognised: s << "unrecognised"; break;
    case SConversion::kDecodeBeginFailed: s << "decode exception " << c.exception << " (sections)"; break;
    case SConversion::kDecodeStrokeFailed: s << "decode exception " << c.exception << " (stroke)"; break;
    case SConversion::kEncodeFailed: s << "encode exception " << c.exception; break;
    }
    return s.str();
}

// Bytes around an offset, for failure messages.
std::string Around(const std::vector<uint8_t>& bytes, long at)
{
    // Prints the bytes from 8 before the offset to 24 after it, clamped to the vector, in hex with
    // the byte at the offset bracketed.
    std::ostringstream s;
    const long from = std::max(0L, at - 8);
    const long to = std::min(static_cast<long>(bytes.size()), at + 24);
    for (long i = from; i < to; ++i) {
        const unsigned v = bytes[static_cast<size_t>(i)];
        s << (i == at ? "[" : "") << "0123456789abcdef"[v >> 4] << "0123456789abcdef"[v & 15] << (i == at ? "]" : "")
          << ' ';
    }
    return s.str();
}

// First differing offset, or -1.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Only the common prefix is compared. When it matches but the sizes differ, the shorter size
    // is the first difference: 10 and 12 bytes give 10.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

bool IsBin(const std::vector<uint8_t>& file)
{
    // More than 25 bytes, the same minimum that BinPayload requires.
    return file.size() > 25 && std::equal(file.begin(), file.begin() + 4, "QBIN");
}

// Whether an in-memory conversion ended as the status text says the program
// ends; false for a text this test does not know.
bool EndsAs(const SConversion& c, const std::string& text)
{
    // Maps each known reference status text to a stage. "Invalid loop settings" accepts either of
    // two encoder exceptions.
    if (text == "Decode error: File format not recognized")
        return c.stage == SConversion::kUnrecognised;
    if (text == "Decode error: Decode failed due to unknown error")
        return c.stage == SConversion::kDecodeBeginFailed;
    if (text == "Decode error: Decode failed")
        return c.stage == SConversion::kDecodeStrokeFailed;
    if (text == "Encode error: Encoding failed: Bandwidth too low")
        return c.stage == SConversion::kEncodeFailed && c.exception == Brask::Codec::CSmpEncode::kBandwidthTooLow;
    if (text == "Encode error: Encoding failed: Invalid loop settings")
        return c.stage == SConversion::kEncodeFailed &&
            (c.exception == Brask::Codec::CSmpEncode::kInvalidLoop ||
             c.exception == Brask::Codec::CSmpEncode::kSecondStartTooClose);
    return false;
}

// The same for a status text's beginning ("Decode error: ", "Encode error: ");
// verification does not happen in memory, so its refusals are never matched.
bool EndsWithPrefix(const SConversion& c, const std::string& prefix)
{
    if (prefix == "Decode error: ")
        return c.stage == SConversion::kUnrecognised || c.stage == SConversion::kDecodeBeginFailed ||
            c.stage == SConversion::kDecodeStrokeFailed;
    if (prefix == "Encode error: ")
        return c.stage == SConversion::kEncodeFailed;
    return false;
}

std::string Stem(const fs::path& p)
{
    return p.stem().string();
}

} // namespace

TEST(Fixtures, SourcesConvertToTheExpectedBytes)
{
    const std::string root = VektoraTest::FixturesDir();
    if (root.empty())
        GTEST_SKIP() << "no fixtures";
    int compared = 0;
    int withExpected = 0;
    for (const auto& group : fs::directory_iterator(fs::path(root) / "sources")) {
        if (!group.is_directory())
            continue;
        for (const auto& entry : fs::directory_iterator(group.path())) {
            if (!entry.is_regular_file())
                continue;
            std::string ext = entry.path().extension().string();
            for (char& ch : ext)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (ext != ".vsmp")
                continue;
            const fs::path expectedPath =
                fs::path(root) / "expected" / group.path().filename() / "vsmp3" / (Stem(entry.path()) + ".vsmp3");
            SCOPED_TRACE(entry.path().string());
            const std::vector<uint8_t> file = VektoraTest::ReadFileBytes(entry.path().string());
            if (!IsBin(file))
                continue; // refused by the container, before the codec sees it
            const std::vector<uint8_t> source = BinPayload(file);
            const SConversion c = Convert(source, Stem(entry.path()));
            // No expected file means the reference refused this source, so converting it must fail
            // too.
            if (!fs::exists(expectedPath)) {
                EXPECT_NE(c.stage, SConversion::kOk) << "converted, but no result is expected";
                continue;
            }
            ++withExpected;
            const std::vector<uint8_t> expected = BinPayload(VektoraTest::ReadFileBytes(expectedPath.string()));
            if (c.stage != SConversion::kOk) {
                ADD_FAILURE() << Describe(c);
                continue;
            }
            const long at = FirstDifference(c.payload, expected);
            EXPECT_EQ(at, -1) << "sizes " << c.payload.size() << " / " << expected.size() << "\n  got      "
                              << Around(c.payload, at) << "\n  expected " << Around(expected, at);
            // Counted even when the bytes differ, since that mismatch is already reported; only
            // conversion failures keep the two counts apart.
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
    EXPECT_EQ(compared, withExpected);
}

// Each entry of damaged/index.json gives a file, an outcome, and a status text, taken from
// status_text or else status_text_example. Files that converted must match the expected bytes.
// Open cases only need to be refused. Other refusals must match the text or an alternative listed
// under also_acceptable.
TEST(Fixtures, DamagedSourcesAreRefusedOrConvertedAsIndexed)
{
    const std::string root = VektoraTest::FixturesDir();
    if (root.empty())
        GTEST_SKIP() << "no fixtures";
    std::ifstream in(fs::path(root) / "damaged" / "index.json");
    ASSERT_TRUE(in);
    const nlohmann::json index = nlohmann::json::parse(in);
    for (const auto& entry : index.at("files")) {
        const std::string file = entry.at("file").get<std::string>();
        SCOPED_TRACE(file);
        const std::string outcome = entry.at("outcome").get<std::string>();
        const bool open = entry.value("open", false);
        const std::string text = entry.value("status_text", entry.value("status_text_example", std::string()));
        if (text == "Decode error: Unable to open input file")
            continue; // refused by the container, before the codec sees it
        const std::vector<uint8_t> source = BinPayload(VektoraTest::ReadFileBytes((fs::path(root) / file).string()));
        // A damaged file's name is "<damage group>-<name>"; the reference
        // results were made under the name alone (it shows in format-1 names).
        std::string name = Stem(fs::path(file));
        // With no '-', find returns npos and npos+1 wraps to 0, so the whole stem is kept.
        name = name.substr(name.find('-') + 1);
        const SConversion c = Convert(source, name);
        if (outcome == "converted") {
            ASSERT_EQ(c.stage, SConversion::kOk) << Describe(c);
            const std::vector<uint8_t> expected = BinPayload(
                VektoraTest::ReadFileBytes((fs::path(root) / entry.at("expected").get<std::string>()).string()));
            const long at = FirstDifference(c.payload, expected);
            EXPECT_EQ(at, -1) << "sizes " << c.payload.size() << " / " << expected.size() << "\n  got      "
                              << Around(c.payload, at) << "\n  expected " << Around(expected, at);
            continue;
        }
        if (open) {
            EXPECT_NE(c.stage, SConversion::kOk) << "an open case must still be refused";
            continue;
        }
        // The index's status text, or a second refusal it accepts just as well
        // (for example a stroke refused at decoding, which the reference
        // refuses later).
        bool matched = EndsAs(c, text);
        // Only alternatives whose outcome is "refused" count; each can match by its exact text or
        // by its prefix.
        for (const nlohmann::json& other : entry.value("also_acceptable", nlohmann::json::array())) {
            if (other.value("outcome", "") != "refused")
                continue;
            if (other.contains("status_text") && EndsAs(c, other.at("status_text").get<std::string>()))
                matched = true;
            if (other.contains("status_text_prefix") &&
                EndsWithPrefix(c, other.at("status_text_prefix").get<std::string>()))
                matched = true;
        }
        EXPECT_TRUE(matched) << "status text " << text << " (or one the index also accepts); got " << Describe(c);
    }
}
