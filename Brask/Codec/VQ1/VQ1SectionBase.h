// Section framing of the instrument description stream. The stream is a run of
// sections, each a header (tag, version, size), a payload and zero bytes that
// pad it to the metric's alignment, measured from offset 0 of the stream.
// Formats 1 and 2 use a 9-byte header (24-bit tag, 16-bit version, 32-bit size),
// format 3 a 12-byte one (three 32-bit fields); all big-endian.
//
// CSectionIterator walks the headers; the seek functions find a reader's
// section by tag and check its version and size; CScopedSectionWriter puts a
// header and patches its size when the payload is done; CScopedSectionReader
// bounds a payload read to the section and the stream and skips the padding.
//
// Limits: nothing here throws or allocates per section. A walk always moves
// forward by at least one header, so it ends on any input. Readers ask the
// scoped reader before every read whether the bytes are there.
//
// Threads: one thread at a time per stream; the iterator and the scoped
// objects move the stream's position and window.
#pragma once

#include "Brask/Codec/Attributes.h"
#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/SmpCodec.h"
#include "Brask/Codec/VQ1/VQ1Codec.h"
#include "Pexa/SampLib.h"
#include "Pexa/SmpFormat.h"

#include <cstdint>

namespace Brask {
namespace Codec {
namespace VQ1 {

using Pexa::VektSmp::SSectionHeader;

enum ESectionResult : unsigned {
    kSectionOk = 0,
    kSectionBadFormat = 1,  // the format is not one the section supports
    kSectionBadVersion = 2, // another version (or a field compared with the metric differs)
    kSectionMissing = 3,    // no section with the tag before the end of the stream
    kSectionBadSize = 4,    // the size differs from the required one, or the payload
                            // does not fit the section or the stream
    kSectionNoStroke = 5,   // stroke sections exist, none with the requested id
};

// Format number of a head section version: 8 gives 1, 11 gives 2, 30 gives 3.
Pexa::VektSmp::EFormat TranslateFormat(unsigned version);

// Header bytes in a format: 9 (formats 1, 2), 12 (format 3), 0 otherwise.
unsigned GetSectionHdrSize(Pexa::VektSmp::EFormat format);

class CSectionIterator {
public:
    // Rewinds the stream and reads the head section's header, which is then current.
    CSectionIterator(Pexa::VektSmp::EFormat format, const CBinStream& stream);
    // Reads the header at the offset, found by an earlier walk, which is then current.
    CSectionIterator(Pexa::VektSmp::EFormat format, const CBinStream& stream, uint32_t headerOffset);

    // Steps to the next header. False, without moving, when the current
    // section reaches the stream end. A next header cut by the end is read
    // all the same, its missing bytes as zeros.
    bool Next();
    bool IsAtEnd() const;
    // Steps until a section with the tag is current; the current one is not examined.
    bool Seek(uint32_t tag);

    uint32_t GetTag() const { return m_hdr.tag; }
    uint32_t GetVersion() const { return m_hdr.version; }
    uint32_t GetSize() const { return m_hdr.size; }
    const SSectionHeader& GetHeader() const { return m_hdr; }
    uint32_t Tell() const { return m_stream.Tell(); }
    uint32_t GetEnd() const { return m_end; }
    Pexa::VektSmp::EFormat GetFormat() const { return m_format; }
    const CBinStream& GetStream() const { return m_stream; }

private:
    void Read_(SSectionHeader* hdr) const;
    // Version-8 maps of format 1 declare 3 bytes per stroke too many.
    void FixOldMapBug();

    const CBinStream& m_stream;
    Pexa::VektSmp::EFormat m_format;
    SSectionHeader m_hdr;
    uint32_t m_end;
};

// Base of all section classes. Section objects are short-lived locals of the
// codec operation that reads or writes them; they are never deleted through a
// base pointer, hence the protected, non-virtual destructor.
class CSectionBase {
public:
    virtual ESectionResult Read(const SCodec& codec, const SMetric& metric, const CBinStream& stream) = 0;
    virtual void Write(const SCodec& codec, const SMetric& metric, CBinStream* stream) const = 0;

    // Steps to the first section with the tag; that one decides. On kSectionOk
    // the stream stands at its first payload byte.
    static ESectionResult SeekVersionRange(CSectionIterator& it, uint32_t tag, uint32_t minVersion, uint32_t maxVersion,
                                           uint32_t size);
    static ESectionResult SeekVersion(CSectionIterator& it, uint32_t tag, uint32_t version);
    static ESectionResult Seek(CSectionIterator& it, const SSectionHeader& hdr);

protected:
    CSectionBase() = default;
    CSectionBase(const CSectionBase&) = default;
    CSectionBase& operator=(const CSectionBase&) = default;
    ~CSectionBase() = default;
};

// Base of the sections that read into, or write from, the attribute model.
class CSectionGBase : public CSectionBase {
public:
    // Writing from the attributes.
    explicit CSectionGBase(const CAttributes& attributes)
        : m_attributes(&attributes), m_rdAttributes(nullptr), m_isWrStream(true)
    {
    }
    // Reading into the attributes.
    explicit CSectionGBase(CAttributes* attributes)
        : m_attributes(attributes), m_rdAttributes(attributes), m_isWrStream(false)
    {
    }

    bool IsWrStream() const { return m_isWrStream; }
    bool IsRdStream() const { return !m_isWrStream; }
    const CAttributes* GetA() const { return m_attributes; }
    // Null for a section built for writing: its attributes are not to be filled.
    CAttributes* GetA() { return m_rdAttributes; }

protected:
    ~CSectionGBase() = default;

private:
    const CAttributes* m_attributes;
    CAttributes* m_rdAttributes;
    bool m_isWrStream;
};

// Puts a section header on construction; on destruction pads the payload to
// the metric's alignment and patches the size field with the real length.
class CScopedSectionWriter {
public:
    CScopedSectionWriter(const SCodec& codec, const SMetric& metric, const SSectionHeader& hdr, CBinStream* stream);
    ~CScopedSectionWriter();
    CScopedSectionWriter(const CScopedSectionWriter&) = delete;
    CScopedSectionWriter& operator=(const CScopedSectionWriter&) = delete;

    void WriteHeader() const;
    unsigned WritePadAlign() const;
    uint32_t GetPayloadStart() const { return m_payloadStart; }

private:
    SMetric m_metric;
    SCodec m_codec;
    SSectionHeader m_hdr;
    CBinStream* m_stream;
    uint32_t m_payloadStart;
};

// Bounds the payload read of one section (from the current position, the
// given size, never past the stream end) and skips the padding on destruction.
class CScopedSectionReader {
public:
    CScopedSectionReader(const SMetric& metric, const CBinStream& stream, uint32_t size);
    ~CScopedSectionReader();
    CScopedSectionReader(const CScopedSectionReader&) = delete;
    CScopedSectionReader& operator=(const CScopedSectionReader&) = delete;

    void ReadPadAlign() const;
    // Whether n more bytes from the current position lie inside the section
    // and the stream.
    bool Has(uint64_t n) const;

private:
    SMetric m_metric;
    const CBinStream& m_stream;
    uint64_t m_limit;
};

// Puts count zero bytes.
void PutZeros(CBinStream* stream, unsigned count);

} // namespace VQ1
} // namespace Codec
} // namespace Brask
