/*
 * Fills the attribute records: it copies names into a fixed-width field, keeps its own copy of a
 * program's binary block, and creates the optional records.
 */
#include "Brask/Codec/Attributes.h"

#include <cstring>

namespace Brask {
namespace Codec {

void SProgramAttributes::SetName(const char* text)
{
    // strncpy semantics: stop at the terminator, pad with NULs.
    int i = 0;
    if (text != nullptr) {
        // For "unnamed", seven bytes are copied and the other 25 become NUL; a null text leaves
        // all 32 bytes NUL.
        for (; i < kNameLen && text[i] != '\0'; ++i)
            name[i] = text[i];
    }
    for (; i < kNameLen; ++i)
        name[i] = '\0';
}

void SProgramAttributes::SetBinary(const void* data, int size)
{
    if (data == nullptr || size <= 0) {
        binary.reset();
        binarySize = 0;
        return;
    }
    // The new block is built before the old one is released, so a failed allocation throws and
    // leaves the previous block in place.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[static_cast<size_t>(size)]);
    std::memcpy(copy.get(), data, static_cast<size_t>(size));
    binary = std::move(copy);
    binarySize = size;
}

SCategoryAttributes* CAttributes::AddCategory()
{
    m_category = std::make_unique<SCategoryAttributes>();
    return m_category.get();
}

SProgramAttributes* CAttributes::AddProgram()
{
    m_program = std::make_unique<SProgramAttributes>();
    return m_program.get();
}

Pexa::VektSmp::SPreset7* CAttributes::AddPreset()
{
    m_preset = std::make_unique<Pexa::VektSmp::SPreset7>();
    return m_preset.get();
}

SMetaAttributes* CAttributes::AddMeta()
{
    m_meta = std::make_unique<SMetaAttributes>();
    return m_meta.get();
}

} // namespace Codec
} // namespace Brask
