/*
 * Sets the controller's result check to a closure, holding a copy of inspect, that runs the
 * verifier on each written result.
 */
#include "ResultVerification.h"

#include "Brask/Transcode/Verifier.h"
#include "TranscodeController.h"

void EnableResultVerification(CTranscode& controller, const Brask::Codec::Util::CStrokeSink& inspect)
{
    controller.SetResultCheck(
        [inspect](const Brask::Transcode::SWrittenResult& r) { return Brask::Transcode::VerifyResult(r, inspect); });
}
