// A container is loaded from its file (LoadVektFile) or found in its bytes held
// in memory (FindVektPayload, the result check's way): both make the same
// checks, so they accept and refuse the same containers and give the same
// payload and header.
#include "Brask/Codec/Util/VektFile.h"

#include "ContainerBytes.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Brask::Codec::CBinStreamMemory;
using Brask::Codec::Util::FindVektPayload;
using Brask::Codec::Util::LoadVektFile;
using Brask::Codec::Util::SVektPayload;
using Brask::FileStream::CBINHeader;
using namespace ContainerBytes;
using VektoraTest::CScratchDir;
using VektoraTest::WriteFileBytes;

namespace {

struct SCase {
    std::string what;
    Bytes container;
    bool accepted;
    Bytes payload; // when accepted
};

std::vector<SCase> Cases()
{
    std::vector<SCase> cases;
    SBinFields fields;
    fields.category = 0x0302;
    fields.version = 0x300;
    const Bytes payload = Payload(40);
    const Bytes v0 = MakeBinV0(payload, fields);
    const Bytes v1 = MakeBinV1(Payload(30), fields);
    cases.push_back({"version 0", v0, true, payload});
    cases.push_back({"version 0, empty payload", MakeBinV0({}, fields), true, {}});
    cases.push_back({"version 1", v1, true, Payload(30)});
    Bytes reserved = v1;
    reserved[30] ^= 0xFF; // not covered by the payload's check value
    cases.push_back({"version 1, reserved byte changed", reserved, true, Payload(30)});

    // Any one changed byte of a version 0 container: header, payload, footer.
    for (size_t at = 0; at < v0.size(); ++at) {
        Bytes bad = v0;
        bad[at] ^= 0x10;
        cases.push_back({"version 0, byte " + std::to_string(at) + " changed", bad, false, {}});
    }
    for (const size_t at : {size_t(44), size_t(73)}) {
        Bytes bad = v1;
        bad[at] ^= 0x10;
        cases.push_back({"version 1, payload byte " + std::to_string(at) + " changed", bad, false, {}});
    }
    for (const size_t size : {0, 1, 25})
        cases.push_back({"short: " + std::to_string(size) + " bytes", Bytes(v0.begin(), v0.begin() + size), false, {}});
    cases.push_back({"version 1 cut inside its header", Bytes(v1.begin(), v1.begin() + 43), false, {}});
    cases.push_back({"version 0 without its last byte", Bytes(v0.begin(), v0.end() - 1), false, {}});
    Bytes version = v0;
    version[4] = 2;
    cases.push_back({"unknown header version", version, false, {}});
    cases.push_back({"text", Bytes(40, 'a'), false, {}});
    return cases;
}

} // namespace

TEST(VektFileLoad, FileAndMemoryLoadsAcceptAndRefuseTheSameContainers)
{
    CScratchDir scratch;
    const std::string path = scratch.File("c.vsmp");
    for (const SCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(path, c.container);
        CBINHeader fromFile;
        const std::unique_ptr<CBinStreamMemory> loaded = LoadVektFile(W(path), &fromFile);
        CBINHeader inMemory;
        SVektPayload found;
        const bool accepted = FindVektPayload(c.container.data(), c.container.size(), found, &inMemory);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(loaded != nullptr, c.accepted);
        if (!accepted) {
            EXPECT_EQ(found.bytes, nullptr);
            EXPECT_EQ(found.size, 0);
            continue;
        }
        // The payload is read where it lies in the container's bytes.
        EXPECT_EQ(found.bytes, c.container.data() + inMemory.GetHeaderSize());
        EXPECT_EQ(Bytes(found.bytes, found.bytes + found.size), c.payload);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(Bytes(loaded->GetBuffer(), loaded->GetBuffer() + loaded->GetSize()), c.payload);
        EXPECT_EQ(inMemory.headerVersion, fromFile.headerVersion);
        EXPECT_EQ(inMemory.version, fromFile.version);
        EXPECT_EQ(inMemory.category, fromFile.category);
        EXPECT_EQ(inMemory.category, 0x0302u);
    }
}
