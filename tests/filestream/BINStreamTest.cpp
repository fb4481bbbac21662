/*
 * Tests the BIN container streams against hand-built files from ContainerBytes. Each test writes
 * bytes into a scratch folder through SOpened, opens them with CBINFileInputStream in a verify
 * mode, and checks the result code, the filled CMetaData and the payload view's reads and seeks.
 * Version 0 files have a 24-byte header, the payload and a 2-byte footer, while version 1 files
 * have a 44-byte header and no footer. The output tests write files with CBINFileOutputStream,
 * compare their bytes with the expected header and payload, and reopen them verified.
 */
#include "Brask/FileStream/BINFileStream.h"

#include "ContainerBytes.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

#include "Brask/FileSystem/FileSystem.h"

using namespace Brask::FileStream;
using Brask::FileSystem::CFileType;
using namespace ContainerBytes;
using VektoraTest::CScratchDir;
using VektoraTest::ReadFileBytes;
using VektoraTest::WriteFileBytes;

namespace {

// Opens a file given as bytes; the metadata record lives as long as the stream.
struct SOpened {
    // Members are declared as path, md, stream, so the record is built before the stream that
    // fills it and destroyed after it. Each SOpened rewrites the file under its name, so a loop
    // that reuses the default name overwrites the previous case.
    SOpened(const CScratchDir& scratch, const Bytes& bytes, EVerify verify, const std::string& name = "s.vsmp")
        : path(scratch.File(name))
    {
        WriteFileBytes(path, bytes);
        stream.reset(new CBINFileInputStream(W(path), md, verify));
    }
    std::string path;
    CMetaData md;
    std::unique_ptr<CBINFileInputStream> stream;
};

Bytes ReadAll(CBINFileInputStream& stream, size_t ask)
{
    // Prefilling with 0xAA and cutting the buffer to LastRead keeps only the bytes the stream
    // reported; a read of nothing gives an empty vector.
    Bytes out(ask, 0xAA);
    stream.Read(out.data(), ask);
    out.resize(stream.LastRead());
    return out;
}

} // namespace

TEST(BINStream, EmptyPayloadFileOf26Bytes)
{
    CScratchDir scratch;
    const Bytes file = MakeBinV0({});
    // 26 bytes are the 24-byte header and the 2-byte footer, with no payload in between.
    ASSERT_EQ(file.size(), 26u);
    SOpened o(scratch, file, eVerifyOnOpen);
    ASSERT_EQ(o.stream->GetResult(), eFileOK);
    EXPECT_EQ(o.stream->GetSize(), 0u);
    EXPECT_EQ(o.md.GetSize(), 0u);
    EXPECT_TRUE(o.stream->Eof());
    EXPECT_FALSE(o.stream->CanRead());
    EXPECT_EQ(o.stream->TellI(), 0);
    // Even position 0 is refused on an empty payload, since valid targets lie below the payload
    // size.
    EXPECT_EQ(o.stream->SeekI(0), wxInvalidOffset);
    EXPECT_TRUE(ReadAll(*o.stream, 10).empty());
    EXPECT_EQ(o.md.GetCRC(), 0u); // CCRC32X of no bytes

    // Written by the output stream: the footer is the CRC-16 of the 24 header bytes.
    const CMetaData md(0xFFFFFFFF, 0xFFFFFFFF, "", 0xFFFFFFFF, 0, CFileType::s_kVSMP, wxDateTime(), 0x131, 0xFFFFFFFF);
    CBINFileOutputStream out(W(scratch.File("e.vsmp3")), md);
    ASSERT_TRUE(out.Close());
    const Bytes written = ReadFileBytes(scratch.File("e.vsmp3"));
    ASSERT_EQ(written.size(), 26u);
    const uint16_t footer = CRC16(written.data(), 24);
    EXPECT_EQ(written[24], footer & 0xFF);
    EXPECT_EQ(written[25], footer >> 8);
    // The output stream, given these all-0xFF fields, must reproduce MakeBinV0's empty-payload
    // file byte for byte.
    EXPECT_EQ(written, file);
}

TEST(BINStream, ChangedPayloadByteFailsTheCheck)
{
    CScratchDir scratch;
    const Bytes payload = Payload(100);
    Bytes file = MakeBinV0(payload);
    // Flips one bit of payload byte 50, which lies 24 bytes in because of the header.
    file[24 + 50] ^= 0x04;

    SOpened strict(scratch, file, eVerifyOnOpen);
    EXPECT_EQ(strict.stream->GetResult(), eFileCheckFailed);
    EXPECT_TRUE(strict.md.GetName().empty());   // not filled
    EXPECT_EQ(strict.md.GetCRC(), 0xFFFFFFFFu); // no CRC of a file that failed

    // Without verification the open succeeds and the name comes from the file name. The damage
    // shows only when the CRC is requested, which reports eFileCheckFailed and 0xFFFFFFFF while
    // the bytes stay readable.
    SOpened lazy(scratch, file, eVerifyNone, "lazy.vsmp");
    ASSERT_EQ(lazy.stream->GetResult(), eFileOK);
    EXPECT_EQ(lazy.md.GetName(), "lazy");
    uint32_t crc = 0;
    EXPECT_EQ(lazy.stream->LazyCRC_GetCRC(&crc), eFileCheckFailed);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
    EXPECT_EQ(lazy.md.GetCRC(), 0xFFFFFFFFu);
    EXPECT_EQ(ReadAll(*lazy.stream, 200).size(), 100u); // still readable

    // Intact, unchecked: the CRC is computed on first request.
    SOpened good(scratch, MakeBinV0(payload), eVerifyNone, "good.vsmp");
    ASSERT_EQ(good.stream->GetResult(), eFileOK);
    // The record's lazy-CRC hook points at the stream, so md.GetCRC() makes the stream run the
    // payload pass on demand.
    EXPECT_EQ(good.md.GetLazyCRC(), good.stream.get());
    EXPECT_EQ(good.md.GetCRC(), CRC32X(payload));
    EXPECT_EQ(good.stream->LazyCRC_GetCRC(&crc), eFileOK); // checked: computed again
    EXPECT_EQ(crc, CRC32X(payload));
    EXPECT_TRUE(good.stream->VerifyCRC());
    EXPECT_EQ(good.stream->CalcBinCRC(), CRC32X(payload));

    // The record is released from the stream when the stream goes.
    good.stream.reset();
    EXPECT_EQ(good.md.GetLazyCRC(), &CMetaData::s_defaultHook);
    good.md.SetCRC(CMetaData::kNone);
    EXPECT_EQ(good.md.GetCRC(), 0xFFFFFFFFu);
}

TEST(BINStream, BankZeroExtendedEntrySignExtended)
{
    struct Case {
        uint16_t bank, entry;
        uint32_t wantBank, wantEntry;
    };
    // The bank is widened as unsigned (0x8000 becomes 0x00008000), while the entry is
    // sign-extended (0x8000 becomes 0xFFFF8000); 0x7FFF stays positive.
    const Case cases[] = {
        {0xFFFF, 0xFFFF, 0x0000FFFF, 0xFFFFFFFF},
        {0x8000, 0x8000, 0x00008000, 0xFFFF8000},
        {0x0012, 0x7FFF, 0x00000012, 0x00007FFF},
        {0, 0, 0, 0},
    };
    CScratchDir scratch;
    for (const Case& c : cases) {
        SBinFields f;
        f.bank = c.bank;
        f.entry = c.entry;
        f.category = 0x00050002;
        f.version = 301;
        std::memcpy(f.type, "wav ", 4);
        SOpened o(scratch, MakeBinV0(Payload(5), f), eVerifyOnOpen);
        ASSERT_EQ(o.stream->GetResult(), eFileOK);
        EXPECT_EQ(o.md.GetBank(), c.wantBank);
        EXPECT_EQ(o.md.GetEntry(), c.wantEntry);
        EXPECT_EQ(o.md.GetCategory(), 0x00050002u);
        EXPECT_EQ(o.md.GetVersion(), 301u);
        EXPECT_EQ(o.md.GetFileType().GetString(), "wav ");
    }
}

TEST(BINStream, PayloadViewSeeksAndReads)
{
    CScratchDir scratch;
    const Bytes payload = Payload(10);
    for (int version = 0; version <= 1; ++version) {
        SOpened o(scratch, version ? MakeBinV1(payload) : MakeBinV0(payload), eVerifyOnOpen);
        CBINFileInputStream& s = *o.stream;
        ASSERT_EQ(s.GetResult(), eFileOK);
        EXPECT_EQ(s.GetStreamType(), eStreamBIN);
        EXPECT_TRUE(s.IsOk());
        EXPECT_EQ(s.GetSize(), 10u);
        EXPECT_EQ(s.GetLength(), 10);
        EXPECT_EQ(o.md.GetSize(), 10u);

        // Valid seek targets are 0..size-1, so 10 on a 10-byte payload is refused just like -1.
        EXPECT_EQ(s.SeekI(10), wxInvalidOffset);
        EXPECT_EQ(s.SeekI(-1), wxInvalidOffset);
        EXPECT_EQ(s.TellI(), 0); // refused seeks do not move
        EXPECT_EQ(s.SeekI(9), 9);
        EXPECT_EQ(ReadAll(s, 1), Bytes{payload[9]});
        EXPECT_TRUE(s.Eof());

        // More than remains: only payload bytes, never the footer.
        EXPECT_EQ(s.SeekI(5), 5);
        EXPECT_EQ(ReadAll(s, 100), Bytes(payload.begin() + 5, payload.end()));
        EXPECT_TRUE(s.Eof());
        EXPECT_TRUE(ReadAll(s, 4).empty());
        EXPECT_EQ(s.TellI(), 10);

        EXPECT_EQ(s.SeekI(0), 0);
        EXPECT_EQ(ReadAll(s, 10), payload);
        // wxFromEnd counts back from the payload end (10 - 3 = 7), and wxFromCurrent then adds 1
        // to give 8.
        EXPECT_EQ(s.SeekI(-3, wxFromEnd), 7);
        EXPECT_EQ(s.SeekI(1, wxFromCurrent), 8);
    }
}

TEST(BINStream, CloseAndOpenKeepThePayloadPosition)
{
    CScratchDir scratch;
    const Bytes payload = Payload(20);
    SOpened o(scratch, MakeBinV0(payload), eVerifyOnOpen);
    EXPECT_EQ(ReadAll(*o.stream, 3).size(), 3u);
    // Close stops reading but keeps the payload position: after 3 bytes, Open resumes at 3, and
    // the next bytes are payload[3] and payload[4].
    EXPECT_EQ(o.stream->Close(), eFileOK);
    EXPECT_TRUE(ReadAll(*o.stream, 3).empty());
    EXPECT_EQ(o.stream->Open(), eFileOK);
    EXPECT_EQ(o.stream->TellI(), 3);
    EXPECT_EQ(ReadAll(*o.stream, 2), Bytes(payload.begin() + 3, payload.begin() + 5));
}

// A single changed byte anywhere in a version 0 file is found: header, payload
// or footer.
TEST(BINStream, EveryByteOfAVersion0FileIsCovered)
{
    CScratchDir scratch;
    const Bytes file = MakeBinV0(Payload(12));
    for (size_t pos = 0; pos < file.size(); ++pos) {
        for (const uint8_t mask : {0x01, 0x80, 0xFF}) {
            Bytes bad = file;
            bad[pos] ^= mask;
            SOpened o(scratch, bad, eVerifyOnOpen);
            const int result = o.stream->GetResult();
            EXPECT_NE(result, eFileOK) << "byte " << pos << " mask " << int(mask);
            // Changes in the first 8 bytes may be reported with another code, such as a bad magic
            // or version. From byte 8 on, every change must be caught by the check values.
            if (pos >= 8) {
                EXPECT_EQ(result, eFileCheckFailed) << "byte " << pos << " mask " << int(mask);
            }
        }
    }
}

TEST(BINStream, Version1CoversThePayloadNotTheReservedBytes)
{
    CScratchDir scratch;
    const Bytes payload = Payload(30);
    const Bytes file = MakeBinV1(payload);
    // 74 bytes are the 44-byte header and the 30 payload bytes, with no footer.
    ASSERT_EQ(file.size(), 74u);

    SOpened good(scratch, file, eVerifyOnOpen);
    ASSERT_EQ(good.stream->GetResult(), eFileOK);
    EXPECT_EQ(good.md.GetCRC(), CRC32X(payload)); // from the header, no hook needed

    Bytes reserved = file;
    // Byte 30 lies in the reserved bytes, which no check covers. Bytes 24, 44 and 73 (a header
    // byte outside that area, the first payload byte and the last) fail only when verification is
    // asked for.
    reserved[30] ^= 0xFF;
    EXPECT_EQ(SOpened(scratch, reserved, eVerifyOnOpen).stream->GetResult(), eFileOK);
    for (size_t pos : {size_t(24), size_t(44), size_t(73)}) {
        Bytes bad = file;
        bad[pos] ^= 0x10;
        EXPECT_EQ(SOpened(scratch, bad, eVerifyOnOpen).stream->GetResult(), eFileCheckFailed) << pos;
        EXPECT_EQ(SOpened(scratch, bad, eVerifyNone).stream->GetResult(), eFileOK) << pos;
    }
}

TEST(BINStream, BadFilesGetTheirCodeAndStayHarmless)
{
    CScratchDir scratch;
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
        bool isBIN;
    };
    std::vector<Case> cases;
    const Bytes full = MakeBinV0(Payload(20));
    // Files of 0 to 25 bytes cannot hold a header and footer and are too small. The first 26 bytes
    // of a 20-byte-payload file pass the size test but fail the check.
    for (size_t size : {0, 1, 2, 24, 25})
        cases.push_back({"short", Bytes(full.begin(), full.begin() + size), eFileTooSmall, false});
    cases.push_back({"26 bytes", Bytes(full.begin(), full.begin() + 26), eFileCheckFailed, true});
    const Bytes v1 = MakeBinV1(Payload(20));
    for (size_t size : {26, 30, 43})
        cases.push_back({"v1 short", Bytes(v1.begin(), v1.begin() + size), eFileTooSmall, true});
    // 44 bytes of a version 1 file are a whole header with no payload, so the stored payload CRC
    // no longer matches.
    cases.push_back({"v1 empty payload", Bytes(v1.begin(), v1.begin() + 44), eFileCheckFailed, true});
    Bytes magic = full;
    magic[3] = 'X';
    cases.push_back({"magic", magic, eFileBadMagic, false});
    Bytes version = full;
    version[4] = 2;
    cases.push_back({"version", version, eFileBadVersion, true});
    cases.push_back({"text", Bytes(40, 'a'), eFileBadMagic, false});

    for (const Case& c : cases) {
        SOpened o(scratch, c.bytes, eVerifyOnOpen);
        CBINFileInputStream& s = *o.stream;
        EXPECT_EQ(s.GetResult(), c.result) << c.what << " " << c.bytes.size();
        // Whatever the failure, the stream behaves as empty: reads return nothing, seeks and TellI
        // are invalid, the record stays unfilled, and GetCRC can still be called.
        EXPECT_FALSE(s.IsOk());
        EXPECT_TRUE(s.Eof());
        EXPECT_EQ(s.GetSize(), 0u);
        EXPECT_TRUE(ReadAll(s, 8).empty());
        EXPECT_EQ(s.SeekI(0), wxInvalidOffset);
        EXPECT_EQ(s.TellI(), wxInvalidOffset);
        EXPECT_TRUE(o.md.GetName().empty());
        o.md.GetCRC();

        CMetaData md;
        CVektFileInputStream plain(W(o.path), md);
        // S_IsBIN, asked through a plain stream over the same file, accepts the version 1
        // truncations and the bad version. It rejects short version 0 files, a bad magic and text.
        EXPECT_EQ(CBINFileInputStream::S_IsBIN(plain), c.isBIN) << c.what << " " << c.bytes.size();
    }

    // A file that is missing or cannot be read as a file.
    ::mkdir(scratch.File("dir.vsmp").c_str(), 0777);
    ASSERT_EQ(::mkfifo(scratch.File("fifo.vsmp").c_str(), 0666), 0);
    for (const char* name : {"missing.vsmp", "dir.vsmp", "fifo.vsmp"}) {
        CMetaData md;
        CBINFileInputStream s(W(scratch.File(name)), md, eVerifyOnOpen);
        EXPECT_EQ(s.GetResult(), eFileCannotOpen) << name;
        EXPECT_TRUE(ReadAll(s, 8).empty());
        EXPECT_FALSE(s.VerifyCRC());
    }
}

TEST(BINStream, CRCPassRunsInBlocksAndRestoresPosition)
{
    CScratchDir scratch;
    // The payload is 1000 bytes longer than a whole number of 512 KiB units, so a block-wise pass
    // must also handle a partial last block.
    const Bytes payload = Payload(2 * 512 * 1024 + 1000, 3);
    SOpened o(scratch, MakeBinV0(payload), eVerifyOnOpen);
    ASSERT_EQ(o.stream->GetResult(), eFileOK);
    EXPECT_EQ(o.md.GetCRC(), CRC32X(payload));

    EXPECT_EQ(o.stream->SeekI(100), 100);
    uint16_t crc16 = 0;
    uint32_t crc32 = 0;
    // Started from position 100, the CRC pass still returns the whole payload's CRC32 and puts the
    // position back, so the next read gives payload[100].
    EXPECT_EQ(S_CalcCRC(*o.stream, 24, 2, &crc16, &crc32), eFileOK);
    EXPECT_EQ(crc32, CRC32X(payload));
    EXPECT_EQ(o.stream->TellI(), 100);
    EXPECT_EQ(ReadAll(*o.stream, 1), Bytes{payload[100]});

    // Nothing to read: the initial values.
    EXPECT_EQ(S_CalcCRC(*o.stream, 0, 1 << 30, &crc16, &crc32), eFileOK);
    EXPECT_EQ(crc16, 0xFFFF);
    EXPECT_EQ(crc32, 0u);
}

TEST(BINStream, WrittenFilesReopenVerified)
{
    CScratchDir scratch;
    const Bytes payload = Payload(3000, 9);
    for (int version = 0; version <= 1; ++version) {
        const std::string path = scratch.File("w" + std::to_string(version) + ".vsmp3");
        const CMetaData md(0xFFFFFFFF, 0xFFFFFFFF, "", 0xFFFFFFFF, 0, CFileType(wxString("vsmp3")), wxDateTime(), 0x12D,
                           0x00030001);
        {
            CBINFileOutputStream out(W(path), md,
                                     version ? CBINFileOutputStream::eVersion1 : CBINFileOutputStream::eVersion0);
            ASSERT_EQ(out.GetResult(), eFileOK);
            EXPECT_EQ(out.GetStreamType(), eStreamBIN);
            EXPECT_EQ(out.TellO(), 0);
            // Written out of order through the payload view.
            EXPECT_EQ(out.SeekO(1000), 1000);
            out.Write(payload.data() + 1000, 2000);
            // Writing 2000 bytes at offset 1000 extends the length to 3000 before the first 1000
            // bytes are filled.
            EXPECT_EQ(out.GetLength(), 3000);
            EXPECT_EQ(out.SeekO(0), 0);
            out.Write(payload.data(), 1000);
            EXPECT_EQ(out.TellO(), 1000);
            EXPECT_EQ(out.SeekO(-1), wxInvalidOffset);
            EXPECT_TRUE(out.Close());
            // A second Close on an already closed stream also reports success.
            EXPECT_TRUE(out.Close());
        }

        const Bytes bytes = ReadFileBytes(path);
        const size_t h = version ? 44 : 24;
        // Version 0 adds the 2-byte footer after the payload; version 1 has no footer but a
        // 44-byte header.
        ASSERT_EQ(bytes.size(), h + payload.size() + (version ? 0 : 2));
        // The expected version 1 header additionally carries the payload's CRC32 (through PutLE)
        // followed by 16 zero bytes.
        Bytes header = BinHeader(version, SBinFields{{'v', 's', 'm', 'p'}, 0xFFFF, 0xFFFF, 0x00030001, 0x12D});
        if (version) {
            PutLE(header, CRC32X(payload), 4);
            header.insert(header.end(), 16, 0);
        }
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + h), header);
        EXPECT_EQ(Bytes(bytes.begin() + h, bytes.begin() + h + payload.size()), payload);

        CMetaData back;
        CBINFileInputStream in(W(path), back, eVerifyOnOpen);
        ASSERT_EQ(in.GetResult(), eFileOK) << version;
        EXPECT_EQ(back.GetCRC(), CRC32X(payload));
        EXPECT_EQ(back.GetFileType(), CFileType::s_kVSMP);
        // Bank 0xFFFF reads back unchanged, while entry 0xFFFF reads back as 0xFFFFFFFF, following
        // the sign rule of the bank test.
        EXPECT_EQ(back.GetBank(), 0xFFFFu);
        EXPECT_EQ(back.GetEntry(), 0xFFFFFFFFu);
        EXPECT_EQ(back.GetCategory(), 0x00030001u);
        EXPECT_EQ(back.GetVersion(), 0x12Du);
        EXPECT_EQ(back.GetSize(), 3000u);
        EXPECT_EQ(ReadAll(in, 4000), payload);
    }
}

TEST(BINStream, OutputDateAndFailures)
{
    CScratchDir scratch;
    const wxDateTime date(24, wxDateTime::Dec, 2009, 18, 30, 0);
    const CMetaData dated(1, 2, "", 0xFFFFFFFF, 0, CFileType::s_kVSMP, date, 3, 4);
    {
        CBINFileOutputStream out(W(scratch.File("d.vsmp")), dated);
        out.Write("xyz", 3);
        EXPECT_TRUE(out.Close());
    }
    // Close gives the file the record's date as its modification time.
    EXPECT_EQ(Brask::FileSystem::Fix_GetModificationTime(W(scratch.File("d.vsmp"))), date);

    // A file that cannot be created: 5, and Close says so.
    CBINFileOutputStream bad(W(scratch.File("missing/d.vsmp")), dated);
    EXPECT_EQ(bad.GetResult(), eFileCannotOpen);
    EXPECT_FALSE(bad.IsOk());
    bad.Write("xyz", 3);
    EXPECT_FALSE(bad.Close());

    // Destroyed without Close: the header bytes were never written.
    {
        CBINFileOutputStream out(W(scratch.File("open.vsmp")), dated);
        out.Write("xyz", 3);
    }
    const Bytes left = ReadFileBytes(scratch.File("open.vsmp"));
    // 27 bytes are 24 header bytes left as zeros plus the 3 payload bytes, and no footer was
    // written.
    ASSERT_EQ(left.size(), 27u);
    EXPECT_EQ(Bytes(left.begin(), left.begin() + 24), Bytes(24, 0));
}
