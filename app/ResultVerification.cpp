#include "ResultVerification.h"

#include "TranscodeController.h"
#include "cli/Verifier.h"

namespace {

// Verifies each written result; reports nothing else (the window shows only
// the controller's status texts).
class CVerifyingReport : public IFileReport {
public:
    void OnFileBegin(unsigned, unsigned, const wxString&, const wxString&) override {}
    wxString OnFileWritten(const wxString& source, const wxString& target, const wxString& written) override
    {
        return VektoraCli::VerifyConversion(source, written, target);
    }
    void OnFileEnd(unsigned, unsigned, const wxString&, const wxString&, bool, const wxString&,
                   const wxString&) override
    {
    }
};

} // namespace

void EnableResultVerification(CTranscode& controller)
{
    static CVerifyingReport report; // outlives every controller
    controller.SetFileByFile(&report, false);
}
