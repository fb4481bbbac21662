// Recorders for the pipeline's call-backs and small file helpers shared by the
// pipeline tests.
#pragma once

#include "Brask/Codec/Util/DecodeMultiThreaded.h"
#include "Brask/Codec/Util/EncodeMultiThreaded.h"
#include "Brask/Transcode/Transcode.h"
#include "common/EventLoopRunner.h"
#include "common/TestSupport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace PipelineTest {

using Brask::Codec::Util::EResult;
using Brask::Transcode::ITranscode;

// Results are kept in arrival order, and onCompleted, if set, runs after each one is stored.
class CDecodeRecorder : public Brask::Codec::Util::INotifyDecode {
public:
    void OnDecodeCompleted(EResult result) override
    {
        results.push_back(result);
        if (onCompleted)
            onCompleted();
    }
    std::vector<EResult> results;
    std::function<void()> onCompleted;
};

// Progress percents are recorded, status text is dropped, and log lines are only counted.
class CEncodeRecorder : public Brask::Codec::Util::INotifyEncode, public Brask::Codec::Util::IProgress {
public:
    void OnEncodeCompleted(EResult result) override
    {
        results.push_back(result);
        if (onCompleted)
            onCompleted();
    }
    void OnProgress(unsigned percent) override { progress.push_back(percent); }
    void OnSetStatus(const wxString& /*text*/) override {}
    void OnLog(const wxString& /*text*/) override { ++logs; }

    std::vector<EResult> results;
    std::vector<unsigned> progress;
    // logs is a std::atomic, so its count can be read from another thread without a data race.
    std::atomic<int> logs{0};
    std::function<void()> onCompleted;
};

// Each callback has its own list. events holds all three kinds in arrival order as "completed N",
// "progress N" or "error N", where N is the code's int value.
class CTranscodeRecorder : public ITranscode {
public:
    void OnTranscodeCompleted(EResult result, const Brask::Codec::Util::SDetails& d) override
    {
        completed.push_back(result);
        // details holds only the latest completion's details.
        details = d;
        events.push_back("completed " + std::to_string(static_cast<int>(result)));
        if (onCompleted)
            onCompleted();
    }
    void OnTranscodeProgress(unsigned percent) override
    {
        progress.push_back(percent);
        events.push_back("progress " + std::to_string(percent));
    }
    void OnTranscodeError(EResult result, const wxString& text) override
    {
        errors.push_back(result);
        // The error text is kept as UTF-8, so tests can compare it with plain string literals.
        errorTexts.push_back(text.ToStdString(wxConvUTF8));
        events.push_back("error " + std::to_string(static_cast<int>(result)));
    }

    std::vector<EResult> completed;
    std::vector<unsigned> progress;
    std::vector<EResult> errors;
    std::vector<std::string> errorTexts;
    std::vector<std::string> events;
    Brask::Codec::Util::SDetails details;
    std::function<void()> onCompleted;
};

inline wxString W(const std::string& s)
{
    return wxString::FromUTF8(s);
}

// S turns a wxString back into UTF-8 text, so EXPECT_EQ can compare it with a literal.
inline std::string S(const wxString& s)
{
    return s.ToStdString(wxConvUTF8);
}

// The names in a folder (not recursive), sorted.
std::vector<std::string> ListDir(const std::string& path);

// Waits until the condition holds, dispatching events (20 s at most).
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    // Returns RunEventLoopUntil's result, which tests wrap in ASSERT_TRUE.
    return VektoraTest::RunEventLoopUntil(done, timeout);
}

// Runs the event loop a little, for events that must not come.
inline void Settle(std::chrono::milliseconds duration = std::chrono::milliseconds(150))
{
    VektoraTest::RunEventLoopFor(duration);
}

// Calls action on another thread after a delay; joined on destruction.
class CLater {
public:
    // The thread starts in the constructor with copies of delay and action. The destructor joins
    // it, so destruction blocks until the action has run, and a copy, which would need a second
    // join, is deleted.
    CLater(std::chrono::milliseconds delay, std::function<void()> action)
        : m_thread([delay, action] {
              std::this_thread::sleep_for(delay);
              action();
          })
    {
    }
    ~CLater() { m_thread.join(); }
    CLater(const CLater&) = delete;
    CLater& operator=(const CLater&) = delete;

private:
    std::thread m_thread;
};

} // namespace PipelineTest
