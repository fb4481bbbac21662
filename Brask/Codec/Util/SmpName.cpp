#include "Brask/Codec/Util/SmpName.h"

#include <wx/filename.h>

namespace Brask {
namespace Codec {
namespace Util {

namespace {

bool IsDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

unsigned DigitValue(wxUniChar c)
{
    return static_cast<unsigned>(c.GetValue() - '0');
}

// The character n places from the end (1 = last), a blank before the start.
wxUniChar FromEnd(const wxString& s, size_t n)
{
    return n <= s.length() ? s[s.length() - n] : wxUniChar(' ');
}

void CutAndTrim(wxString& s, size_t count)
{
    s.Truncate(s.length() >= count ? s.length() - count : 0);
    s.Trim(true);
}

// "x.y" at the end: first = x, second = 10 * y; the suffix is cut only when y
// is a digit. Shared by both rules.
void ReadPointOne(wxString& part, wxUniChar a, wxUniChar c, unsigned& first, unsigned& second)
{
    if (IsDigit(a))
        first = DigitValue(a);
    if (IsDigit(c)) {
        second = 10 * DigitValue(c);
        CutAndTrim(part, 3);
    }
}

// "d.bc" at the end: first = d, second = 10 * b + c when both are digits; the
// four characters are cut in any case. Shared by both rules.
void ReadPointTwo(wxString& part, wxUniChar b, wxUniChar c, unsigned& first, unsigned& second)
{
    const wxUniChar d = FromEnd(part, 4);
    if (IsDigit(d))
        first = DigitValue(d);
    if (IsDigit(b) && IsDigit(c))
        second = 10 * DigitValue(b) + DigitValue(c);
    CutAndTrim(part, 4);
}

} // namespace

bool S_SplitSmpName_v1_2(const wxString& text, wxString& part1, wxString& part2, wxString& part3, unsigned& first,
                         unsigned& second)
{
    const size_t u1 = text.find('_');
    part1 = text.substr(0, u1);
    if (u1 == wxString::npos)
        return false;

    const wxString rest = text.substr(u1 + 1);
    const size_t u2 = rest.find('_');
    part2 = rest.substr(0, u2);
    if (u2 == wxString::npos)
        return true;

    part3 = rest.substr(u2 + 1);
    part3.Trim(true);
    const size_t n = part3.length();
    if (n < 2)
        return true;

    const wxUniChar a = FromEnd(part3, 3);
    const wxUniChar b = FromEnd(part3, 2);
    const wxUniChar c = FromEnd(part3, 1);
    if (b == '.') {
        ReadPointOne(part3, a, c, first, second);
    } else if (b == 'V' || b == 'v') {
        first = 1;
        if (IsDigit(c)) {
            second = 10 * DigitValue(c);
            CutAndTrim(part3, 2);
        }
    } else if (n > 3 && a == '.') {
        ReadPointTwo(part3, b, c, first, second);
    }
    return true;
}

bool S_SplitSmpName_v3(const wxString& text, wxString& part1, wxString& part2, unsigned& first, unsigned& second)
{
    const size_t u1 = text.find('_');
    part1 = text.substr(0, u1);
    if (u1 == wxString::npos)
        return false;

    part2 = text.substr(u1 + 1);
    const size_t n = part2.length();
    if (n < 3)
        return true;

    const wxUniChar a = FromEnd(part2, 3);
    const wxUniChar b = FromEnd(part2, 2);
    const wxUniChar c = FromEnd(part2, 1);
    if (b == '.')
        ReadPointOne(part2, a, c, first, second);
    else if (n > 3 && a == '.')
        ReadPointTwo(part2, b, c, first, second);
    return true;
}

bool SmpName_Split(const wxString& name, wxString& part1, wxString& part2, wxString& part3, unsigned& first,
                   unsigned& second)
{
    wxString s = name;

    const wxFileName parsed(s, wxPATH_NATIVE);
    if (parsed.GetExt().CmpNoCase("vsmp") == 0 || parsed.GetExt().CmpNoCase("vsmp3") == 0)
        s = parsed.GetName();

    // A lone version after the only underscore ("Grand_v2") gets an empty
    // middle part, so that the three-part rule reads the 'v' version.
    const size_t len = s.length();
    if (len > 2 && s[len - 3] == '_' && s[len - 2] == 'v' && IsDigit(s[len - 1]) && s.Freq('_') == 1)
        s = s.substr(0, len - 3) + "_ _" + s.substr(len - 2);

    switch (s.Freq('_')) {
    case 1: S_SplitSmpName_v3(s, part1, part3, first, second); break;
    case 2: S_SplitSmpName_v1_2(s, part1, part2, part3, first, second); break;
    default: part1 = name; break;
    }
    return true;
}

} // namespace Util
} // namespace Codec
} // namespace Brask
