#include "TestHook.h"

#include <cstdio>
#include <cstdlib>

namespace TestHook {

namespace {

const char* StatusFile()
{
    static const char* const path = std::getenv("VEKTORA_TEST_STATUS_FILE");
    return path && *path ? path : nullptr;
}

} // namespace

bool IsOn()
{
    return StatusFile() != nullptr;
}

void Record(const wxString& event, const wxString& a, const wxString& b, const wxString& c)
{
    const char* path = StatusFile();
    if (!path)
        return;
    wxString line = event;
    for (const wxString* field : {&a, &b, &c}) {
        if (field->empty())
            continue;
        wxString escaped = *field;
        escaped.Replace("\t", "\\t"); // tabs separate the fields
        line += "\t" + escaped;
    }
    line.Replace("\n", "\\n");
    line += "\n";
    // Opened for each line, so that a reader sees every line once written.
    if (std::FILE* file = std::fopen(path, "ab")) {
        const wxScopedCharBuffer utf8 = line.utf8_str();
        std::fwrite(utf8.data(), 1, utf8.length(), file);
        std::fclose(file);
    }
}

} // namespace TestHook
