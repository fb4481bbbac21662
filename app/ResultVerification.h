// The window's conversions verify every result the way `vektora-cli convert`
// does: once a result is written completely (under its temporary name), it is
// decoded again and each stroke is compared with the source's; a result that
// does not play its source fails the file ("Verify error: ..." in the status
// line), is removed, and an earlier result of the same name stays as it was.
// So a drop on the window never reports a file as converted whose result
// differs from its source.
//
// WIRING POINT (the only place the window turns verification on): today the
// check rides on the controller's file-by-file run (SetFileByFile with a
// report that verifies each written result, stopping at the first failure).
// Once the batch takes a result check of its own, this function hands the
// same check to the window's batch instead, and nothing else in the window
// changes.
//
// Threads: GUI thread; the check runs between two files, when no stroke is
// being decoded or encoded.
#pragma once

class CTranscode;

void EnableResultVerification(CTranscode& controller);
