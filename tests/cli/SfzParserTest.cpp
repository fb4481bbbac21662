// The SFZ subset: headers and what a region inherits, opcodes over lines,
// paths with blanks, comments, includes, unknown opcodes, errors with their
// lines; and the key names SFZ files and sample file names use.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/NoteName.h"
#include "cli/SfzParser.h"

namespace {

using VektoraCli::ParseSfz;
using VektoraCli::SSfzDocument;

// Includes come from this table, by the path #include writes.
bool Parse(const std::string& text, SSfzDocument& doc, std::string& error,
           const std::map<std::string, std::string>& files = {})
{
    // Parses the text under the name t.sfz, so errors read "t.sfz:line: ...". The include reader
    // looks each path up in files and returns false for any path not there, which the parser
    // reports as a file that cannot be read.
    return ParseSfz(
        text, "t.sfz",
        [&](const std::string& path, std::string& out) {
            const auto found = files.find(path);
            if (found == files.end())
                return false;
            out = found->second;
            return true;
        },
        doc, error);
}

// "opcode=value" pairs of each region, "-" for an opcode that must be absent.
struct SCase {
    const char* name;
    std::string text;
    // One map per expected region, in order; only the opcodes listed in it are checked.
    std::vector<std::map<std::string, std::string>> regions;
    // The expected unknown opcode names, sorted and without duplicates.
    std::vector<std::string> unknown;
    // How many warnings the parser must give.
    size_t warnings;
};

TEST(SfzParser, RegionsTakeTheirOpcodesAndThoseOfTheirHeaders)
{
    // The cases cover inheritance from <global>, <master> and <group>, resets by a new header,
    // comments, blanks in paths, loop opcode aliases, unknown opcodes, skipped headers and
    // #define.
    const std::vector<SCase> cases = {
        {"one region", "<region> sample=a.wav key=60", {{{"sample", "a.wav"}, {"key", "60"}}}, {}, 0},
        {"global and group reach every region; the region's own win",
         "<global> volume=-3 <group> lokey=c4 hivel=90\n<region> sample=a.wav\n<region> sample=b.wav lokey=d4",
         {{{"volume", "-3"}, {"lokey", "c4"}, {"hivel", "90"}}, {{"volume", "-3"}, {"lokey", "d4"}}},
         {},
         0},
        {"a new group forgets the last one's opcodes",
         "<group> hivel=50 <region> sample=a.wav <group> <region> sample=b.wav",
         {{{"hivel", "50"}}, {{"hivel", "-"}}},
         {},
         0},
        {"a new global forgets master and group too",
         "<global> tune=5 <master> transpose=2 <group> lovel=3 <region> sample=a.wav <global> <region> sample=b.wav",
         {{{"tune", "5"}, {"transpose", "2"}, {"lovel", "3"}}, {{"tune", "-"}, {"transpose", "-"}, {"lovel", "-"}}},
         {},
         0},
        {"opcodes run on over lines; comments of both kinds",
         "// heading\n<region> /* a\nblock */ sample=x.wav // tail\n  key=62\nloop_mode=one_shot",
         {{{"sample", "x.wav"}, {"key", "62"}, {"loop_mode", "one_shot"}}},
         {},
         0},
        {"paths hold blanks up to the next opcode, header or comment",
         "<region> sample=My Piano C4.wav lokey=60\n<region> sample=b c.wav<region> sample=d.wav // x",
         {{{"sample", "My Piano C4.wav"}, {"lokey", "60"}}, {{"sample", "b c.wav"}}, {{"sample", "d.wav"}}},
         {},
         0},
        {"loopstart, loopend and loopmode are the loop_ opcodes",
         "<region> sample=a.wav loopstart=10 loopend=20 loopmode=loop_continuous",
         {{{"loop_start", "10"}, {"loop_end", "20"}, {"loop_mode", "loop_continuous"}}},
         {},
         0},
        {"unknown opcodes are listed once, sorted, and dropped",
         "<control> set_cc1=0 <region> sample=a.wav ampeg_release=1 <region> sample=b.wav ampeg_release=2 cutoff=9",
         {{{"ampeg_release", "-"}}, {{"cutoff", "-"}}},
         {"ampeg_release", "cutoff", "set_cc1"},
         0},
        {"other headers are skipped with their opcodes, one warning each",
         "<effect> type=lofi <region> sample=a.wav <effect> bus=fx1 <curve> v000=0",
         {{{"sample", "a.wav"}}},
         {},
         2},
        {"opcodes before any header are ignored with a warning",
         "volume=3 <region> sample=a.wav",
         {{{"volume", "-"}}},
         {},
         1},
        {"#define is not supported: warned and skipped", "#define $KEY 60\n<region> sample=a.wav", {{}}, {}, 1},
    };
    for (const SCase& c : cases) {
        SSfzDocument doc;
        std::string error;
        // ASSERT ends the whole test at the first case that fails to parse, because the later
        // checks would read an empty document.
        ASSERT_TRUE(Parse(c.text, doc, error)) << c.name << ": " << error;
        ASSERT_EQ(doc.regions.size(), c.regions.size()) << c.name;
        for (size_t r = 0; r < c.regions.size(); ++r) {
            for (const auto& want : c.regions[r]) {
                // Find gives the opcode's entry, with its value in text, or null when the region
                // lacks it.
                const auto* have = doc.regions[r].Find(want.first);
                // A "-" value asks that the opcode be absent, for example one that belonged to a
                // group a new header has replaced.
                if (want.second == "-")
                    EXPECT_EQ(have, nullptr) << c.name << ": region " << r << " " << want.first;
                else
                    EXPECT_EQ(have ? have->text : "(none)", want.second) << c.name << ": region " << r;
            }
        }
        EXPECT_EQ(doc.unknownOpcodes, c.unknown) << c.name;
        EXPECT_EQ(doc.warnings.size(), c.warnings) << c.name;
    }
}

TEST(SfzParser, ControlDefaultPathAndWhereValuesStand)
{
    SSfzDocument doc;
    std::string error;
    ASSERT_TRUE(Parse("<control> default_path=Sub Dir\\\n\n<region>\nsample=a.wav\n<control>\n<region> sample=b.wav",
                      doc, error))
        << error;
    ASSERT_EQ(doc.regions.size(), 2u);
    EXPECT_EQ(doc.regions[0].defaultPath, "Sub Dir\\");
    EXPECT_EQ(doc.regions[0].line, 3);
    EXPECT_EQ(doc.regions[0].Find("sample")->line, 4);
    EXPECT_EQ(doc.regions[1].defaultPath, "") << "a new <control> starts afresh";
}

TEST(SfzParser, IncludesInsertTheirTextWhereTheyStand)
{
    // common.sfz includes deeper/keys.sfz, whose lokey stands before its <region> and so joins the
    // group opened in common.sfz. self.sfz includes itself directly; a.sfz and b.sfz include each
    // other.
    const std::map<std::string, std::string> files = {
        {"common.sfz", "<group> volume=-6\n#include \"deeper/keys.sfz\"\n"},
        {"deeper/keys.sfz", "lokey=c4\n<region> sample=in.wav"},
        {"self.sfz", "#include \"self.sfz\""},
        {"a.sfz", "#include \"b.sfz\""},
        {"b.sfz", "<region> sample=x.wav #include \"a.sfz\""},
    };
    SSfzDocument doc;
    std::string error;
    // common.sfz is included twice, before and after a region of t.sfz, which gives three regions.
    ASSERT_TRUE(Parse("#include \"common.sfz\"\n<region> sample=b.wav\n#include \"common.sfz\"", doc, error, files))
        << error;
    ASSERT_EQ(doc.regions.size(), 3u);
    EXPECT_EQ(doc.regions[0].Find("sample")->text, "in.wav");
    EXPECT_EQ(doc.regions[0].Find("lokey")->text, "c4");
    EXPECT_EQ(doc.regions[0].Find("volume")->text, "-6");
    // A region records the file its header stands in, here the nested include.
    EXPECT_EQ(doc.regions[0].file, "deeper/keys.sfz");
    EXPECT_EQ(doc.regions[1].Find("sample")->text, "b.wav");
    EXPECT_EQ(doc.regions[1].file, "t.sfz");
    EXPECT_EQ(doc.regions[2].Find("sample")->text, "in.wav") << "the same file may be included twice";

    // An include cycle is an error naming the file that comes round again; including the same file
    // twice in sequence is not.
    EXPECT_FALSE(Parse("#include \"self.sfz\"", doc, error, files));
    EXPECT_NE(error.find("self.sfz: included again inside itself"), std::string::npos) << error;
    EXPECT_FALSE(Parse("#include \"a.sfz\"", doc, error, files));
    EXPECT_NE(error.find("a.sfz: included again inside itself"), std::string::npos) << error;
}

TEST(SfzParser, ErrorsNameTheFileAndLine)
{
    // Each error names the file and the line where the construct starts. An opcode with nothing
    // after = on its own line has no value even when the next line holds one, and an unclosed
    // comment is reported at its opening line.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<region sample=a.wav", "t.sfz:1: header '<region' is not closed"},
        {"\n\n<region> sample=", "t.sfz:3: opcode 'sample' has no value"},
        {"<region> key=\n60", "t.sfz:1: opcode 'key' has no value"},
        {"<region>\n key=60 garbage", "t.sfz:2: 'garbage' is neither a header nor an opcode"},
        {"<region> =5", "t.sfz:1: '=5' is neither a header nor an opcode"},
        {"<region>\n/* never closed\n", "t.sfz:2: comment '/*' is not closed"},
        {"#include nofile.sfz", "t.sfz:1: #include needs a path in double quotes"},
        {"#include \"a\nb\"", "t.sfz:1: #include needs a path in double quotes"},
        {"\n#include \"missing.sfz\"", "t.sfz:2: #include \"missing.sfz\": the file cannot be read"},
        {"<>", "t.sfz:1: header '<' is not closed"},
    };
    for (const auto& c : cases) {
        SSfzDocument doc;
        std::string error;
        // The parse sets error, and the whole message is compared.
        EXPECT_FALSE(Parse(c.first, doc, error)) << c.first;
        EXPECT_EQ(error, c.second) << c.first;
    }
}

TEST(NoteName, KeysAsNumbersAndNoteNames)
{
    // Note names put C4 at 60, so c-1 is 0 and g9 is 127, while g#9 and 128 fall outside 0..127.
    // Sharps and flats may cross an octave: cb4 is 59 and b#3 is 60. A name needs an octave and
    // nothing after it, and h is no note letter.
    const std::vector<std::pair<std::string, int>> cases = {
        {"60", 60},  {"0", 0},    {"127", 127}, {"128", -1}, {"c4", 60},  {"C4", 60},  {"c#4", 61},
        {"db4", 61}, {"Eb2", 39}, {"c-1", 0},   {"g9", 127}, {"g#9", -1}, {"cb4", 59}, {"b#3", 60},
        {"h4", -1},  {"c", -1},   {"c10", -1},  {"-1", -1},  {"", -1},    {"c4x", -1}, {"bb", -1},
    };
    for (const auto& c : cases) {
        int key = -1;
        // key starts at -1, and a failed parse counts as -1 whatever ParseKey leaves in it.
        const bool ok = VektoraCli::ParseKey(c.first, key);
        EXPECT_EQ(ok ? key : -1, c.second) << c.first;
    }
}

TEST(NoteName, RootKeysInFileNames)
{
    // The key comes from a part of the name between separators such as _, -, . or a blank. F#3 is
    // (3 + 1) * 12 + 6 = 54, Eb1 is 27 and A#2 is 46. Piano.wav has no key and gives -1, as does
    // 200, which is above 127.
    const std::vector<std::pair<std::string, int>> cases = {
        {"Piano_C4.wav", 60},    {"Piano_60.wav", 60},        {"Piano-F#3.wav", 54},   {"Piano_C-1.wav", 0},
        {"Piano_C4_mf.wav", 60}, {"Bass Eb1 long.wav", 27},   {"Kick_01.wav", -1},     {"Piano.wav", -1},
        {"Pad_200.wav", -1},     {"Piano_60_vel100.wav", -1}, {"Strings.A#2.wav", 46}, {"0.wav", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VektoraCli::RootKeyFromFileName(c.first), c.second) << c.first;
}

} // namespace
