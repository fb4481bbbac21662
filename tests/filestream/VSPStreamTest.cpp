/*
 * Checks CVSPFileInputStream. It opens a VSP pack (22-byte pack header, 103-byte map header, data)
 * as one stream over the whole file and fills the metadata from the map header. The checksum, the
 * version word and the map type decide whether a pack opens. The static readers S_IsVSP,
 * S_GetMainType and S_GetVersion work on any input stream, including a plain one over the same
 * bytes.
 */
#include "Brask/FileStream/VSPFileStream.h"

#include "ContainerBytes.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

using namespace Brask::FileStream;
using Brask::FileSystem::CFileType;
using namespace ContainerBytes;
using VektoraTest::CScratchDir;
using VektoraTest::WriteFileBytes;

namespace {

struct SPack {
    SPack(const CScratchDir& scratch, const Bytes& bytes, EVerify verify = eVerifyOnOpen,
          const std::string& name = "pack.vsp")
        : path(scratch.File(name)), stream((WriteFileBytes(path, bytes), W(path)), md, verify)
    {
    }
    std::string path;
    CMetaData md;
    CVSPFileInputStream stream;
};

// A plain stream over the same bytes lets the static readers be tested apart from how a VSP stream
// would open them.
struct SPlain {
    SPlain(const CScratchDir& scratch, const Bytes& bytes, const std::string& name = "plain.bin")
        : path(scratch.File(name)), stream((WriteFileBytes(path, bytes), W(path)), md)
    {
    }
    std::string path;
    CMetaData md;
    CVektFileInputStream stream;
};

} // namespace

TEST(VSPStream, OpensAndFillsMetadata)
{
    CScratchDir scratch;
    const Bytes file = MakeVsp();
    SPack p(scratch, file);
    ASSERT_EQ(p.stream.GetResult(), eFileOK);
    EXPECT_EQ(p.stream.GetStreamType(), eStreamVSP);
    EXPECT_EQ(p.md.GetName(), "pack");
    // The size is the whole file: 22 + 103 + 200 = 325 bytes for the default pack.
    EXPECT_EQ(p.md.GetSize(), file.size());
    EXPECT_EQ(p.md.GetBank(), 7u);
    EXPECT_EQ(p.md.GetEntry(), 4u); // entry byte 5
    EXPECT_EQ(p.md.GetCategory(), 0xFFFFFFFFu);
    EXPECT_EQ(p.md.GetVersion(), 0x450u); // the word as stored
    EXPECT_EQ(p.md.GetFileType(), CFileType::s_kVSP);
    EXPECT_EQ(p.md.GetCRC(), 0xFFFFFFFFu);
    EXPECT_TRUE(p.md.GetDate().IsValid());

    // The whole file, headers included, from position 0.
    EXPECT_EQ(p.stream.TellI(), 0);
    uint8_t magic[4] = {};
    p.stream.Read(magic, 4);
    EXPECT_EQ(std::memcmp(magic, "QVSP", 4), 0);

    int mainType = 0;
    unsigned version = 0;
    EXPECT_EQ(CVSPFileInputStream::S_GetMainType(p.stream, mainType), eFileOK);
    EXPECT_EQ(mainType, 7);
    EXPECT_EQ(CVSPFileInputStream::S_GetVersion(p.stream, version), eFileOK);
    // With the stored word 0x450 and minor version 2, the content version comes out as 520, unlike
    // the raw word kept in the metadata.
    EXPECT_EQ(version, 520u);
    EXPECT_EQ(p.stream.TellI(), 4); // the header readers return to where the stream was

    SPackFields none;
    none.entry = 0;
    SPack q(scratch, MakeVsp(none), eVerifyOnOpen, "none.vsp");
    // An entry byte of 0 leaves the entry unknown.
    EXPECT_EQ(q.md.GetEntry(), 0xFFFFFFFFu);
}

// The checksum covers the map header and all after it, not the pack header.
TEST(VSPStream, ChecksumCoverage)
{
    CScratchDir scratch;
    const Bytes file = MakeVsp();
    // Offsets 10 to 21 are the pack header's filler, which lies outside the checksum, so changing
    // them still opens.
    for (size_t pos = 10; pos < 22; ++pos) {
        Bytes bad = file;
        bad[pos] ^= 0xFF;
        EXPECT_EQ(SPack(scratch, bad).stream.GetResult(), eFileOK) << pos;
    }
    // Offset 22 is the first map type byte, 30 lies inside the map header, 124 is the entry byte
    // and 125 the first data byte.
    for (size_t pos : {size_t(22), size_t(30), size_t(124), size_t(125), file.size() - 1}) {
        Bytes bad = file;
        bad[pos] ^= 0x01;
        SPack strict(scratch, bad);
        EXPECT_EQ(strict.stream.GetResult(), eFileCheckFailed) << pos;
        EXPECT_TRUE(strict.md.GetName().empty()) << pos; // left unfilled
        // Asking for the metadata again repeats the check and fails the same way.
        EXPECT_EQ(strict.stream.PopulateMetaData(), eFileCheckFailed);
        // Offsets 22 and 124 are left out because they change the map type and the entry byte.
        if (pos > 24 && pos != 124) { // map type and entry stay valid
            EXPECT_EQ(SPack(scratch, bad, eVerifyNone).stream.GetResult(), eFileOK) << pos;
        }
    }
    // The checksum field itself.
    Bytes bad = file;
    // Offset 9 is the last byte of the big-endian checksum stored at offsets 6 to 9.
    bad[9] ^= 0x01;
    EXPECT_EQ(SPack(scratch, bad).stream.GetResult(), eFileCheckFailed);
}

TEST(VSPStream, AcceptedVersionWordsAndMapTypes)
{
    CScratchDir scratch;
    const struct {
        uint16_t version;
        bool accepted;
    } versions[] = {{0x422, false}, {0x423, true}, {0x42A, true},  {0x430, true}, {0x431, false},
                    {0x43F, false}, {0x440, true}, {0x441, false}, {0x450, true}, {0x451, false}};
    // Of the sampled words, those from 0x423 to 0x430 and exactly 0x440 and 0x450 are expected to
    // pass; S_IsVSP and S_GetMainType must agree on each.
    for (const auto& v : versions) {
        SPackFields f;
        f.version = v.version;
        SPlain plain(scratch, MakeVsp(f));
        EXPECT_EQ(CVSPFileInputStream::S_IsVSP(plain.stream), v.accepted) << std::hex << v.version;
        int mainType = 0;
        EXPECT_EQ(CVSPFileInputStream::S_GetMainType(plain.stream, mainType), v.accepted ? eFileOK : eFileBadVersion)
            << std::hex << v.version;
    }

    const struct {
        uint16_t mapType;
        bool accepted;
    } mapTypes[] = {{0x406, false}, {0x407, true}, {0x42A, true}, {0x430, true},
                    {0x431, false}, {0x440, true}, {0x450, true}, {0x451, false}};
    for (const auto& m : mapTypes) {
        SPackFields f;
        f.mapType = m.mapType;
        SPack pack(scratch, MakeVsp(f));
        int mainType = -1;
        EXPECT_EQ(CVSPFileInputStream::S_GetMainType(pack.stream, mainType), m.accepted ? eFileOK : eFileBadVersion)
            << std::hex << m.mapType;
        // A refused map type leaves mainType untouched.
        EXPECT_EQ(mainType, m.accepted ? 7 : -1);
        // A pack whose map header is not valid does not open as usable.
        EXPECT_EQ(pack.stream.GetResult(), m.accepted ? eFileOK : eFileBadContent) << std::hex << m.mapType;
    }
}

TEST(VSPStream, ContentVersionArithmetic)
{
    CScratchDir scratch;
    SPackFields f;
    f.version = 0x440;
    f.minorVersion = 0;
    SPack p(scratch, MakeVsp(f));
    unsigned version = 0;
    EXPECT_EQ(CVSPFileInputStream::S_GetVersion(p.stream, version), eFileOK);
    // Version word 0x440 with minor version 0 gives content version 400.
    EXPECT_EQ(version, 400u);
    EXPECT_EQ(p.md.GetVersion(), 0x440u);

    // Valid pack header, but no format for the content version.
    f.version = 0x42A;
    SPack old(scratch, MakeVsp(f));
    EXPECT_EQ(old.stream.GetResult(), eFileOK);
    EXPECT_TRUE(CVSPFileInputStream::S_IsVSP(old.stream));
    EXPECT_EQ(CVSPFileInputStream::S_GetVersion(old.stream, version), eFileBadVersion);
}

TEST(VSPStream, ShortAndBadFiles)
{
    CScratchDir scratch;
    const Bytes full = MakeVsp(SPackFields(), {});
    // 125 bytes is the 22-byte pack header plus the 103-byte map header, with no data.
    ASSERT_EQ(full.size(), 125u);
    EXPECT_EQ(SPack(scratch, full).stream.GetResult(), eFileOK);

    for (size_t size : {0, 1, 10, 21, 22, 100, 124}) {
        const Bytes bytes(full.begin(), full.begin() + size);
        SPack p(scratch, bytes);
        EXPECT_EQ(p.stream.GetResult(), eFileBadMagic) << size;
        EXPECT_TRUE(p.md.GetName().empty());

        SPlain plain(scratch, bytes);
        // S_IsVSP needs only the 22-byte pack header, but the main type and version also need the
        // map header, so they fail on every prefix.
        EXPECT_EQ(CVSPFileInputStream::S_IsVSP(plain.stream), size >= 22) << size;
        int mainType = 0;
        unsigned version = 0;
        EXPECT_EQ(CVSPFileInputStream::S_GetMainType(plain.stream, mainType), eFileBadMagic) << size;
        EXPECT_EQ(CVSPFileInputStream::S_GetVersion(plain.stream, version), eFileBadMagic) << size;
    }

    // Wrong magic: the checksum still matches, but the headers are not a pack's.
    Bytes magic = MakeVsp();
    magic[0] = 'X';
    // The magic lies outside the checksum, so only the header check refuses it, and the open
    // reports eFileBadContent.
    EXPECT_EQ(SPack(scratch, magic).stream.GetResult(), eFileBadContent);
    SPlain plain(scratch, magic);
    EXPECT_FALSE(CVSPFileInputStream::S_IsVSP(plain.stream));
    SVSPHeader header;
    // ReadVSPHeader only fetches the header bytes; VerifyVSPHeader is what finds the wrong magic.
    EXPECT_TRUE(ReadVSPHeader(plain.stream, header));
    EXPECT_EQ(VerifyVSPHeader(header), eFileBadMagic);

    CMetaData md;
    CVSPFileInputStream missing(W(scratch.File("missing.vsp")), md, eVerifyOnOpen);
    EXPECT_EQ(missing.GetResult(), eFileStreamBroken);
    // On a stream that never opened, the checksum cannot be confirmed and is reported as a failed
    // check.
    EXPECT_EQ(missing.VerifyChecksum(0), eFileCheckFailed);
}
