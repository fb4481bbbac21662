// Helpers of the section tests: the codec identities, streams made from byte
// lists, the bytes of a stream, small writers for hand-made section headers,
// and one section written after the head section or read back.
#pragma once

#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/DecodeLegacy.h"
#include "Brask/Codec/VQ1/VQ1Sections.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace SectionTest {

using Bytes = std::vector<uint8_t>;

inline const Brask::Codec::SCodec kF1(Pexa::VektSmp::kFormat1, Pexa::VektSmp::kMetricFreescale);
inline const Brask::Codec::SCodec kF2(Pexa::VektSmp::kFormat2, Pexa::VektSmp::kMetricFreescale);
inline const Brask::Codec::SCodec kF3(Pexa::VektSmp::kFormat3, Pexa::VektSmp::kMetricSharc);

inline std::unique_ptr<Brask::Codec::CBinStreamMemory> MakeStream(const Bytes& bytes)
{
    auto s = std::make_unique<Brask::Codec::CBinStreamMemory>();
    for (uint8_t b : bytes)
        s->PutU8(b);
    s->Flush();
    s->Seek(0);
    return s;
}

inline Bytes StreamBytes(const Brask::Codec::CBinStreamMemory& s)
{
    const int n = s.GetSize();
    const uint8_t* p = s.GetBuffer();
    return Bytes(p, p + n);
}

inline Bytes Slice(const Bytes& b, size_t from, size_t len)
{
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + len));
}

inline void Append(Bytes& b, std::initializer_list<uint8_t> more)
{
    b.insert(b.end(), more.begin(), more.end());
}
inline void Append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}
inline void AppendBE(Bytes& b, uint32_t v, int width)
{
    for (int i = width - 1; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void AppendZeros(Bytes& b, size_t n)
{
    b.insert(b.end(), n, 0);
}

// A header of formats 1 and 2 (9 bytes) or 3 (12 bytes).
inline void AppendHdr(Bytes& b, int format, uint32_t tag, uint32_t version, uint32_t size)
{
    if (format == 3) {
        AppendBE(b, tag, 4);
        AppendBE(b, version, 4);
    } else {
        AppendBE(b, tag, 3);
        AppendBE(b, version, 2);
    }
    AppendBE(b, size, 4);
}

// A head section of the format (format 3 with the metric identifier).
inline void AppendHead(Bytes& b, int format, int metricId = 2)
{
    if (format == 3) {
        AppendHdr(b, 3, Pexa::VektSmp::kTagVSMP, 30, 4);
        AppendBE(b, static_cast<uint32_t>(metricId), 2);
        Append(b, {0x00, 0x0C});
    } else {
        AppendHdr(b, format, Pexa::VektSmp::kTagVQS, format == 1 ? 8 : 11, 0);
    }
}

// Pads b with zeros to a multiple of a.
inline void PadTo(Bytes& b, size_t a)
{
    while (b.size() % a != 0)
        b.push_back(0);
}

// A stream of the head section and one section written from a.
template <class TSection>
Bytes WriteSection(const Brask::Codec::SCodec& codec, const Brask::Codec::CAttributes& a)
{
    Brask::Codec::CBinStreamMemory s;
    const Brask::Codec::VQ1::SMetric& m = Brask::Codec::VQ1::GetEncodeMetric(codec);
    Brask::Codec::VQ1::CSectionVSMP(a).Write(codec, m, &s);
    TSection(a).Write(codec, m, &s);
    return StreamBytes(s);
}

// Reads one section of the bytes into a.
template <class TSection>
Brask::Codec::VQ1::ESectionResult ReadSection(const Brask::Codec::SCodec& codec, const Bytes& b,
                                              Brask::Codec::CAttributes* a)
{
    auto s = MakeStream(b);
    return TSection(a).Read(codec, Brask::Codec::VQ1::GetEncodeMetric(codec), *s);
}

} // namespace SectionTest
