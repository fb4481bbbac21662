// vektora-cli convert, end to end through the built program: the drop's
// collection rules and texts, results beside each source, exit codes, the
// final status text, --dry-run, --keep-going, and verification catching a
// corrupted result.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "CliRunner.h"
#include "CliTestSupport.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace VektoraCliTest;
using VektoraTest::CScratchDir;
using VektoraTest::PathExists;

// Strips the folder and only the last extension, so "dir/Piano.vsmp" gives "Piano"; every expected
// result name is built from it.
std::string Stem(const std::string& name)
{
    return fs::path(name).stem().string();
}

// Maps each source to the result name the conversion is expected to write, keeping the sources'
// order: {"A.vsmp", "B.vsmp"} gives {"A.vsmp3", "B.vsmp3"}. Callers compare the whole vector with
// a folder listing, so both lists must come in the same order.
std::vector<std::string> ResultNames(const std::vector<std::string>& sources)
{
    std::vector<std::string> r;
    for (const std::string& s : sources)
        r.push_back(Stem(s) + ".vsmp3");
    return r;
}

// The last line a stream holds.
std::string LastLine(const std::string& text)
{
    std::string t = text;
    // Trailing newlines go first, so "a\nb\n" yields "b" and not an empty line; a text without any
    // newline comes back whole.
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

void WriteText(const std::string& path, const std::string& text)
{
    VektoraTest::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(Convert, ADemoFolderConvertsWithTheWindowsFinalText)
{
    CScratchDir dir;
    // The fixtures are copied so that the results land in the scratch folder and not beside the
    // originals.
    CopyFiles(DemoDir(), dir.Path());
    // Without --quiet and with stdout not a terminal, one line per file is expected as well as the
    // final line.
    const SRun r = RunCli({"convert", dir.Path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> sources = DemoFiles();
    // The result folder vsmp3 is made inside the converted folder and holds exactly one result per
    // demo source.
    EXPECT_EQ(ListFiles(dir.File("vsmp3")), ResultNames(sources));
    EXPECT_EQ(LastLine(r.out), std::to_string(sources.size()) + " files successfully converted to .vsmp3!");
    // Not a terminal: one line per converted file.
    for (const std::string& s : sources)
        EXPECT_TRUE(Contains(r.out, dir.File(s) + " -> " + dir.File("vsmp3/" + Stem(s) + ".vsmp3"))) << r.out;
    // The progress prefix of the first file carries the total, e.g. "[1/4] " for four sources.
    EXPECT_TRUE(Contains(r.out, "[1/" + std::to_string(sources.size()) + "] "));
}

TEST(Convert, OneFileGivesTheSingularTextAndQuietPrintsNothing)
{
    CScratchDir dir;
    const std::string name = DemoFiles().front();
    CopyFiles(DemoDir(), dir.Path(), {name});
    const SRun r = RunCli({"convert", dir.File(name)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LastLine(r.out), "File successfully converted to .vsmp3!");

    // The second run converts the same source again over the first run's result; with --quiet both
    // streams stay empty, yet the result is still present.
    const SRun q = RunCli({"convert", "--quiet", dir.File(name)});
    ASSERT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(q.out, "");
    EXPECT_EQ(q.err, "");
    EXPECT_TRUE(PathExists(dir.File("vsmp3/" + Stem(name) + ".vsmp3")));
}

TEST(Convert, CollectionRulesAreTheDrops)
{
    // Sub-folders are searched, clutter is left out, the extension's case does
    // not matter, and results go beside each source.
    CScratchDir dir;
    // Five entries, of which only the first three count: two demo copies at different depths and
    // one with an upper-case extension. The name starting with "._" and the text file are left
    // out, which gives the 3 in the final line.
    const std::vector<std::string> demo = DemoFiles();
    CopyFiles(DemoDir(), dir.File("a"), {demo[0]});
    CopyFiles(DemoDir(), dir.File("a/deeper"), {demo[1]});
    fs::copy_file(fs::path(DemoDir()) / demo[2], dir.File("a/UPPER.VSMP"));
    fs::copy_file(fs::path(DemoDir()) / demo[3], dir.File("a/._clutter.vsmp"));
    WriteText(dir.File("a/notes.txt"), "not a sample");
    const SRun r = RunCli({"convert", dir.File("a")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LastLine(r.out), "3 files successfully converted to .vsmp3!");
    // UPPER.VSMP keeps its stem's case but gets the lower-case .vsmp3 extension; the expectation
    // is sorted so that its order matches the listing it is compared with.
    std::vector<std::string> expected = {"UPPER.vsmp3", Stem(demo[0]) + ".vsmp3"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFiles(dir.File("a/vsmp3")), expected);
    // demo[1] sits in a/deeper, so its result goes into a/deeper/vsmp3 and not into a/vsmp3.
    EXPECT_EQ(ListFiles(dir.File("a/deeper/vsmp3")), (std::vector<std::string>{Stem(demo[1]) + ".vsmp3"}));
}

// No drop happened: the command line says in its own words what it found.
TEST(Convert, PathsWithoutSourcesAreNamedInTheCommandLinesWords)
{
    CScratchDir dir;
    // Four folders, each a different reason for having nothing to convert: nothing at all, only
    // results, one file that is no sample, and such a file beside a result.
    fs::create_directories(dir.File("empty"));
    fs::create_directories(dir.File("done"));
    WriteText(dir.File("done/a.vsmp3"), "x");
    WriteText(dir.File("done/b.vsmp3"), "x");
    fs::create_directories(dir.File("one"));
    WriteText(dir.File("one/readme.txt"), "x");
    fs::create_directories(dir.File("mixed"));
    WriteText(dir.File("mixed/readme.txt"), "x");
    WriteText(dir.File("mixed/a.vsmp3"), "x");

    struct SCase {
        std::string path; // relative to the scratch folder, where the command runs
        std::string err;
    };
    // A file given directly and a folder holding only that file both name the file. A folder with
    // several files names the count it found, e.g. "the 2 files found". Each case exits 1 with one
    // line on stderr and nothing on stdout.
    for (const SCase& c :
         {SCase{"one/readme.txt", "one/readme.txt: not a .vsmp file"}, SCase{"one", "one/readme.txt: not a .vsmp file"},
          SCase{"done/a.vsmp3", "done/a.vsmp3: already a .vsmp3 file"},
          SCase{"done", "nothing to convert: the 2 files found are .vsmp3 files"},
          SCase{"mixed", "nothing to convert: no .vsmp file among the 2 files found"},
          SCase{"empty", "nothing to convert: no files found"}}) {
        // The scratch folder is the working directory, so the relative paths come back in the
        // messages exactly as given.
        const SRun r = RunCli({"convert", c.path}, {}, dir.Path());
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_EQ(r.err, "vektora-cli: " + c.err + "\n") << c.path;
        EXPECT_EQ(r.out, "");
        // A dry run answers with the same line.
        const SRun dry = RunCli({"convert", "--dry-run", c.path}, {}, dir.Path());
        EXPECT_EQ(dry.status, 1) << c.path;
        EXPECT_EQ(dry.err, r.err) << c.path;
    }
    // Neither the run nor the dry run made a result folder in the folder that holds only results.
    EXPECT_FALSE(PathExists(dir.File("done/vsmp3")));
}

TEST(Convert, DryRunListsThePlannedResultsAndWritesNothing)
{
    CScratchDir dir;
    CopyFiles(DemoDir(), dir.Path());
    // A dry run prints each "source -> result" pair on its own line, exits 0 and does not create
    // the vsmp3 folder.
    const SRun r = RunCli({"convert", "--dry-run", dir.Path()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& s : DemoFiles())
        EXPECT_TRUE(Contains(r.out, dir.File(s) + " -> " + dir.File("vsmp3/" + Stem(s) + ".vsmp3\n"))) << r.out;
    EXPECT_FALSE(PathExists(dir.File("vsmp3")));
}

TEST(Convert, DryRunNamesTheResultTheConversionWritesAlsoForABareFileName)
{
    CScratchDir dir;
    const std::string source = DemoFiles().front();
    CopyFiles(DemoDir(), dir.Path(), {source});
    const std::string result = dir.File("vsmp3/" + Stem(source) + ".vsmp3");

    // The source is given as a bare name relative to the working directory. The dry run prints it
    // as given, but prints the result as the path inside the scratch folder, and the real run then
    // writes exactly that path.
    const SRun dry = RunCli({"convert", "--dry-run", source}, {}, dir.Path());
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, source + " -> " + result + "\n");

    const SRun run = RunCli({"convert", source}, {}, dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(PathExists(result));
}

TEST(Convert, UsageErrorsExitWithTwoAndOneLine)
{
    CScratchDir dir;
    struct SCase {
        std::vector<std::string> args;
        std::string err;
    };
    // Every case exits 2, apart from the exit 1 of a failed conversion, with one line on stderr. A
    // path that does not exist is a usage error too.
    for (const SCase& c :
         {SCase{{"convert"}, "vektora-cli: a PATH is missing (see 'vektora-cli convert --help')\n"},
          SCase{{"convert", "--fast", dir.Path()},
                "vektora-cli: unknown option '--fast' (see 'vektora-cli convert --help')\n"},
          SCase{{"convert", dir.File("nothing")}, "vektora-cli: " + dir.File("nothing") + ": No such file or folder\n"},
          SCase{{}, "vektora-cli: a command is missing (see 'vektora-cli --help')\n"},
          SCase{{"transmogrify"}, "vektora-cli: unknown command 'transmogrify' (see 'vektora-cli --help')\n"}}) {
        const SRun r = RunCli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(Convert, HelpForEveryCommand)
{
    for (const std::string cmd : {"convert", "info", "export-wav", "demo"}) {
        const SRun r = RunCli({cmd, "--help"});
        EXPECT_EQ(r.status, 0);
        // rfind at position 0 tests for a prefix: each command's help must begin with its own
        // Usage line on stdout.
        EXPECT_EQ(r.out.rfind("Usage: vektora-cli " + cmd, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const SRun r = RunCli({"--help"});
    EXPECT_EQ(r.status, 0);
    // The top-level help lists export-wav with both of its arguments.
    EXPECT_TRUE(Contains(r.out, "export-wav FILE [OUTDIR]"));
}

// Copies of the read-only fixtures must be writable (results go beside them).
void MakeWritable(const std::string& root)
{
    // perm_options::add sets owner read and write on each entry below root and leaves the other
    // bits as they are; the iterator does not visit root itself.
    for (const auto& e : fs::recursive_directory_iterator(root))
        fs::permissions(e.path(), fs::perms::owner_write | fs::perms::owner_read, fs::perm_options::add);
}

// A sample file that is no BIN container: the conversion refuses it.
std::string MakeDamaged(const CScratchDir& dir, const std::string& name)
{
    // Text under a sample file name: collection accepts it by its extension, and decoding then
    // fails.
    const std::string path = dir.File(name);
    WriteText(path, "this is a text file named like a sample file\n");
    return path;
}

TEST(Convert, AFailureStopsTheRunWithTheFilesError)
{
    CScratchDir dir;
    const std::vector<std::string> demo = DemoFiles();
    CopyFiles(DemoDir(), dir.Path(), {demo[0], demo[1]});
    const std::string bad = MakeDamaged(dir, "Broken.vsmp");
    // The damaged file sits between two good ones in argument order, and without --keep-going the
    // run stops at it.
    const SRun r = RunCli({"convert", dir.File(demo[0]), bad, dir.File(demo[1])});
    EXPECT_EQ(r.status, 1);
    // The error comes first with the program and path in front, then once more alone as the final
    // status line.
    EXPECT_EQ(r.err,
              "vektora-cli: " + bad +
                  ": Decode error: Unable to open input file\n"
                  "Decode error: Unable to open input file\n");
    // The file before stays converted, the one after was not started.
    EXPECT_EQ(ListFiles(dir.File("vsmp3")), (std::vector<std::string>{Stem(demo[0]) + ".vsmp3"}));
}

TEST(Convert, KeepGoingConvertsTheRestAndListsEveryFailure)
{
    CScratchDir dir;
    CopyFiles(DemoDir(), dir.Path());
    // The folder path is appended only after the optional damaged fixture has been copied into it.
    std::vector<std::string> args = {"convert", "--keep-going"};
    const std::string bad = MakeDamaged(dir, "Broken.vsmp");
    std::vector<std::string> expectedFailures = {bad + ": Decode error: Unable to open input file"};
    // A damaged reference file too, when the fixtures are there.
    const std::string fixtures = VektoraTest::FixturesDir();
    std::string flipped;
    // With no fixtures folder, flipped stays empty and only the decoding failure is expected.
    if (!fixtures.empty()) {
        flipped = dir.File("byteflip-f1-flip-002897-12.vsmp");
        fs::copy_file(fixtures + "/damaged/byteflip-f1-flip-002897-12.vsmp", flipped);
        // The copied fixture may keep read-only permissions, and the result must be written beside
        // it.
        MakeWritable(dir.Path());
        expectedFailures.push_back(flipped + ": Encode error: Encoding failed: Bandwidth too low");
    }
    args.push_back(dir.Path());
    const SRun r = RunCli(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ListFiles(dir.File("vsmp3")), ResultNames(DemoFiles()));
    // With N demo files and both damaged files the line reads "2 of N+2 files failed:"; without
    // the fixtures it is "1 of N+1".
    const std::string summary = "vektora-cli: " + std::to_string(expectedFailures.size()) + " of " +
        std::to_string(DemoFiles().size() + expectedFailures.size()) + " files failed:\n";
    EXPECT_TRUE(Contains(r.err, summary)) << r.err;
    for (const std::string& f : expectedFailures) {
        EXPECT_TRUE(Contains(r.err, "vektora-cli: " + f + "\n")) << r.err; // when it happened
        EXPECT_TRUE(Contains(r.err, "  " + f + "\n")) << r.err;            // in the summary
    }
    // The status text is the window's for the first failure.
    EXPECT_TRUE(LastLine(r.err).rfind("Decode error: ", 0) == 0 || LastLine(r.err).rfind("Encode error: ", 0) == 0)
        << r.err;
}

// Verification only reads (the core's verifier, whose failures the pipeline
// tests provoke): with it and without it the same results are written.
TEST(Convert, VerificationChangesNoResult)
{
    // Two separate copies, so that each run converts the sources into its own vsmp3 folder.
    CScratchDir verified;
    CScratchDir unverified;
    CopyFiles(DemoDir(), verified.Path());
    CopyFiles(DemoDir(), unverified.Path());
    const SRun with = RunCli({"convert", verified.Path()});
    const SRun without = RunCli({"convert", "--no-verify", unverified.Path()});
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(LastLine(with.out), LastLine(without.out));
    const std::vector<std::string> results = ListFiles(verified.File("vsmp3"));
    EXPECT_EQ(results, ResultNames(DemoFiles()));
    EXPECT_EQ(ListFiles(unverified.File("vsmp3")), results);
    // Byte-for-byte equal results, with and without verification, show that verifying changes
    // nothing in a result.
    for (const std::string& name : results)
        EXPECT_EQ(VektoraTest::ReadFileBytes(verified.File("vsmp3/" + name)),
                  VektoraTest::ReadFileBytes(unverified.File("vsmp3/" + name)))
            << name;
}

TEST(FixtureConvert, ReferenceSourcesConvertToTheExpectedBytesAndPassVerification)
{
    const std::string fixtures = VektoraTest::FixturesDir();
    // The test is skipped when FixturesDir returns an empty path.
    if (fixtures.empty())
        GTEST_SKIP() << "no fixtures";
    CScratchDir dir;
    // The whole sources tree is copied with its group subfolders, and each group gets its own
    // vsmp3 folder from the run.
    fs::copy(fixtures + "/sources", dir.Path(), fs::copy_options::recursive);
    MakeWritable(dir.Path());
    // Results a copied source folder may already hold are replaced.
    const SRun r = RunCli({"convert", "--keep-going", dir.Path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    int compared = 0;
    // Each group under expected has a folder of the same name under sources; each expected result
    // is compared byte for byte with what the run wrote there.
    for (const auto& group : fs::directory_iterator(fixtures + "/expected")) {
        for (const auto& expected : fs::directory_iterator(group.path() / "vsmp3")) {
            const std::string got =
                (fs::path(dir.Path()) / group.path().filename() / "vsmp3" / expected.path().filename()).string();
            ASSERT_TRUE(PathExists(got)) << got;
            EXPECT_EQ(VektoraTest::ReadFileBytes(got), VektoraTest::ReadFileBytes(expected.path().string())) << got;
            ++compared;
        }
    }
    // More than 40 comparisons guards against a fixture tree that is present but nearly empty,
    // where the loops would pass with nothing compared.
    EXPECT_GT(compared, 40);
}

} // namespace

namespace {

TEST(Convert, AnInterruptedRunLeavesOnlyCompleteResults)
{
    // Ctrl-C, a TERM, and the terminal closing all stop the run in order.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        CScratchDir dir;
        // Three copies of the demo set, prefixed 0_, 1_ and 2_, so the run has files left to
        // convert when the signal arrives.
        for (int copy = 0; copy < 3; ++copy)
            for (const std::string& name : DemoFiles())
                fs::copy_file(fs::path(DemoDir()) / name, dir.File(std::to_string(copy) + "_" + name));
        // Interrupted once the first file is reported: the run stops in order.
        const SRun r = RunCliInterrupted({"convert", "--no-verify", dir.Path()}, "[1/", signal);
        ASSERT_EQ(r.signal, 0) << "no crash, and no death by the signal";
        if (r.status == 0)
            continue; // the run ended before the interrupt arrived
        // All three signals are expected to end the run with exit status 130 and an "interrupted"
        // line, not with death by the signal.
        EXPECT_EQ(r.status, 130);
        EXPECT_TRUE(Contains(r.err, "vektora-cli: interrupted\n")) << r.err;
        // Whatever results exist are whole files that read back; nothing else stays.
        const std::vector<std::string> results = ListFiles(dir.File("vsmp3"));
        // Fewer results than sources shows the run really stopped early.
        EXPECT_LT(results.size(), 3 * DemoFiles().size());
        for (const std::string& res : results) {
            // A name starting with a dot is taken as a leftover temporary file.
            EXPECT_NE(res[0], '.') << "a temporary file stays: " << res;
            // info reading each result back shows it is a whole file.
            const SRun info = RunCli({"info", dir.File("vsmp3/" + res)});
            EXPECT_EQ(info.status, 0) << res << ": " << info.err;
        }
    }
}

} // namespace

TEST(Convert, TwoSourcesWithOneResultFailTheSecondInADryRunAndInARun)
{
    CScratchDir dir;
    const std::string source = DemoFiles().front();
    CopyFiles(DemoDir(), dir.Path(), {source});
    const std::string first = dir.File(source);
    // The copy differs from the source only in the case of its extension, so both map to the same
    // result name.
    const std::string second = dir.File(Stem(source) + ".VSMP");
    fs::copy_file(first, second);
    const std::string result = dir.File("vsmp3/" + Stem(source) + ".vsmp3");
    const std::string clash = "vektora-cli: " + second + ": File error: Same result as '" + first + "'\n";

    // The dry run lists only the first pair, reports the second as the clash on stderr, exits 1
    // and writes nothing.
    const SRun dry = RunCli({"convert", "--dry-run", first, second});
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(dry.out, first + " -> " + result + "\n");
    EXPECT_EQ(dry.err, clash);
    EXPECT_FALSE(PathExists(dir.File("vsmp3")));

    // With --keep-going the first source's result is written and stays readable while the second
    // source fails with the same clash line.
    const SRun run = RunCli({"convert", "--keep-going", first, second});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, clash)) << run.err;
    const SRun info = RunCli({"info", result});
    EXPECT_EQ(info.status, 0) << "the first source's result stays: " << info.err;
}

TEST(Convert, AWriteErrorNamesTheSystemsReason)
{
    // A file-size limit makes the result's write fail with EFBIG, as a full
    // disk fails it with ENOSPC; the shell ignores SIGXFSZ for the program.
    CScratchDir dir;
    const std::string source = DemoFiles().front();
    CopyFiles(DemoDir(), dir.Path(), {source});
    // ulimit -f 1 caps the size of any file the program writes, so writing the result fails. exec
    // makes the program the process whose status pclose reports, and 2>&1 sends both streams into
    // the pipe.
    const std::string command = "cd '" + dir.Path() + "' && trap '' XFSZ && ulimit -f 1 && exec '" + CliProgram() +
        "' convert '" + source + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    // The loop reads until fread returns 0 at the end of the stream.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose returns a wait status: WIFEXITED rules out death by a signal before WEXITSTATUS is
    // read.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
    EXPECT_TRUE(Contains(out, "vektora-cli: " + source + ": Encode error: Encoding failed (File too large)\n")) << out;
    // The partly written result does not remain in vsmp3.
    EXPECT_TRUE(ListFiles(dir.File("vsmp3")).empty()) << "nothing is left behind";
}
