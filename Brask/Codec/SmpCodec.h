// The codec's shared vocabulary: the codec identity (stream format and target
// metric), the abstract encoder and decoder with the integer exceptions they
// throw, the progress and statistics sink of an encode, and the null codec for
// identities this program does not handle.
//
// Threads: SCodec is a plain value. One CProgress is shared by all encoder
// threads of a file: its counters and statistics change under its own lock and
// its quit flag is atomic (set by the GUI thread, polled by the workers).
// OnProgress and OnLog are called from worker threads; a subclass that receives
// them passes them on safely itself.
#pragma once

#include "Pexa/SmpFormat.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Brask {
namespace Codec {

class CAttributes;
struct SStrokeAttributes;
class CSmpStream;
class CBinStream;

// Codec identity: which stream format and which target metric.
struct SCodec {
    Pexa::VektSmp::EFormat format = Pexa::VektSmp::kFormatNone;
    Pexa::VektSmp::EMetric metric = Pexa::VektSmp::kMetricVoid;

    SCodec() = default;
    SCodec(Pexa::VektSmp::EFormat f, Pexa::VektSmp::EMetric m) : format(f), metric(m) {}
    // Identities also come from raw stored numbers (a probed metric may be any value).
    SCodec(int f, int m)
        : format(static_cast<Pexa::VektSmp::EFormat>(f)), metric(static_cast<Pexa::VektSmp::EMetric>(m))
    {
    }

    Pexa::VektSmp::EFormat GetFormat() const { return format; }
    Pexa::VektSmp::EMetric GetMetric() const { return metric; }

    bool operator==(const SCodec& o) const { return format == o.format && metric == o.metric; }
    bool operator!=(const SCodec& o) const { return !(*this == o); }
};

// The version number the outer container header carries for an identity:
// format 1 gives 8, format 2 200 + revision, format 3 300 + revision, else 0.
int GetBinHdrVersion(const SCodec& codec, int revision);

// Progress and statistics sink of one file's encode.
class CProgress {
public:
    static constexpr unsigned kBitWidthBins = 15; // bit widths 1 to 15
    static constexpr unsigned kFltOrderBins = 8;  // filter orders 0 to 7
    static constexpr double kInitialMinDensity = 4294967295.0;

    // One analysed block: samples per coded word (header word included),
    // filter order and bit width.
    struct SBlockStats {
        double density = 0.0;
        int filterOrder = 0;
        int bitWidth = 0;
    };

    CProgress() = default;
    // Receivers of OnProgress/OnLog are subclasses; deleting one through this
    // base must reach its destructor.
    virtual ~CProgress() = default;
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    virtual void OnProgress(double /*percent*/) {}
    virtual void OnLog(const char* /*text*/) {}

    // Everything but the quit flag back to its initial value.
    void Reset();

    void Quit() { m_quit.store(true, std::memory_order_relaxed); }
    bool IsQuit() const { return m_quit.load(std::memory_order_relaxed); }

    // Byte counts are 64-bit: a file's strokes together may pass 2^31 bytes.
    void SetProducedBytes(uint64_t bytes);
    void AddProducedBytes(uint64_t bytes);
    void AddConsumedBytes(uint64_t bytes);
    uint64_t GetProducedBytes() const;
    uint64_t GetConsumedBytes() const;

    // Produced / consumed x 100; 0 when nothing was consumed.
    double GetCompression() const;
    void GetCodingDensity(double& minDensity, double& maxDensity) const;
    // count = 15; histogram must hold kBitWidthBins entries (widths 1 to 15).
    void GetHistBitWidth(unsigned& count, unsigned* histogram) const;
    // count = 8; histogram must hold kFltOrderBins entries (orders 0 to 7).
    void GetHistFltOrder(unsigned& count, unsigned* histogram) const;

    void AddBlockStats(const SBlockStats& stats);

private:
    void ResetLocked();

    mutable std::mutex m_lock;
    uint64_t m_consumedBytes = 0;
    uint64_t m_producedBytes = 0;
    double m_minDensity = kInitialMinDensity;
    double m_maxDensity = 0.0;
    unsigned m_histBitWidth[kBitWidthBins] = {};
    unsigned m_histFltOrder[kFltOrderBins] = {};
    std::atomic<bool> m_quit{false};
};

// Encoder interface. Failures are thrown as EException values.
class CSmpEncode {
public:
    enum EException : int {
        kExpandFailed = 0,        // loop could not be padded to its granule
        kBandwidthTooLow = 1,     // blocks too sparse even at the minimum depth
        kCancelled = 2,           // quit through the progress sink
        kInvalidLoop = 3,         // invalid loop settings
        kSecondStartTooClose = 4, // second start too close to the stroke start
        kNoIntermediate = 5,      // stroke encoded before EncodeBegin prepared it
        kInvalidInput = 6,        // samples the encoder cannot take (channel count not 1 or 2)
        kTooManyZones = 7,        // the map has more zones than the target format lists (255)
        kFillTooLarge = 8,        // the meta record asks for more zero bytes than are put (256 MiB)
    };

    virtual ~CSmpEncode() = default;
    virtual void EncodeBegin(const CAttributes& attributes) = 0;
    virtual void EncodeStroke(const SStrokeAttributes& strokeAttributes, const CSmpStream& samples) = 0;
    virtual void EncodeEnd(CBinStream* output) = 0;
    // About how many bytes EncodeEnd will write, as a rule no fewer; 0 when
    // unknown. Lets a writer make room once instead of growing.
    virtual uint64_t GetEndSizeHint() const { return 0; }
};

// Decoder interface. Failures are thrown as EException values.
class CSmpDecode {
public:
    enum EException : int {
        kUnsupportedTag = 3,
        kUnsupportedVersion = 4,
        kHeadSectionFirst = 5, // 5 to 7: head section
        kHeadSectionLast = 7,
        kMapSectionFirst = 8, // 8 to 10: map section
        kMapSectionLast = 10,
        kStrokeSection = 11, // 11, 13, 14: stroke section
        kUnknown12 = 12,
        kStrokeSection13 = 13,
        kStrokeSection14 = 14,
        kParamSetFirst = 15, // 15 to 18: parameter sets
        kParamSetLast = 18,
        kDecodeFailed = 19, // the only value the VQ1 decoder throws
    };

    virtual ~CSmpDecode() = default;
    virtual void DecodeBegin(const CBinStream& input, CAttributes* attributes) = 0;
    virtual void DecodeStroke(unsigned strokeId, const CBinStream& input, SStrokeAttributes* strokeAttributes,
                              CSmpStream* samples) = 0;
    virtual void DecodeEnd(const CBinStream& input, CAttributes* attributes) = 0;
};

// The null codec: every operation returns at once and does nothing.
namespace Void {

class CEncode : public CSmpEncode {
public:
    void EncodeBegin(const CAttributes&) override {}
    void EncodeStroke(const SStrokeAttributes&, const CSmpStream&) override {}
    void EncodeEnd(CBinStream*) override {}
};

class CDecode : public CSmpDecode {
public:
    void DecodeBegin(const CBinStream&, CAttributes*) override {}
    void DecodeStroke(unsigned, const CBinStream&, SStrokeAttributes*, CSmpStream*) override {}
    void DecodeEnd(const CBinStream&, CAttributes*) override {}
};

} // namespace Void

} // namespace Codec
} // namespace Brask
