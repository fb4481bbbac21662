/*
 * Describes a decoded instrument in two forms that share one source. BuildInfo gathers the
 * container header, codec, common attributes, category, key map with zones, strokes, preset,
 * program and meta into an ordered JSON document, using a small helper per section. DumpJson
 * prints that document as indented JSON. RenderInfoText reads the same document back, key by key,
 * to write the text form, so it expects exactly the shape BuildInfo produces. Strings reaching
 * either output are filtered so that control characters are escaped and bytes that are not UTF-8
 * are replaced.
 */
#include "cli/InfoDocument.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "Pexa/SampCategory.h"
#include "cli/CliCommon.h"

namespace VektoraCli {

using nlohmann::ordered_json;
using namespace Brask::Codec;

namespace {

// Maps the codec's metric constant to the name shown beside its number; any value the switch does
// not list, negative ones included, reads "unknown".
const char* MetricName(int metric)
{
    switch (metric) {
    case Pexa::VektSmp::kMetricVoid: return "void";
    case Pexa::VektSmp::kMetricFreescale: return "Freescale";
    case Pexa::VektSmp::kMetricSharc: return "Sharc";
    default: return "unknown";
    }
}

// A stroke id is stored as an unsigned 32-bit value; the model keeps it in an int.
uint32_t StrokeId(int id)
{
    // The conversion keeps the bit pattern, so an id the model holds as -1 prints as 4294967295
    // rather than as a negative number.
    return static_cast<uint32_t>(id);
}

ordered_json CategoryJson(const SCategoryAttributes& cat, int format)
{
    // The stored main category is converted to the enum once, so every naming helper below gets
    // the same typed value; the sub category is passed as stored.
    const auto main = static_cast<Pexa::VektSmp::EMainCat>(cat.mainCategory);
    ordered_json j;
    j["main"] = cat.mainCategory;
    j["sub"] = cat.subCategory;
    // RenderInfoText reads "code" back as an unsigned and prints it as eight hex digits.
    j["code"] = Pexa::VektSmp::EncodeCategory(main, cat.subCategory);
    j["name"] = Pexa::VektSmp::GetCategoryNameLong(main, cat.subCategory, true);
    j["mainName"] = Pexa::VektSmp::GetMainCategoryName(main, false);
    j["subName"] = Pexa::VektSmp::GetSubCategoryName(main, cat.subCategory, false);
    j["shortName"] = Pexa::VektSmp::GetCategoryNameShorter(main, cat.subCategory, true);
    // Only format 2 carries the extra bytes and texts. RenderInfoText detects them by the presence
    // of "text1", so these five keys are added together or not at all.
    if (format == Pexa::VektSmp::kFormat2) {
        j["extraByte1"] = cat.extraByte1;
        j["extraByte2"] = cat.extraByte2;
        j["extraValue"] = cat.extraValue;
        j["text1"] = cat.text1;
        j["text2"] = cat.text2;
    }
    return j;
}

// Builds the key map: global level and detune, a sparse list of keys, the zones with their
// strokes, and any strokes that no zone accounts for.
ordered_json MapJson(const SMapAttributes& map)
{
    ordered_json j;
    j["globalLevel"] = map.GetGlobalLevel();
    j["globalDetune"] = map.GetGlobalDetune();
    ordered_json keys = ordered_json::array();
    for (int k = 0; k < SMapAttributes::kKeyCnt; ++k) {
        const double level = map.noteLevel[static_cast<size_t>(k)];
        const int detune = map.noteDetune[static_cast<size_t>(k)];
        // Keys with neither a level nor a detune are skipped, so an untouched map gives an empty
        // "keys" array, while key 60 with level -3.0 and detune 0 is still listed.
        if (level == 0.0 && detune == 0)
            continue;
        keys.push_back({{"key", k}, {"level", level}, {"detune", detune}});
    }
    j["keys"] = keys;

    ordered_json zones = ordered_json::array();
    const auto& strokes = map.GetStrokeList();
    // The stroke list is flat: each zone owns the next GetStrokeCnt() entries in order, and `next`
    // walks the list across zones. With zones counting 2 and 3 strokes, zone 1 takes entries 0–1
    // and zone 2 takes entries 2–4.
    size_t next = 0;
    for (const SMapAttributes::SZoneParams& zone : map.GetZoneList()) {
        ordered_json z;
        z["rootKey"] = zone.GetRootKey();
        z["noteExtend"] = zone.GetNoteExtend();
        z["zoneMode"] = static_cast<unsigned>(zone.GetZoneMode());
        ordered_json list = ordered_json::array();
        // The bound on `next` stops a zone that claims more strokes than remain from reading past
        // the list; such a zone just gets fewer strokes.
        for (unsigned i = 0; i < zone.GetStrokeCnt() && next < strokes.size(); ++i, ++next)
            list.push_back({{"id", StrokeId(strokes[next].GetId())}, {"strength", strokes[next].GetStrength()}});
        z["strokes"] = list;
        zones.push_back(z);
    }
    j["zones"] = zones;
    // Strokes the zones do not hold (formats 1 and 2 list strokes without zones
    // until they are resolved; a damaged map may hold more than its zones say).
    ordered_json loose = ordered_json::array();
    // Continues from where the zones stopped, so each stroke appears once, either in a zone or
    // here.
    for (; next < strokes.size(); ++next)
        loose.push_back({{"id", StrokeId(strokes[next].GetId())}, {"strength", strokes[next].GetStrength()}});
    // The key is left out entirely when it would be empty; RenderInfoText tests for it with
    // contains() rather than looking for an empty array.
    if (!loose.empty())
        j["strokesWithoutZone"] = loose;
    return j;
}

ordered_json StrokeJson(const SDecodedStroke& stroke)
{
    // Both pointers are dereferenced without a check, so every decoded stroke must carry
    // attributes and samples.
    const SStrokeAttributes& a = *stroke.attributes;
    const CSmpStream& s = *stroke.samples;
    const int channels = s.GetChannelCnt();
    // Stream positions count interleaved samples, and dividing by the channel count turns them
    // into frames; a channel count of 0 divides by 1 instead of by zero. A stereo stream ending at
    // 96000 gives 48000 frames, which is 1.000 s at 48000 Hz.
    const int div = channels > 0 ? channels : 1;
    const long long frames = s.GetEnd() / div;
    ordered_json j;
    j["id"] = StrokeId(a.GetID());
    j["type"] = static_cast<unsigned>(a.GetType());
    j["rootKey"] = a.GetRootKey();
    j["sampleRate"] = s.GetSampleRate();
    j["channels"] = channels;
    j["frames"] = frames;
    // A sample rate of 0 gives 0 seconds rather than a division by zero.
    j["seconds"] = s.GetSampleRate() > 0 ? static_cast<double>(frames) / s.GetSampleRate() : 0.0;
    j["secondStart"] = s.GetSecondStart() / div;
    j["loop"] = a.IsLoop();
    // Loop bounds are written only for looped strokes, and the renderer reads them only when
    // "loop" is true.
    if (a.IsLoop()) {
        j["loopBegin"] = s.GetLoopBegin() / div;
        j["loopEnd"] = s.GetLoopEnd() / div;
    }
    j["loopDecay"] = {{"enabled", a.IsLoopDecayEnabled()}, {"seconds", a.GetLoopDecay()}};
    j["peak"] = s.GetSrcPeak();
    j["level"] = a.GetLevel();
    return j;
}

ordered_json ProgramJson(const SProgramAttributes& p)
{
    // The name field has a fixed size and need not end in a NUL, so the length is counted up to
    // the first NUL or the array's size, whichever comes first.
    size_t len = 0;
    while (len < sizeof p.name && p.name[len] != '\0')
        ++len;
    ordered_json j;
    j["name"] = std::string(p.name, len);
    j["type"] = p.type;
    j["date"] = p.date;
    j["sourceLocation"] = {p.sourceLocation[0], p.sourceLocation[1]};
    j["category"] = p.category;
    j["binaryVersion"] = p.binaryVersion;
    j["binarySize"] = p.GetBinarySize();
    return j;
}

} // namespace

// The octave is key / 12 - 1, so key 0 is "C-1", 61 is "C#4" and 127 is "G9"; keys outside 0–127
// give "?".
std::string KeyName(int key)
{
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (key < 0 || key > 127)
        return "?";
    return std::string(kNames[key % 12]) + std::to_string(key / 12 - 1);
}

ordered_json BuildInfo(const SDecodedInstrument& in)
{
    // Sections the instrument lacks become JSON null (a default ordered_json), never an empty
    // object, so RenderInfoText can test each one with is_null.
    const CAttributes& attr = *in.attributes;
    const SCommonAttributes& common = attr.GetCommon();
    ordered_json doc;
    doc["file"] = ToUtf8(in.path);
    doc["container"] = {
        {"headerVersion", in.container.headerVersion},
        {"type", in.container.type},
        {"version", in.container.version},
        {"bank", in.container.bank},
        {"entry", in.container.entry},
        {"category", in.container.category},
        {"payloadSize", in.container.payloadSize},
    };
    // Format and metric are stored as plain ints; CategoryJson compares the same format against
    // kFormat2.
    doc["format"] = static_cast<int>(in.codec.format);
    doc["metric"] = static_cast<int>(in.codec.metric);
    doc["metricName"] = MetricName(in.codec.metric);
    // The three names go in as an array in index order 0, 1, 2, which is the order RenderInfoText
    // prints them in.
    doc["names"] = {ToUtf8(common.GetName(0)), ToUtf8(common.GetName(1)), ToUtf8(common.GetName(2))};
    doc["nameFlag"] = common.GetNameFlag();
    doc["revision"] = common.GetRevision();
    doc["editor"] = {{"version", common.GetEditorVersion()}, {"build", common.GetEditorBuild()}};
    doc["transcode"] = {{"transcoded", common.IsTranscoded()},
                        {"app", common.GetTranscodeApp()},
                        {"build", common.GetTranscodeBuild()}};
    doc["category"] = attr.HasCategory() ? CategoryJson(*attr.GetCategory(), in.codec.format) : ordered_json();
    doc["map"] = MapJson(attr.GetMap());
    ordered_json strokes = ordered_json::array();
    for (const SDecodedStroke& s : in.strokes)
        strokes.push_back(StrokeJson(s));
    doc["strokes"] = strokes;
    if (attr.HasPreset()) {
        ordered_json params = ordered_json::array();
        // Each preset parameter is copied as an unsigned 32-bit number, in stored order.
        for (uint32_t v : attr.GetPreset()->param)
            params.push_back(v);
        doc["preset"] = params;
    } else {
        doc["preset"] = nullptr;
    }
    doc["program"] = attr.HasProgram() ? ProgramJson(*attr.GetProgram()) : ordered_json();
    if (attr.HasMeta()) {
        const SMetaAttributes& m = *attr.GetMeta();
        doc["meta"] = {{"metricId", m.metricId}, {"offset", m.metaOffset}, {"fillLength", m.fillLength}};
    } else {
        doc["meta"] = nullptr;
    }
    return doc;
}

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when none starts there.
size_t Utf8Length(const std::string& text, size_t i)
{
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = at(i);
    // The lead byte decides the length: below 0x80 gives one byte, 110xxxxx two, 1110xxxx three
    // and 11110xxx four. Continuation bytes and 0xF8 and above start nothing.
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    // A sequence cut off by the end of the text counts as invalid, so no byte past the end is
    // read.
    if (n == 0 || i + n > text.size())
        return 0;
    uint32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte must be 10xxxxxx and adds six bits. For E2 82 AC this gives 0x2,
        // then 0x82, then 0x20AC, and the function returns 3.
        c = c << 6 | (at(i + k) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum of 0x80), values
    // above U+10FFFF and the UTF-16 surrogates D800–DFFF, as the UTF-8 standard requires.
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

// A text for a terminal: control characters (C0, DEL, C1) as \xNN, which a
// name could otherwise use to move the cursor or recolour the screen, and
// bytes that are not UTF-8 as U+FFFD.
std::string ForTerminal(const std::string& text)
{
    std::string out;
    char hex[8];
    // Each step consumes one whole valid sequence, or a single byte when no sequence starts there.
    // One bad byte therefore costs one replacement character, and decoding picks up again at the
    // next byte.
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8Length(text, i);
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (n == 0) {
            // These three bytes are U+FFFD encoded in UTF-8.
            out += "\xEF\xBF\xBD";
            ++i;
        } else if (n == 1 && (b < 0x20 || b == 0x7F)) {
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
            ++i;
        } else if (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[i + 1]));
            out += hex;
            i += 2;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

} // namespace

std::string DumpJson(const ordered_json& document)
{
    // JSON escapes C0 controls itself; DEL and C1 controls are legal in its
    // strings but not on a terminal, so they get their \u escapes too (they
    // occur only inside strings).
    const std::string json = document.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
    std::string out;
    char escape[8];
    for (size_t i = 0; i < json.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(json[i]);
        if (b == 0x7F) {
            out += "\\u007f";
        } else if (b == 0xC2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(json[i + 1]) < 0xA0) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(json[++i]));
            out += escape;
        } else {
            out += json[i];
        }
    }
    return out;
}

namespace {

// Strings are filtered for the terminal and printed without quotes. Any other value, arrays and
// null included, is dumped on one line, so null prints as "null".
std::string Str(const ordered_json& j)
{
    if (j.is_string())
        return ForTerminal(j.get<std::string>());
    return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string Db(double v)
{
    char text[64];
    // Two decimals, so -3 prints as "-3.00 dB".
    std::snprintf(text, sizeof text, "%.2f dB", v);
    return text;
}

std::string Seconds(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f s", v);
    return text;
}

std::string Quoted(const ordered_json& j)
{
    return "\"" + Str(j) + "\"";
}

std::string Cents(int cents)
{
    // Positive values get an explicit "+", negatives keep the minus from to_string, and zero has
    // no sign: 5 gives "+5 cents" and 0 gives "0 cents".
    return (cents > 0 ? "+" : "") + std::to_string(cents) + " cents";
}

} // namespace

// Reads the document only through the keys BuildInfo writes, so a key renamed there must be
// renamed here too; optional parts are tested with is_null or contains.
std::string RenderInfoText(const ordered_json& d)
{
    std::ostringstream o;
    const ordered_json& c = d["container"];
    char hex[16];
    // The category code is formatted before the line is written. The value 0xFFFFFFFF prints as
    // "none" instead; any other value prints as eight hex digits, such as 0x00000012.
    std::snprintf(hex, sizeof hex, "0x%08X", c["category"].get<unsigned>());
    o << "File:       " << Str(d["file"]) << "\n";
    o << "Container:  BIN header version " << Str(c["headerVersion"]) << ", type " << Quoted(c["type"]) << ", version "
      << Str(c["version"]) << ", bank " << Str(c["bank"]) << ", entry " << Str(c["entry"]) << ", category "
      << (c["category"].get<unsigned>() == 0xFFFFFFFFu ? std::string("none") : std::string(hex)) << ", payload "
      << Str(c["payloadSize"]) << " bytes\n";
    o << "Format:     " << Str(d["format"]) << ", metric " << Str(d["metric"]) << " (" << Str(d["metricName"]) << ")\n";
    o << "Names:      " << Quoted(d["names"][0]) << ", " << Quoted(d["names"][1]) << ", " << Quoted(d["names"][2])
      << (d["nameFlag"].get<bool>() ? " (flag set)" : "") << "\n";
    o << "Revision:   " << Str(d["revision"]) << "\n";
    o << "Editor:     version " << Str(d["editor"]["version"]) << ", build " << Str(d["editor"]["build"]) << "\n";
    const ordered_json& t = d["transcode"];
    o << "Transcoded: "
      << (t["transcoded"].get<bool>() ? "yes, by application " + Str(t["app"]) + " build " + Str(t["build"])
                                      : std::string("no"))
      << "\n";
    const ordered_json& cat = d["category"];
    if (cat.is_null()) {
        o << "Category:   none\n";
    } else {
        std::snprintf(hex, sizeof hex, "0x%08X", cat["code"].get<unsigned>());
        o << "Category:   " << Str(cat["name"]) << " (main " << Str(cat["main"]) << ", sub " << Str(cat["sub"])
          << ", code " << hex << ")\n";
        // The extra line appears only for format-2 categories, which are the only ones
        // CategoryJson gives a "text1".
        if (cat.contains("text1"))
            o << "            extra " << Str(cat["extraByte1"]) << ", " << Str(cat["extraByte2"]) << ", "
              << Str(cat["extraValue"]) << ", texts " << Quoted(cat["text1"]) << ", " << Quoted(cat["text2"]) << "\n";
    }
    const ordered_json& map = d["map"];
    o << "Level:      " << Db(map["globalLevel"].get<double>()) << ", detune " << Cents(map["globalDetune"].get<int>())
      << "\n";
    // Each listed key shows its name and its number, for example "key C4 (60): -3.00 dB, +5
    // cents".
    for (const ordered_json& k : map["keys"])
        o << "  key " << KeyName(k["key"].get<int>()) << " (" << Str(k["key"]) << "): " << Db(k["level"].get<double>())
          << ", " << Cents(k["detune"].get<int>()) << "\n";
    o << "Zones:      " << map["zones"].size() << "\n";
    int zoneNo = 0;
    // Zones are numbered from 1 in document order, and a stroke's strength is shown only when it
    // is not 0x7FFF.
    for (const ordered_json& z : map["zones"]) {
        o << "  zone " << ++zoneNo << ": root key " << KeyName(z["rootKey"].get<int>()) << " (" << Str(z["rootKey"])
          << "), note extend " << Str(z["noteExtend"]) << ", mode " << Str(z["zoneMode"]) << ", stroke ids";
        for (const ordered_json& s : z["strokes"])
            o << " " << Str(s["id"])
              << (s["strength"].get<int>() != 0x7FFF ? " (strength " + Str(s["strength"]) + ")" : std::string());
        o << "\n";
    }
    // Printed only when MapJson found strokes beyond those the zones hold; their strengths are not
    // shown.
    if (map.contains("strokesWithoutZone")) {
        o << "  without zone:";
        for (const ordered_json& s : map["strokesWithoutZone"])
            o << " " << Str(s["id"]);
        o << "\n";
    }
    o << "Strokes:    " << d["strokes"].size() << "\n";
    for (const ordered_json& s : d["strokes"]) {
        // One and two channels get names; any other count is printed as a number, such as "6
        // channels".
        const int channels = s["channels"].get<int>();
        o << "  stroke " << Str(s["id"]) << ": type " << Str(s["type"]) << ", root key "
          << KeyName(s["rootKey"].get<int>()) << " (" << Str(s["rootKey"]) << "), " << Str(s["sampleRate"]) << " Hz, "
          << (channels == 1       ? std::string("mono")
                  : channels == 2 ? std::string("stereo")
                                  : std::to_string(channels) + " channels")
          << ", " << Str(s["frames"]) << " frames (" << Seconds(s["seconds"].get<double>()) << ")";
        // A second start of 0 is not printed.
        if (s["secondStart"].get<long long>() != 0)
            o << ", second start " << Str(s["secondStart"]);
        if (s["loop"].get<bool>())
            o << ", loop " << Str(s["loopBegin"]) << ".." << Str(s["loopEnd"]);
        else
            o << ", one-shot";
        if (s["loopDecay"]["enabled"].get<bool>())
            o << ", loop decay " << Seconds(s["loopDecay"]["seconds"].get<double>());
        o << ", peak " << Str(s["peak"]) << ", level " << Db(s["level"].get<double>()) << "\n";
    }
    if (d["preset"].is_null()) {
        o << "Preset:     none\n";
    } else {
        // The label has one space fewer than the others because every value is printed with a
        // leading space, which keeps the columns aligned.
        o << "Preset:    ";
        for (const ordered_json& v : d["preset"])
            o << " " << Str(v);
        o << "\n";
    }
    const ordered_json& p = d["program"];
    if (p.is_null())
        o << "Program:    none\n";
    else
        o << "Program:    " << Quoted(p["name"]) << ", type " << Str(p["type"]) << ", date " << Str(p["date"])
          << ", source " << Str(p["sourceLocation"][0]) << "/" << Str(p["sourceLocation"][1]) << ", category "
          << Str(p["category"]) << ", binary version " << Str(p["binaryVersion"]) << ", " << Str(p["binarySize"])
          << " bytes\n";
    const ordered_json& m = d["meta"];
    // Unlike the other optional sections, a missing meta section prints no line at all.
    if (!m.is_null())
        o << "Meta:       metric " << Str(m["metricId"]) << ", offset " << Str(m["offset"]) << ", fill "
          << Str(m["fillLength"]) << "\n";
    return o.str();
}

} // namespace VektoraCli
