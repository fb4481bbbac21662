/*
 * Turns SFZ text into regions by walking it one character at a time, recognising line breaks,
 * blanks, comments, headers, directives and NAME=VALUE pairs in that order. A header sets the
 * current scope. Each opcode is stored in the map of its level, and when a region closes its
 * opcodes are merged, with group and region values overriding master and global. #include parses
 * the included text recursively into the same state, so scopes carry across file boundaries.
 * Unsupported headers, directives and opcodes only produce warnings or the unknown list, while
 * syntax errors stop parsing with a file:line message.
 */
#include "cli/SfzParser.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace VektoraCli {

namespace {

// Nesting deeper than this is a loop the stack check missed, or no instrument.
constexpr int kMaxIncludeDepth = 32;

// The opcodes kept in regions. Any other name seen under global, master, group or region is
// recorded as unknown.
const std::set<std::string>& RegionOpcodes()
{
    static const std::set<std::string> names = {
        "sample",     "lokey",    "hikey",  "key",  "pitch_keycenter", "lovel", "hivel", "loop_mode",
        "loop_start", "loop_end", "volume", "tune", "transpose",
    };
    return names;
}

// Older spellings map to one name, so both land on the same key and whichever comes later wins.
std::string CanonicalOpcode(const std::string& name)
{
    if (name == "loopstart")
        return "loop_start";
    if (name == "loopend")
        return "loop_end";
    if (name == "loopmode")
        return "loop_mode";
    return name;
}

// Values that may hold blanks.
bool IsPathOpcode(const std::string& name)
{
    return name == "sample" || name == "default_path";
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// "<name>" at i.
bool IsHeaderAt(const std::string& text, size_t i)
{
    // Needs at least one name character and a closing '>': "<region>" qualifies, "<>" and "<
    // region>" do not. The caller ensures i is inside the text.
    if (text[i] != '<')
        return false;
    size_t j = i + 1;
    while (j < text.size() && IsNameChar(text[j]))
        ++j;
    return j > i + 1 && j < text.size() && text[j] == '>';
}

using OpcodeMap = std::map<std::string, SSfzValue>;

class CParser {
public:
    CParser(const SfzIncludeReader& read, SSfzDocument& out) : m_read(read), m_out(out) {}

    bool Parse(const std::string& text, const std::string& name, int depth, std::string& error);
    void Finish();

private:
    enum EScope {
        kNone,
        kControl,
        kGlobal,
        kMaster,
        kGroup,
        kRegion,
        kSkipped
    };

    void Header(const std::string& header, const std::string& file, int line);
    void Opcode(const std::string& name, const std::string& value, const std::string& file, int line);
    void CloseRegion();
    void Warn(const std::string& file, int line, const std::string& text)
    {
        m_out.warnings.push_back(file + ":" + std::to_string(line) + ": " + text);
    }

    const SfzIncludeReader& m_read;
    SSfzDocument& m_out;
    std::vector<std::string> m_includeStack;
    std::set<std::string> m_unknown;
    std::set<std::string> m_skippedHeaders;
    bool m_warnedOrphans = false;

    EScope m_scope = kNone;
    std::string m_defaultPath;
    OpcodeMap m_global, m_master, m_group, m_region;
    std::string m_regionFile;
    int m_regionLine = 0;
};

bool CParser::Parse(const std::string& text, const std::string& name, int depth, std::string& error)
{
    // The stack holds the names being parsed, so a file including itself, directly or through
    // others, is refused. The same file included twice in sequence is allowed, because its name is
    // popped after each parse.
    if (depth > kMaxIncludeDepth ||
        std::find(m_includeStack.begin(), m_includeStack.end(), name) != m_includeStack.end()) {
        error = name + ": included again inside itself";
        return false;
    }
    m_includeStack.push_back(name);
    const size_t n = text.size();
    size_t i = 0;
    int line = 1;
    auto fail = [&](int at, const std::string& reason) {
        error = name + ":" + std::to_string(at) + ": " + reason;
        return false;
    };
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (text.compare(i, 2, "//") == 0) {
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        if (text.compare(i, 2, "/*") == 0) {
            const int start = line;
            const size_t end = text.find("*/", i + 2);
            if (end == std::string::npos)
                return fail(start, "comment '/*' is not closed");
            // The line count moves past the newlines inside the comment, so later messages keep
            // correct line numbers.
            line += static_cast<int>(
                std::count(text.begin() + static_cast<long>(i), text.begin() + static_cast<long>(end), '\n'));
            i = end + 2;
            continue;
        }
        if (c == '<') {
            size_t j = i + 1;
            while (j < n && IsNameChar(text[j]))
                ++j;
            if (j >= n || text[j] != '>' || j == i + 1)
                return fail(line, "header '" + text.substr(i, std::min<size_t>(j - i, 40)) + "' is not closed");
            Header(text.substr(i + 1, j - i - 1), name, line);
            i = j + 1;
            continue;
        }
        if (c == '#') {
            size_t j = i + 1;
            while (j < n && IsNameChar(text[j]))
                ++j;
            const std::string directive = text.substr(i, j - i);
            if (directive == "#include") {
                while (j < n && IsBlank(text[j]))
                    ++j;
                // The path must be in double quotes, with the closing quote on the same line.
                const size_t close = j < n && text[j] == '"' ? text.find('"', j + 1) : std::string::npos;
                if (close == std::string::npos || text.find('\n', j) < close)
                    return fail(line, "#include needs a path in double quotes");
                const std::string path = text.substr(j + 1, close - j - 1);
                std::string included;
                if (!m_read(path, included))
                    return fail(line, "#include \"" + path + "\": the file cannot be read");
                // The included text is parsed into the same scopes and maps, and its errors carry
                // its own name.
                if (!Parse(included, path, depth + 1, error))
                    return false;
                i = close + 1;
                continue;
            }
            // Any other directive, such as #define, gets a warning, and the rest of its line is
            // skipped.
            Warn(name, line, directive + " is not supported; the line is ignored");
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        // NAME=VALUE
        size_t j = i;
        while (j < n && IsNameChar(text[j]))
            ++j;
        if (j == i || j >= n || text[j] != '=') {
            size_t end = i;
            while (end < n && !IsBlank(text[end]) && text[end] != '\n')
                ++end;
            return fail(line,
                        "'" + text.substr(i, std::min<size_t>(end - i, 40)) + "' is neither a header nor an opcode");
        }
        const std::string opcode = CanonicalOpcode(text.substr(i, j - i));
        size_t v = j + 1;
        size_t end = v;
        // Path values may contain blanks. For example, "sample=My Piano C4.wav lokey=60" gives "My
        // Piano C4.wav", because the scan stops at a blank that comes before NAME=.
        if (IsPathOpcode(opcode)) {
            // To the end of the line, cut before a header, a comment, a
            // directive or the next NAME=.
            while (end < n && text[end] != '\n') {
                if (IsHeaderAt(text, end))
                    break;
                if (IsBlank(text[end])) {
                    size_t k = end;
                    while (k < n && IsBlank(text[k]))
                        ++k;
                    if (k < n &&
                        (text.compare(k, 2, "//") == 0 || text.compare(k, 8, "#include") == 0 ||
                         text.compare(k, 7, "#define") == 0))
                        break;
                    size_t w = k;
                    while (w < n && IsNameChar(text[w]))
                        ++w;
                    if (w > k && w < n && text[w] == '=')
                        break;
                    // The run of blanks is skipped but stays part of the value; trailing blanks
                    // are trimmed below.
                    end = k;
                    continue;
                }
                ++end;
            }
        } else {
            // Other values end at a blank, a newline, '<' or "//", so "lokey=60<region>" gives
            // "60" and the header is read next.
            while (end < n && !IsBlank(text[end]) && text[end] != '\n' && text[end] != '<' &&
                   text.compare(end, 2, "//") != 0)
                ++end;
        }
        std::string value = text.substr(v, end - v);
        while (!value.empty() && IsBlank(value.back()))
            value.pop_back();
        if (value.empty())
            return fail(line, "opcode '" + opcode + "' has no value");
        Opcode(opcode, value, name, line);
        i = end;
    }
    m_includeStack.pop_back();
    return true;
}

void CParser::Header(const std::string& header, const std::string& file, int line)
{
    // Any header first closes an open region. Each level then clears itself and every level below
    // it, so an earlier <group>'s opcodes never reach regions under a new <master>.
    CloseRegion();
    if (header == "control") {
        m_scope = kControl;
        m_defaultPath.clear();
    } else if (header == "global") {
        m_scope = kGlobal;
        m_global.clear();
        m_master.clear();
        m_group.clear();
    } else if (header == "master") {
        m_scope = kMaster;
        m_master.clear();
        m_group.clear();
    } else if (header == "group") {
        m_scope = kGroup;
        m_group.clear();
    } else if (header == "region") {
        m_scope = kRegion;
        m_region.clear();
        m_regionFile = file;
        m_regionLine = line;
    } else {
        m_scope = kSkipped;
        // Warns only once for each unsupported header name.
        if (m_skippedHeaders.insert(header).second)
            Warn(file, line, "<" + header + "> is not supported; it is skipped with its opcodes");
    }
}

void CParser::Opcode(const std::string& name, const std::string& value, const std::string& file, int line)
{
    const SSfzValue entry{value, file, line};
    switch (m_scope) {
    case kNone:
        // Before the first header no region is open; the warning is given once, and later orphans
        // are dropped silently.
        if (!m_warnedOrphans)
            Warn(file, line, "opcodes before the first header are ignored");
        m_warnedOrphans = true;
        return;
    case kSkipped: return;
    case kControl:
        // default_path is the only opcode used from <control>; any other is reported as unknown.
        if (name == "default_path")
            m_defaultPath = value;
        else
            m_unknown.insert(name);
        return;
    default: break;
    }
    if (RegionOpcodes().count(name) == 0) {
        m_unknown.insert(name);
        return;
    }
    OpcodeMap& target = m_scope == kGlobal ? m_global
        : m_scope == kMaster               ? m_master
        : m_scope == kGroup                ? m_group
                                           : m_region;
    // A repeated opcode within one level replaces the earlier value.
    target[name] = entry;
}

void CParser::CloseRegion()
{
    if (m_scope != kRegion)
        return;
    SSfzRegion region;
    region.opcodes = m_global;
    // Merge order: global first, then master, group and region, each later level overwriting the
    // same names.
    for (const OpcodeMap* level : {&m_master, &m_group, &m_region})
        for (const auto& entry : *level)
            region.opcodes[entry.first] = entry.second;
    region.defaultPath = m_defaultPath;
    region.file = m_regionFile;
    region.line = m_regionLine;
    m_out.regions.push_back(std::move(region));
    m_scope = kNone;
    m_region.clear();
}

void CParser::Finish()
{
    CloseRegion();
    // Unknown names are collected in a set, so the list is sorted and holds each name once.
    m_out.unknownOpcodes.assign(m_unknown.begin(), m_unknown.end());
}

} // namespace

const SSfzValue* SSfzRegion::Find(const std::string& opcode) const
{
    const auto found = opcodes.find(opcode);
    return found == opcodes.end() ? nullptr : &found->second;
}

bool ParseSfz(const std::string& text, const std::string& name, const SfzIncludeReader& read, SSfzDocument& out,
              std::string& error)
{
    out = SSfzDocument();
    CParser parser(read, out);
    if (!parser.Parse(text, name, 0, error))
        return false;
    // Finish runs only after a successful parse; it closes the last region, which no following
    // header would close.
    parser.Finish();
    return true;
}

} // namespace VektoraCli
