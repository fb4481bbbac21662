/*
 * Implements the header version lookup and the locked counters of CProgress. Every public
 * CProgress member takes m_lock, so encoder threads can report bytes and block statistics at the
 * same time as the GUI thread reads them. ResetLocked holds the shared reset steps and expects its
 * caller to hold the lock already.
 */
#include "Brask/Codec/SmpCodec.h"

#include <algorithm>

namespace Brask {
namespace Codec {

int GetBinHdrVersion(const SCodec& codec, int revision)
{
    switch (codec.format) {
    case Pexa::VektSmp::kFormat1: return 8;
    // Example: revision 3 gives 203 for format 2 and 303 for format 3; format 1 ignores the
    // revision.
    case Pexa::VektSmp::kFormat2: return 200 + revision;
    case Pexa::VektSmp::kFormat3: return 300 + revision;
    default: return 0;
    }
}

void CProgress::ResetLocked()
{
    m_consumedBytes = 0;
    m_producedBytes = 0;
    m_minDensity = kInitialMinDensity;
    m_maxDensity = 0.0;
    std::fill(std::begin(m_histBitWidth), std::end(m_histBitWidth), 0u);
    std::fill(std::begin(m_histFltOrder), std::end(m_histFltOrder), 0u);
}

void CProgress::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ResetLocked();
}

void CProgress::SetProducedBytes(uint64_t bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_producedBytes = bytes;
}

void CProgress::AddProducedBytes(uint64_t bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_producedBytes += bytes;
}

void CProgress::AddConsumedBytes(uint64_t bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_consumedBytes += bytes;
}

uint64_t CProgress::GetProducedBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_producedBytes;
}

uint64_t CProgress::GetConsumedBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_consumedBytes;
}

double CProgress::GetCompression() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // This keeps an encode with no input from dividing by zero; 250 bytes produced from 1000
    // consumed gives 25.
    if (m_consumedBytes == 0)
        return 0.0;
    return static_cast<double>(m_producedBytes) / static_cast<double>(m_consumedBytes) * 100.0;
}

void CProgress::GetCodingDensity(double& minDensity, double& maxDensity) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    minDensity = m_minDensity;
    maxDensity = m_maxDensity;
}

void CProgress::GetHistBitWidth(unsigned& count, unsigned* histogram) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    count = kBitWidthBins;
    std::copy(std::begin(m_histBitWidth), std::end(m_histBitWidth), histogram);
}

void CProgress::GetHistFltOrder(unsigned& count, unsigned* histogram) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    count = kFltOrderBins;
    std::copy(std::begin(m_histFltOrder), std::end(m_histFltOrder), histogram);
}

void CProgress::AddBlockStats(const SBlockStats& stats)
{
    // Because of the else, a block that lowers the minimum leaves the maximum alone: densities 3
    // then 2 leave min 2 and max 0, and a third block of 5 raises max to 5.
    std::lock_guard<std::mutex> guard(m_lock);
    // A value that lowers the minimum is not compared with the maximum.
    if (stats.density < m_minDensity)
        m_minDensity = stats.density;
    else if (stats.density > m_maxDensity)
        m_maxDensity = stats.density;
    // Bit width w is counted in bin w - 1, so widths 1 to 15 use bins 0 to 14; widths outside that
    // range, 0 included, are not counted.
    if (stats.bitWidth >= 1 && stats.bitWidth <= static_cast<int>(kBitWidthBins))
        ++m_histBitWidth[stats.bitWidth - 1];
    if (stats.filterOrder >= 0 && stats.filterOrder < static_cast<int>(kFltOrderBins))
        ++m_histFltOrder[stats.filterOrder];
}

} // namespace Codec
} // namespace Brask
