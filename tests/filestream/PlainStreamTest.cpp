/*
 * Checks the streams that read or write a file with no container. CVektFileInputStream fills the
 * metadata from the file itself: name from the stem, type from the extension, size from the
 * length, date from the modification time. It keeps its position across Close and Open.
 * CVektFileOutputStream writes the bytes as given. CIOFileStream shares one file position between
 * reads and writes. Each type is also opened on paths it cannot use, where reads, writes, seeks
 * and lengths must fail without crashing.
 */
#include "Brask/FileStream/FileStream.h"

#include "ContainerBytes.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Brask/FileSystem/FileSystem.h"

using namespace Brask::FileStream;
using Brask::FileSystem::CFileType;
using ContainerBytes::Bytes;
using ContainerBytes::W;
using VektoraTest::CScratchDir;
using VektoraTest::ReadFileBytes;
using VektoraTest::WriteFileBytes;

TEST(PlainStream, FillsMetadataFromTheFile)
{
    CScratchDir scratch;
    // The test expects the vsmp3 extension to map to the VSMP file type.
    const std::string path = scratch.File("sample.vsmp3");
    const Bytes content = ContainerBytes::Payload(300);
    WriteFileBytes(path, content);

    CMetaData md;
    CVektFileInputStream stream(W(path), md);
    EXPECT_EQ(stream.GetResult(), eFileOK);
    EXPECT_EQ(stream.GetStreamType(), eStreamPlain);
    EXPECT_EQ(stream.GetFileName(), W(path));
    EXPECT_EQ(md.GetName(), "sample");
    EXPECT_EQ(md.GetFileType(), CFileType::s_kVSMP);
    // A plain file reports version 0 rather than the all-ones unknown value, while bank, entry,
    // category and CRC stay unknown.
    EXPECT_EQ(md.GetVersion(), 0u);
    EXPECT_EQ(md.GetBank(), 0xFFFFFFFFu);
    EXPECT_EQ(md.GetEntry(), 0xFFFFFFFFu);
    EXPECT_EQ(md.GetCategory(), 0xFFFFFFFFu);
    EXPECT_EQ(md.GetSize(), 300u);
    EXPECT_EQ(md.GetCRC(), 0xFFFFFFFFu);
    EXPECT_EQ(md.GetDate(), Brask::FileSystem::Fix_GetModificationTime(W(path)));
    EXPECT_TRUE(md.GetDate().IsValid());

    // The buffer is larger than the file, so the read comes back short and stops at the file's
    // end.
    Bytes got(400, 0);
    stream.Read(got.data(), got.size());
    EXPECT_EQ(stream.LastRead(), 300u);
    got.resize(300);
    EXPECT_EQ(got, content);
    EXPECT_EQ(stream.GetLastError(), eFileEnd); // the result is 0; the stream is at its end
}

TEST(PlainStream, CloseKeepsThePositionForOpen)
{
    CScratchDir scratch;
    const std::string path = scratch.File("f.bin");
    WriteFileBytes(path, {10, 11, 12, 13, 14});
    CMetaData md;
    CVektFileInputStream stream(W(path), md);
    uint8_t b[2] = {};
    // Reading two bytes before closing leaves the saved position at 2, so the read after reopening
    // gets the third byte, 12.
    stream.Read(b, 2);
    EXPECT_EQ(stream.Close(), eFileOK);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.Close(), eFileOK);
    stream.Read(b, 1); // closed: nothing, no crash
    EXPECT_EQ(stream.LastRead(), 0u);
    EXPECT_EQ(stream.Open(), eFileOK);
    // Both Close and Open are expected to succeed when called twice in a row.
    EXPECT_EQ(stream.Open(), eFileOK);
    stream.Read(b, 1);
    EXPECT_EQ(b[0], 12);

    EXPECT_EQ(stream.Close(), eFileOK);
    ::unlink(path.c_str());
    // With the file deleted, reopening at the saved position fails with its own code.
    EXPECT_EQ(stream.Open(), eFileReopenFailed);
}

TEST(PlainStream, UnreadableFilesReportBrokenStream)
{
    CScratchDir scratch;
    ::mkdir(scratch.File("dir.vsmp").c_str(), 0777);
    // A directory with a file's name exists yet cannot be read as one, so it must fail the same
    // way as a missing file.
    for (const std::string name : {"missing.vsmp", "dir.vsmp"}) {
        CMetaData md;
        CVektFileInputStream stream(W(scratch.File(name)), md);
        EXPECT_EQ(stream.GetResult(), eFileStreamBroken) << name;
        EXPECT_EQ(stream.GetLastError(), eFileStreamBroken);
        EXPECT_FALSE(stream.IsOk());
        uint8_t b[4];
        stream.Read(b, sizeof b);
        EXPECT_EQ(stream.LastRead(), 0u);
        EXPECT_EQ(stream.SeekI(0), wxInvalidOffset);
        EXPECT_EQ(stream.GetLength(), wxInvalidOffset);
    }
}

TEST(PlainStream, OutputWritesWithoutContainer)
{
    CScratchDir scratch;
    const CMetaData md;
    {
        // The inner scope ends the stream before its file is read back.
        CVektFileOutputStream out(W(scratch.File("out.raw")), md);
        EXPECT_EQ(out.GetResult(), eFileOK);
        EXPECT_EQ(out.GetStreamType(), eStreamPlain);
        out.Write("abc", 3);
        EXPECT_EQ(out.LastWrite(), 3u);
        EXPECT_EQ(out.GetLength(), 3);
    }
    EXPECT_EQ(ReadFileBytes(scratch.File("out.raw")), (Bytes{'a', 'b', 'c'}));

    // A file that cannot be created is not reported as usable.
    CVektFileOutputStream bad(W(scratch.File("missing/out.raw")), md);
    EXPECT_EQ(bad.GetResult(), eFileCannotOpen);
    bad.Write("abc", 3);
    EXPECT_EQ(bad.LastWrite(), 0u);
}

TEST(PlainStream, IOStreamSwitchesBetweenReadAndWrite)
{
    CScratchDir scratch;
    const wxString path = W(scratch.File("io.bin"));
    {
        CIOFileStream io(path, "w+b");
        ASSERT_TRUE(io.IsOk());
        io.Write("012345", 6);
        EXPECT_EQ(io.GetLength(), 6);
        // Trace: after SeekO(2) the X lands at offset 2, the read takes offset 3 ('3'), and the Y
        // lands at offset 4, giving "01X3Y5".
        EXPECT_EQ(io.SeekO(2), 2);
        io.Write("X", 1);
        char c = 0;
        io.Read(&c, 1); // right after a write, at the position it left
        EXPECT_EQ(c, '3');
        io.Write("Y", 1);
        EXPECT_EQ(io.SeekI(0), 0);
        char all[6] = {};
        io.Read(all, 6);
        EXPECT_EQ(std::string(all, 6), "01X3Y5");
        EXPECT_TRUE(io.Close());
        EXPECT_FALSE(io.IsOk());
        EXPECT_TRUE(io.Close());
    }
    {
        CIOFileStream io(path, "a+b");
        ASSERT_TRUE(io.IsOk());
        io.Write("Z", 1); // appends
    }
    EXPECT_EQ(ReadFileBytes(scratch.File("io.bin")), (Bytes{'0', '1', 'X', '3', 'Y', '5', 'Z'}));

    // The folder is missing, so even append mode cannot create the file.
    CIOFileStream missing(W(scratch.File("no/such")), "a+b");
    EXPECT_FALSE(missing.IsOk());
    EXPECT_EQ(missing.GetLength(), wxInvalidOffset);
    missing.Write("a", 1);
    EXPECT_EQ(missing.LastWrite(), 0u);
}
