// Attribute model of one sample instrument: everything that describes it apart
// from the audio. Common identification, the key map with its zones and
// strokes, and the optional category, program, preset and meta records; plus
// the per-stroke record that travels with each stroke's samples and the two
// small option records handed to the codec factories.
//
// Values are held in user units (levels in dB, detunes in cents); the section
// readers and writers convert to and from the stored fixed-point forms.
//
// Threads: the decoder fills a CAttributes on one thread before any stroke job
// starts (and completes it after all have ended); while stroke jobs run the
// attributes are only read, so nothing here is locked. An SStrokeAttributes is
// touched by one worker at a time.
#pragma once

#include "Pexa/SampLib.h"

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Brask {
namespace Codec {

struct STranscodeInfo {
    unsigned app = 0; // 0: the file was never converted
    unsigned build = 0;

    STranscodeInfo() = default;
    STranscodeInfo(unsigned a, unsigned b) : app(a), build(b) {}
};

struct SCommonAttributes {
    int editorVersion = 0; // formats 1 and 2 only
    int editorBuild = 0;
    STranscodeInfo transcode;
    unsigned revision = 0; // also selects the container header version
    wxString name[3];      // at most 32 bytes each on disk
    bool nameFlag = false;

    void SetEditorVersion(int version, int build)
    {
        editorVersion = version;
        editorBuild = build;
    }
    int GetEditorVersion() const { return editorVersion; }
    int GetEditorBuild() const { return editorBuild; }

    void SetTranscodeInfo(const STranscodeInfo& info) { transcode = info; }
    bool IsTranscoded() const { return transcode.app != 0; }
    unsigned GetTranscodeApp() const { return transcode.app; }
    unsigned GetTranscodeBuild() const { return transcode.build; }

    void SetRevision(unsigned r) { revision = r; }
    unsigned GetRevision() const { return revision; }

    void SetName(const wxString& part1, const wxString& part2, const wxString& part3, bool flag)
    {
        name[0] = part1;
        name[1] = part2;
        name[2] = part3;
        nameFlag = flag;
    }
    const wxString& GetName(int part) const { return name[part]; }
    bool GetNameFlag() const { return nameFlag; }
};

struct SMapAttributes {
    static constexpr int kKeyCnt = 128;

    struct SZoneParams {
        unsigned rootKey;
        int noteExtend = 0;
        Pexa::VektSmp::EZoneMode zoneMode = Pexa::VektSmp::kZoneMode0;
        unsigned strokeCnt = 0; // maintained by SMapAttributes::AddStroke

        explicit SZoneParams(unsigned key) : rootKey(key) {}
        unsigned GetRootKey() const { return rootKey; }
        void SetNoteExtend(int v) { noteExtend = v; }
        int GetNoteExtend() const { return noteExtend; }
        void SetZoneMode(Pexa::VektSmp::EZoneMode m) { zoneMode = m; }
        Pexa::VektSmp::EZoneMode GetZoneMode() const { return zoneMode; }
        unsigned GetStrokeCnt() const { return strokeCnt; }
    };

    struct SStrokeParams {
        int id;
        double level = 0.0; // dB; stored in the map by formats 1 and 2 only
        int detune = 0;     // cents; formats 1 and 2 only
        int strength = 0x7FFF;

        explicit SStrokeParams(int strokeId) : id(strokeId) {}
        int GetId() const { return id; }
        void SetLevel(double v) { level = v; }
        double GetLevel() const { return level; }
        void SetDetune(int v) { detune = v; }
        int GetDetune() const { return detune; }
        void SetStrength(int v) { strength = v; }
        int GetStrength() const { return strength; }
    };

    double globalLevel = 0.0;
    int globalDetune = 0;
    std::array<double, kKeyCnt> noteLevel{};
    std::array<int, kKeyCnt> noteDetune{};
    std::vector<SZoneParams> zones;
    std::vector<SStrokeParams> strokes; // zone after zone

    void SetGlobalLevel(double v) { globalLevel = v; }
    double GetGlobalLevel() const { return globalLevel; }
    void SetGlobalDetune(int v) { globalDetune = v; }
    int GetGlobalDetune() const { return globalDetune; }

    // Keys outside 0..127 are ignored.
    void SetNoteLevel(int key, double v)
    {
        if (key >= 0 && key < kKeyCnt)
            noteLevel[static_cast<size_t>(key)] = v;
    }
    void SetNoteDetune(int key, int v)
    {
        if (key >= 0 && key < kKeyCnt)
            noteDetune[static_cast<size_t>(key)] = v;
    }

    void AddZone(const SZoneParams& zone) { zones.push_back(zone); }
    // Counts the stroke into the last zone, if any, then appends it.
    void AddStroke(const SStrokeParams& stroke)
    {
        if (!zones.empty())
            ++zones.back().strokeCnt;
        strokes.push_back(stroke);
    }

    const std::vector<SStrokeParams>& GetStrokeList() const { return strokes; }
    const std::vector<SZoneParams>& GetZoneList() const { return zones; }
    unsigned GetStrokeCnt() const { return static_cast<unsigned>(strokes.size()); }
    unsigned GetZoneCnt() const { return static_cast<unsigned>(zones.size()); }
};

struct SStrokeAttributes {
    int id = -1;
    Pexa::VektSmp::EStrokeType type = Pexa::VektSmp::kStrokeType0;
    int rootKey = 64;
    int detune = 0;     // cents; the stroke section stores none
    float level = 0.0f; // dB
    bool loop = false;
    float loopDecay = 0.0f; // seconds
    bool loopDecayEnabled = false;

    void SetID(int v) { id = v; }
    int GetID() const { return id; }
    void SetType(Pexa::VektSmp::EStrokeType t) { type = t; }
    Pexa::VektSmp::EStrokeType GetType() const { return type; }
    void SetRootKey(int v) { rootKey = v; }
    int GetRootKey() const { return rootKey; }
    void SetDetune(int v) { detune = v; }
    int GetDetune() const { return detune; }
    void SetLevel(double v) { level = static_cast<float>(v); }
    float GetLevel() const { return level; }
    void EnableLoop(bool on) { loop = on; }
    bool IsLoop() const { return loop; }
    void SetLoopDecay(double v) { loopDecay = static_cast<float>(v); }
    float GetLoopDecay() const { return loopDecay; }
    void EnableLoopDecay(bool on) { loopDecayEnabled = on; }
    bool IsLoopDecayEnabled() const { return loopDecayEnabled; }
};

struct SCategoryAttributes {
    static constexpr int kDefaultMainCategory = 14; // "Misc"

    int mainCategory = kDefaultMainCategory;
    uint8_t subCategory = 0;
    // Carried only by format 2.
    uint8_t extraByte1 = 0;
    uint8_t extraByte2 = 0;
    uint32_t extraValue = 0;
    std::string text1; // bytes, at most 64 written
    std::string text2;
};

// Program of a format-1 file: a name, a few numbers and an opaque binary block.
struct SProgramAttributes {
    static constexpr int kNameLen = 32;

    char name[kNameLen];
    char nameEnd = 0; // the 33rd stored name byte
    unsigned type = 0;
    int date = 0;
    int sourceLocation[2] = {-1, -1};
    int category = 0;
    int binaryVersion = 0;
    std::unique_ptr<uint8_t[]> binary;
    int binarySize = 0;

    SProgramAttributes() { SetName("unnamed"); }
    SProgramAttributes(const SProgramAttributes&) = delete;
    SProgramAttributes& operator=(const SProgramAttributes&) = delete;

    // Copies up to 32 characters and NUL-pads the rest; a 32-character name is
    // not terminated inside the field (the name-end byte follows it).
    void SetName(const char* text);
    void SetType(unsigned v) { type = v; }
    void SetDate(int v) { date = v; }
    void SetSourceLocation(int a, int b)
    {
        sourceLocation[0] = a;
        sourceLocation[1] = b;
    }
    void SetCategory(int v) { category = v; }
    void SetBinaryVersion(int v) { binaryVersion = v; }
    // Keeps its own copy of the bytes; a size of 0 or less clears the block.
    void SetBinary(const void* data, int size);
    const uint8_t* GetBinary() const { return binary.get(); }
    int GetBinarySize() const { return binarySize; }
};

struct SMetaAttributes {
    uint32_t metricId = 0;
    uint32_t metaOffset = 0; // stream offset of the meta section's header
    uint32_t fillLength = 0;
};

// Encoder options.
struct SEncodeAttributes {
    int targetBitDepth = 16;
    int noCompressMode = 0; // 1: blocks are proposed without compression
    int fixedWidthMode = 0; // 1: every block gets the widest bit width
    int normalizeMode = 0;  // CSmpInput normalise mode
};

// Decoder options: the input file's name without folder and extension.
struct SDecodeAttributes {
    wxString fileName;
};

class CAttributes {
public:
    CAttributes() = default;
    CAttributes(const CAttributes&) = delete;
    CAttributes& operator=(const CAttributes&) = delete;

    const SCommonAttributes& GetCommon() const { return m_common; }
    const SMapAttributes& GetMap() const { return m_map; }
    SCommonAttributes& AddCommon() { return m_common; }
    SMapAttributes& AddMap() { return m_map; }

    bool HasCategory() const { return m_category != nullptr; }
    bool HasProgram() const { return m_program != nullptr; }
    bool HasPreset() const { return m_preset != nullptr; }
    bool HasMeta() const { return m_meta != nullptr; }

    const SCategoryAttributes* GetCategory() const { return m_category.get(); }
    const SProgramAttributes* GetProgram() const { return m_program.get(); }
    const Pexa::VektSmp::SPreset7* GetPreset() const { return m_preset.get(); }
    const SMetaAttributes* GetMeta() const { return m_meta.get(); }

    // Each makes a record with its defaults (replacing any earlier one).
    SCategoryAttributes* AddCategory();
    SProgramAttributes* AddProgram();
    Pexa::VektSmp::SPreset7* AddPreset();
    SMetaAttributes* AddMeta();

private:
    SCommonAttributes m_common;
    SMapAttributes m_map;
    std::unique_ptr<SCategoryAttributes> m_category;
    std::unique_ptr<SProgramAttributes> m_program;
    std::unique_ptr<Pexa::VektSmp::SPreset7> m_preset;
    std::unique_ptr<SMetaAttributes> m_meta;
};

} // namespace Codec
} // namespace Brask
