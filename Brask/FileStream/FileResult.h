// Result codes shared by every file stream, the kinds of container a stream
// reads or writes, and whether an input container is checked while opening.
// Every stream keeps one result: 0 when all is well; its operations return the
// same numbers. Values 4 and 9 are not used.
#pragma once

namespace Brask {
namespace FileStream {

enum EFileResult {
    eFileOK = 0,
    eFileError = 1,       // write error or unknown state of the underlying stream
    eFileBadContent = 2,  // a VSP pack's headers are not valid while filling metadata
    eFileCheckFailed = 3, // CRC, footer or checksum mismatch, or a failing check read
    eFileCannotOpen = 5,  // a BIN stream's file could not be opened or created
    eFileNotReady = 6,    // until a constructor has finished its set-up
    eFileBadMagic = 7,    // not "QBIN" / "QVSP", or too short to be a pack
    eFileBadVersion = 8,  // unknown container header version, VSP type code or version
    eFileReopenFailed = 10,
    eFileReadError = 11,
    eFileWriteError = 12,
    eFileSeekError = 13,
    eFileEnd = 14,
    eFileStreamBroken = 15, // not usable after set-up, or a CRC pass could not run
    eFileCloseFailed = 16,
    eFileTooSmall = 17 // cannot hold the container header or footer
};

enum EStreamType {
    eStreamPlain = 0,
    eStreamBIN = 1,
    eStreamVSP = 2
};

// Any value other than eVerifyOnOpen behaves as eVerifyNone.
enum EVerify {
    eVerifyOnOpen = 0,
    eVerifyNone = 1
};

} // namespace FileStream
} // namespace Brask
