// The command line's instrument writer with the conversion's verification as
// its check: a result that does not play what it was written from is refused
// with the conversion's text, and the file it would have replaced stays.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CodecAccess.h"
#include "common/InstrumentFactory.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace VektoraCli;
using VektoraTest::CScratchDir;

std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

TEST(CodecAccess, AWrittenFileIsVerifiedBeforeItReplacesAnything)
{
    CScratchDir dir;
    const std::string target = dir.File("out.vsmp3");
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    VektoraTest::WriteFileBytes(target, earlier);
    const std::vector<VektoraTest::SStrokeShape> shapes = {{900, 1}, {700, 2, 0, 300}};
    Brask::Codec::Util::SInstrument written;
    VektoraTest::SynthesizeInstrument(shapes, written, 1);
    Brask::Codec::Util::SInstrument other; // the same shapes, another tone
    VektoraTest::SynthesizeInstrument(shapes, other, 2);
    const wxString path = wxString::FromUTF8(target);
    const auto write = [&](const Brask::Codec::Util::SInstrument& meant) {
        return WriteInstrumentFile(path, ConversionTargetCodec(), *written.attributes, GetStrokeRefs(written),
                                   [&](const Brask::FileSystem::CPartFile& file, const std::vector<uint8_t>& bytes) {
                                       return VerifyWritten(file, bytes, meant);
                                   });
    };

    const wxString refused = write(other);
    EXPECT_TRUE(refused.StartsWith("Verify error: stroke 1: ")) << refused;
    EXPECT_EQ(VektoraTest::ReadFileBytes(target), earlier);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"out.vsmp3"}) << "no part file stays";

    EXPECT_EQ(write(written), "");
    SDecodedInstrument back;
    wxString error;
    ASSERT_TRUE(ReadInstrument(path, back, error)) << error;
    EXPECT_EQ(back.strokes.size(), 2u);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"out.vsmp3"});
}

} // namespace
