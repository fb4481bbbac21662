// The core's instrument reader and writer: the drivers' result codes, where a
// read or write stopped, and nothing left behind by a write that failed.
#include "Brask/Codec/Util/InstrumentIO.h"

#include "common/InstrumentFactory.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Brask::Codec;
using Util::EResult;
using Util::SCodecFailure;
using VektoraTest::CScratchDir;

// W turns a UTF-8 std::string into a wxString, so paths built by the scratch folder reach the
// wx-based reader and writer unchanged.
wxString W(const std::string& s)
{
    return wxString::FromUTF8(s.c_str());
}

// List gives the names of one folder's direct entries in the iterator's order, unsorted; the tests
// compare it only with one-name vectors, so order never matters here. Without an error_code, a
// missing folder makes the iterator throw std::filesystem::filesystem_error.
std::vector<std::string> List(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(InstrumentIO, AWrittenFileReadsBackWithEveryStroke)
{
    CScratchDir dir;
    Util::SInstrument source;
    VektoraTest::SynthesizeInstrument({{900, 1}, {700, 2, 0, 300}}, source);
    const std::string path = dir.File("Kit.vsmp");
    // ASSERT, not EXPECT: if the write fails, the read-back below has no file to work on, so the
    // test stops here.
    ASSERT_EQ(Util::WriteInstrument(W(path), SCodec(2, 1), *source.attributes, source.GetStrokeIO()),
              EResult::eSuccess);
    // Once the write succeeds, the folder must hold only the target name, so the writer's part
    // file was renamed or removed.
    EXPECT_EQ(List(dir.Path()), std::vector<std::string>{"Kit.vsmp"}) << "no part file stays";

    Util::SInstrument back;
    // The header is an optional out-parameter; its four-byte type field has no terminator, which
    // is why the comparison builds the string with an explicit length of 4.
    Brask::FileStream::CBINHeader header;
    ASSERT_EQ(Util::ReadInstrument(W(path), back, &header), EResult::eSuccess);
    EXPECT_EQ(back.codec, SCodec(2, 1));
    EXPECT_EQ(std::string(header.type, 4), "vsmp");
    ASSERT_EQ(back.strokes.size(), 2u);
    // Strokes are compared by how they play back, not byte for byte, and the difference text names
    // what diverged.
    for (size_t i = 0; i < 2; ++i) {
        std::string difference;
        EXPECT_TRUE(VektoraTest::SamePlayback(*source.strokes[i].samples, *back.strokes[i].samples, -2, &difference))
            << i << ": " << difference;
    }
}

TEST(InstrumentIO, ReadsStopWithTheDriversCodes)
{
    CScratchDir dir;
    Util::SInstrument out;
    SCodecFailure failure;
    // A file that does not exist fails at the open step, before any byte is probed.
    EXPECT_EQ(Util::ReadInstrument(W(dir.File("missing.vsmp")), out, nullptr, &failure), EResult::eCannotOpen);
    EXPECT_EQ(failure.step, SCodecFailure::EStep::eOpen);

    // Sixty-four copies of one byte match no known format, so decoding stops at the probe step and
    // reports eFormatUnknown.
    const std::vector<uint8_t> junk(64, 0x5A);
    EXPECT_EQ(Util::DecodeInstrument(junk.data(), static_cast<int>(junk.size()), "junk", out, &failure),
              EResult::eFormatUnknown);
    EXPECT_EQ(failure.step, SCodecFailure::EStep::eProbe);

    // A stream cut short in its strokes: the descriptive sections read, a
    // stroke fails, and the reader says where and what the decoder threw.
    Util::SInstrument source;
    VektoraTest::SynthesizeInstrument({{900, 1}, {700, 1}}, source);
    std::vector<uint8_t> bytes = VektoraTest::EncodeInstrument(source, SCodec(3, 2));
    bytes.resize(bytes.size() - 600);
    // The overall code is the general eFailed; only failure.step and failure.exception tell that a
    // stroke failed and what the decoder threw.
    EXPECT_EQ(Util::DecodeInstrument(bytes.data(), static_cast<int>(bytes.size()), "cut", out, &failure),
              EResult::eFailed);
    EXPECT_EQ(failure.step, SCodecFailure::EStep::eStroke);
    EXPECT_EQ(failure.exception, CSmpDecode::kDecodeFailed);
    EXPECT_FALSE(failure.foreign);
}

TEST(InstrumentIO, AFailedWriteLeavesNothingAndKeepsAnEarlierFile)
{
    CScratchDir dir;
    Util::SInstrument source;
    VektoraTest::SynthesizeInstrument({{900, 1}}, source);
    // Folders that do not exist make the target unopenable, so this write stops at once with
    // eCannotOpen.
    EXPECT_EQ(Util::WriteInstrument(W(dir.File("no/such/folder/Kit.vsmp")), SCodec(2, 1), *source.attributes,
                                    source.GetStrokeIO()),
              EResult::eCannotOpen);

    // A stroke the encoder refuses (three channels).
    const std::string path = dir.File("Kit.vsmp");
    // The seven known bytes show later on that a failed write neither replaced nor truncated the
    // earlier file.
    VektoraTest::WriteFileBytes(path, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    // The first stroke's attributes are copied, changed to three channels and set back, so the
    // encoder meets them on its next run.
    SSmpAttributes odd = source.strokes[0].samples->GetAttributes();
    odd.channelCnt = 3;
    source.strokes[0].samples->SetAttributes(odd);
    CBinStreamMemory stream;
    SCodecFailure failure;
    // Encoding into a memory stream is what exposes the failure details; the WriteInstrument call
    // below passes no failure pointer.
    EXPECT_EQ(Util::EncodeInstrument(SCodec(2, 1), *source.attributes, source.GetStrokeIO(), stream,
                                     Util::CEncodeMultiThreaded::S_GetEncodeAttributes(), &failure),
              EResult::eFailed);
    EXPECT_EQ(failure.step, SCodecFailure::EStep::eStroke);
    EXPECT_EQ(failure.exception, CSmpEncode::kInvalidInput);
    // The same refusal through WriteInstrument returns eFailed, and the two checks after it show
    // the earlier bytes kept and no part file left.
    EXPECT_EQ(Util::WriteInstrument(W(path), SCodec(2, 1), *source.attributes, source.GetStrokeIO()), EResult::eFailed);
    EXPECT_EQ(VektoraTest::ReadFileBytes(path), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_EQ(List(dir.Path()), std::vector<std::string>{"Kit.vsmp"});
}

// A check sees the complete file through its part file, and the same bytes as
// written, before it replaces anything; a rejection leaves an earlier file as
// it was and nothing beside it.
TEST(InstrumentIO, ACheckSeesTheCompleteFileBeforeItReplacesAnything)
{
    CScratchDir dir;
    Util::SInstrument source;
    VektoraTest::SynthesizeInstrument({{900, 1}, {700, 2, 0, 300}}, source);
    const std::string path = dir.File("Kit.vsmp");
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    VektoraTest::WriteFileBytes(path, earlier);

    // seen receives the stroke count read back from the part file, which proves the check actually
    // ran.
    size_t seen = 0;
    // count is the check callback: it gets the part file and the bytes just written, and returns a
    // wxString whose emptiness accepts the result. Its EXPECTs run during the write, so the part
    // file must already read as a whole instrument while the target still holds the earlier bytes.
    const auto count = [&](const Brask::FileSystem::CPartFile& file, const std::vector<uint8_t>& bytes) {
        Util::SInstrument written;
        EXPECT_EQ(Util::ReadInstrument(file, written), EResult::eSuccess);
        EXPECT_EQ(VektoraTest::ReadFileBytes(file.GetPath().utf8_string()), bytes);
        EXPECT_EQ(VektoraTest::ReadFileBytes(path), earlier) << "not replaced yet";
        seen = written.strokes.size();
        return wxString();
    };
    // rejection starts as "stale" so the test can see the writer overwrite it: it becomes the
    // returned text on refusal, and empty on acceptance.
    wxString rejection = "stale";
    const auto refuse = [&](const Brask::FileSystem::CPartFile& file, const std::vector<uint8_t>& bytes) {
        // count returns an empty string, so the rejection text is exactly "not wanted", while all
        // of count's checks still run.
        return count(file, bytes) + "not wanted";
    };
    EXPECT_EQ(Util::WriteInstrument(W(path), SCodec(2, 1), *source.attributes, source.GetStrokeIO(),
                                    Util::CEncodeMultiThreaded::S_GetEncodeAttributes(), refuse, &rejection),
              EResult::eResultRejected);
    EXPECT_EQ(seen, 2u);
    EXPECT_EQ(rejection, "not wanted");
    EXPECT_EQ(VektoraTest::ReadFileBytes(path), earlier);
    EXPECT_EQ(List(dir.Path()), std::vector<std::string>{"Kit.vsmp"});

    // seen is reset, so the second write has to run the check again to pass the test.
    seen = 0;
    EXPECT_EQ(Util::WriteInstrument(W(path), SCodec(2, 1), *source.attributes, source.GetStrokeIO(),
                                    Util::CEncodeMultiThreaded::S_GetEncodeAttributes(), count, &rejection),
              EResult::eSuccess);
    EXPECT_EQ(seen, 2u);
    EXPECT_EQ(rejection, "");
    Util::SInstrument back;
    // After acceptance, the new file has replaced the earlier bytes, reads back, and is the only
    // name in the folder.
    EXPECT_EQ(Util::ReadInstrument(W(path), back), EResult::eSuccess);
    EXPECT_EQ(List(dir.Path()), std::vector<std::string>{"Kit.vsmp"});
}

} // namespace
