// vektora-cli convert as a process on 30 and on 300 small generated
// instruments: the peak resident memory of the 300-file run stays within 20 %
// of the 30-file run's (files are converted one after another and each one's
// memory is given back), and every result is written and verified (the run's
// default verification; exit status 0). The program asks for huge pages for
// its heap; the runs are measured without them (the setting passes to the
// child), since resident memory counted in 2 MiB steps varies by a step or
// two from run to run.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/InstrumentFactory.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using VektoraTest::CScratchDir;

struct SRun {
    int status = -1;
    long peakKiB = 0;
};

// Runs the program with the arguments, its output to the file; waits for it
// and takes its own peak resident memory from the kernel's account of it.
SRun RunMeasured(const std::vector<std::string>& args, const std::string& log)
{
    std::vector<char*> argv;
    std::string program = VEKTORA_CLI_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    SRun run;
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakKiB = usage.ru_maxrss;
    }
    return run;
}

// count small instruments of format 1 or 2 (three strokes: mono and stereo,
// looped and one-shot) in a new folder.
std::string MakeLibrary(const CScratchDir& scratch, const std::string& name, unsigned count)
{
    const std::string dir = scratch.File(name);
    fs::create_directories(dir);
    for (unsigned i = 0; i < count; ++i) {
        VektoraTest::SStrokeShape mono;
        mono.frames = 900 + static_cast<int>(i % 7) * 50;
        VektoraTest::SStrokeShape stereo;
        stereo.channels = 2;
        stereo.frames = 1200;
        stereo.loopBeginFrame = 400;
        VektoraTest::SStrokeShape shortOne;
        shortOne.frames = 300;
        VektoraTest::SInstrumentData instrument;
        VektoraTest::SynthesizeInstrument({mono, stereo, shortOne}, instrument, i + 1);
        VektoraTest::WriteInstrumentFile(dir + "/Inst" + std::to_string(i) + ".vsmp", instrument,
                                         Brask::Codec::SCodec(i % 2 ? 2 : 1, 1));
    }
    return dir;
}

size_t CountResults(const std::string& dir)
{
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir + "/vsmp3"))
        n += entry.path().extension() == ".vsmp3" ? 1 : 0;
    return n;
}

} // namespace

TEST(LoadConvert, PeakMemoryDoesNotGrowWithTheNumberOfFiles)
{
    CScratchDir scratch;
    const std::string small = MakeLibrary(scratch, "small", 30);
    const std::string large = MakeLibrary(scratch, "large", 300);

    const SRun first = RunMeasured({"convert", "--quiet", small}, scratch.File("small.log"));
    ASSERT_EQ(first.status, 0) << VektoraTest::ReadFileBytes(scratch.File("small.log")).size();
    EXPECT_EQ(CountResults(small), 30u);

    const SRun second = RunMeasured({"convert", "--quiet", large}, scratch.File("large.log"));
    const std::vector<uint8_t> log = VektoraTest::ReadFileBytes(scratch.File("large.log"));
    ASSERT_EQ(second.status, 0) << std::string(log.begin(), log.end());
    EXPECT_EQ(CountResults(large), 300u);

    std::printf("peak resident memory: 30 files %ld KiB, 300 files %ld KiB\n", first.peakKiB, second.peakKiB);
    ASSERT_GT(first.peakKiB, 0);
    EXPECT_LE(second.peakKiB, first.peakKiB * 12 / 10)
        << "30 files: " << first.peakKiB << " KiB, 300 files: " << second.peakKiB << " KiB";
}
