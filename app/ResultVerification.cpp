#include "ResultVerification.h"

#include "Brask/Transcode/Verifier.h"
#include "TranscodeController.h"

void EnableResultVerification(CTranscode& controller,
                              const std::function<void(Brask::Codec::Util::SInstrument& decoded)>& inspect)
{
    controller.SetResultCheck(
        [inspect](const Brask::Transcode::SWrittenResult& r) { return Brask::Transcode::VerifyResult(r, inspect); });
}
