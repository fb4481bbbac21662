/*
 * Checks CVektFileInput::CreateStream. It looks at a file's bytes and hands back a BIN, VSP or
 * plain input stream with the metadata filled in. For a BIN of type vsp or vpno, the pack inside
 * the payload supplies the bank and, when the header's is unknown, the version. The IConvert
 * passed in may move the bank and entry. Refused containers can still come with a stream, while an
 * unreadable file leaves the pointer empty.
 */
#include "Brask/FileStream/VektFileInput.h"

#include "ContainerBytes.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include "Brask/FileStream/BINFileStream.h"
#include "Brask/FileStream/VSPFileStream.h"

using namespace Brask::FileStream;
using Brask::FileSystem::CFileType;
using namespace ContainerBytes;
using VektoraTest::CScratchDir;
using VektoraTest::WriteFileBytes;

namespace {

// Writes the bytes under one scratch name and probes them with verification on open; each probe
// overwrites the file of the one before.
struct SProbe {
    SProbe(const CScratchDir& scratch, const Bytes& bytes, const IConvert& convert = IConvert::GetDefault(),
           const std::string& name = "probe.dat")
    {
        const std::string path = scratch.File(name);
        WriteFileBytes(path, bytes);
        result = CVektFileInput(W(path)).CreateStream(stream, md, convert, eVerifyOnOpen);
    }
    CMetaData md;
    std::unique_ptr<CVektFileInputStreamBase> stream;
    int result = -1;
};

// Records what it is asked and always proposes bank 100 and entry 200. The fields are mutable
// because ConvertLocation is const. The answer decides whether the probe takes the proposal; 0
// takes it.
class CMoveTo : public IConvert {
public:
    int ConvertLocation(const CFileType& fileType, EStreamType streamType, uint32_t bank, uint32_t entry,
                        uint32_t& newBank, uint32_t& newEntry) const override
    {
        seenType = fileType;
        seenStream = streamType;
        seenBank = bank;
        seenEntry = entry;
        newBank = 100;
        newEntry = 200;
        return answer;
    }
    int answer = 0;
    mutable CFileType seenType;
    mutable EStreamType seenStream = eStreamPlain;
    mutable uint32_t seenBank = 0;
    mutable uint32_t seenEntry = 0;
};

// The type field is zeroed first, so a type shorter than four characters such as vsp ends in zero
// bytes. Bank 3 and entry 9 mark values that come from the BIN header.
SBinFields PackType(const char* type, uint32_t version)
{
    SBinFields f;
    std::memset(f.type, 0, 4);
    std::memcpy(f.type, type, std::strlen(type));
    f.bank = 3;
    f.entry = 9;
    f.version = version;
    return f;
}

} // namespace

// A BIN file of type vsp or vpno carries a pack: bank and version come from it.
TEST(Probe, BINWithPackPayloadIsCompletedFromThePack)
{
    CScratchDir scratch;
    SPackFields pack;
    pack.mainType = 11;
    pack.minorVersion = 1;
    for (const char* type : {"vsp", "vpno"}) {
        // The header's version is all ones, which counts as unknown, so the pack's content version
        // is used. With minor version 1 the test expects 510, while the entry, 9, stays the
        // header's.
        SProbe p(scratch, MakeBinV0(MakeVsp(pack), PackType(type, 0xFFFFFFFF)));
        EXPECT_EQ(p.result, eFileOK) << type;
        ASSERT_TRUE(p.stream);
        EXPECT_EQ(p.stream->GetStreamType(), eStreamBIN);
        EXPECT_EQ(p.md.GetBank(), 11u);
        EXPECT_EQ(p.md.GetVersion(), 510u);
        EXPECT_EQ(p.md.GetEntry(), 9u);
        EXPECT_EQ(p.stream->TellI(), 0); // still at the payload's start
    }

    // A known version is kept; the bank still comes from the pack.
    SProbe known(scratch, MakeBinV1(MakeVsp(pack), PackType("vsp", 77)));
    EXPECT_EQ(known.result, eFileOK);
    EXPECT_EQ(known.md.GetBank(), 11u);
    EXPECT_EQ(known.md.GetVersion(), 77u);

    // Other types are not read as packs.
    SProbe sample(scratch, MakeBinV0(MakeVsp(pack), PackType("vsmp", 0xFFFFFFFF)));
    EXPECT_EQ(sample.result, eFileOK);
    // Bank 3 is the BIN header's own, and the unknown version is left as it was.
    EXPECT_EQ(sample.md.GetBank(), 3u);
    EXPECT_EQ(sample.md.GetVersion(), 0xFFFFFFFFu);

    // The payload is not a pack (or too short to be one): its code, stream handed out.
    SProbe notPack(scratch, MakeBinV0(Payload(200), PackType("vsp", 0xFFFFFFFF)));
    EXPECT_EQ(notPack.result, eFileBadMagic);
    EXPECT_TRUE(notPack.stream);
    SProbe empty(scratch, MakeBinV0({}, PackType("vsp", 0xFFFFFFFF)));
    EXPECT_EQ(empty.result, eFileBadMagic);
    const Bytes whole = MakeVsp(pack);
    // Sixty bytes hold the 22-byte pack header but stop inside the 103-byte map header.
    SProbe cut(scratch, MakeBinV0(Bytes(whole.begin(), whole.begin() + 60), PackType("vsp", 5)));
    EXPECT_EQ(cut.result, eFileBadMagic);
}

TEST(Probe, RecognisesEachContainer)
{
    CScratchDir scratch;
    SProbe bin(scratch, MakeBinV0(Payload(50)));
    EXPECT_EQ(bin.result, eFileOK);
    EXPECT_EQ(bin.stream->GetStreamType(), eStreamBIN);
    EXPECT_EQ(bin.md.GetFileType(), CFileType::s_kVSMP);

    // QBIN of 26 bytes or more is always BIN, even of an unknown header version.
    Bytes unknown = MakeBinV0(Payload(50));
    // Byte 4 is the low byte of the little-endian header version.
    unknown[4] = 7;
    SProbe badVersion(scratch, unknown);
    EXPECT_EQ(badVersion.result, eFileBadVersion);
    ASSERT_TRUE(badVersion.stream);
    EXPECT_EQ(badVersion.stream->GetStreamType(), eStreamBIN);
    const Bytes v1 = MakeBinV1({});
    // Thirty bytes pass the QBIN size test but fall short of a version 1 header's 44 bytes.
    SProbe shortV1(scratch, Bytes(v1.begin(), v1.begin() + 30));
    EXPECT_EQ(shortV1.result, eFileTooSmall);
    ASSERT_TRUE(shortV1.stream);
    EXPECT_EQ(shortV1.stream->GetStreamType(), eStreamBIN);

    SProbe vsp(scratch, MakeVsp());
    EXPECT_EQ(vsp.result, eFileOK);
    EXPECT_EQ(vsp.stream->GetStreamType(), eStreamVSP);
    // The default pack's main type, 7, becomes the bank.
    EXPECT_EQ(vsp.md.GetBank(), 7u);

    Bytes badSum = MakeVsp();
    badSum.back() ^= 1;
    SProbe vspBad(scratch, badSum);
    EXPECT_EQ(vspBad.result, eFileCheckFailed);
    EXPECT_EQ(vspBad.stream->GetStreamType(), eStreamVSP);

    for (size_t size : {0, 3, 25, 200}) {
        SProbe plain(scratch, Payload(size), IConvert::GetDefault(), "x.wav");
        EXPECT_EQ(plain.result, eFileOK) << size;
        EXPECT_EQ(plain.stream->GetStreamType(), eStreamPlain);
        EXPECT_EQ(plain.md.GetFileType().GetString(), "wav");
    }

    CMetaData md;
    // The pointer starts out holding a stream, so the test can see a failed probe reset it to
    // empty.
    std::unique_ptr<CVektFileInputStreamBase> stream(new CVektFileInputStream(W(scratch.File("x.wav")), md));
    EXPECT_EQ(CVektFileInput(W(scratch.File("missing"))).CreateStream(stream, md), eFileStreamBroken);
    EXPECT_FALSE(stream);
}

TEST(Probe, LocationConversion)
{
    CScratchDir scratch;
    const Bytes file = MakeBinV0(Payload(50), PackType("vsmp", 1));
    uint32_t bank = 5;
    uint32_t entry = 6;
    // The default converter declines with a nonzero code and leaves bank and entry untouched;
    // GetDefault always returns the same object.
    EXPECT_NE(IConvert::GetDefault().ConvertLocation(CFileType::s_kVSMP, eStreamBIN, 1, 2, bank, entry), 0);
    EXPECT_EQ(bank, 5u);
    EXPECT_EQ(entry, 6u);
    EXPECT_EQ(&IConvert::GetDefault(), &IConvert::GetDefault());

    CMoveTo move;
    SProbe moved(scratch, file, move);
    EXPECT_EQ(moved.result, eFileOK);
    EXPECT_EQ(move.seenType, CFileType::s_kVSMP);
    EXPECT_EQ(move.seenStream, eStreamBIN);
    // The converter is given the header's bank 3 and entry 9 before anything changes them.
    EXPECT_EQ(move.seenBank, 3u);
    EXPECT_EQ(move.seenEntry, 9u);
    EXPECT_EQ(moved.md.GetBank(), 100u);
    EXPECT_EQ(moved.md.GetEntry(), 200u);

    move.answer = 1;
    // A nonzero answer makes the probe keep the header's location and ignore the proposed one.
    SProbe kept(scratch, file, move);
    EXPECT_EQ(kept.md.GetBank(), 3u);
    EXPECT_EQ(kept.md.GetEntry(), 9u);
}
