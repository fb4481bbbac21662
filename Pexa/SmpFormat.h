// Identity of a sample file's inner stream: which stream format it uses and
// which target processor family (metric) its coded audio follows.
//
// Both enumerations have a fixed 32-bit underlying type: a probed stream may
// name a metric this program does not know (for example 7), and such a value
// must stay representable and travel unchanged to the metric selection, which
// maps it to the void metric.
#pragma once

#include <cstdint>

namespace Pexa {
namespace VektSmp {

// Inner stream format, told by the head section.
enum EFormat : int32_t {
    kFormatNone = 0, // not recognised
    kFormat1 = 1,    // head section "VQS" version 8
    kFormat2 = 2,    // head section "VQS" version 11
    kFormat3 = 3,    // head section "VSMP" version 30
};

// Target processor family the coded audio is laid out for.
enum EMetric : int32_t {
    kMetricVoid = 0,      // no particular target, 32-bit words
    kMetricFreescale = 1, // 24-bit words
    kMetricSharc = 2,     // 32-bit words
};

} // namespace VektSmp
} // namespace Pexa
