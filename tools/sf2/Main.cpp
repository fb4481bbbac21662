// sf2-to-vsmp: a developer's tool that makes legacy instruments (.vsmp,
// formats 1 and 2) from the instruments of a SoundFont 2 bank, written with
// the project's own instrument writer. It gives the benchmarks a library of
// real recorded instruments (bench/make-library.sh).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include "Brask/FileSystem/FileSystem.h"
#include "cli/CodecAccess.h"
#include "sf2/Sf2File.h"
#include "sf2/Sf2Instruments.h"

namespace {

const char* const kHelp = "Usage: sf2-to-vsmp [--instruments N] [--max-samples M] [--quiet] BANK.sf2 OUTDIR\n"
                          "\n"
                          "Writes instruments of formats 1 and 2 (.vsmp, alternately) into OUTDIR (created\n"
                          "when missing), made from the instruments of the SoundFont 2 bank BANK.sf2: N of\n"
                          "them (default 32), spread evenly over the bank, until M samples are written\n"
                          "(all channels counted; default no limit). Each distinct sample an instrument\n"
                          "plays becomes a stroke (a stereo pair a stereo stroke) with its 16-bit values\n"
                          "and its loop.\n"
                          "\n"
                          "Exit status: 0 done, 1 the bank could not be read or a file not written, 2 a\n"
                          "wrong command line.\n";

// A leading '-' is refused because strtoull would otherwise accept it and wrap the value. Overflow
// (errno) and any trailing character, as in "12x", also fail.
bool ParseCount(const char* text, unsigned long long& out)
{
    if (!text || !*text || *text == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(text, &end, 10);
    return errno == 0 && end && *end == 0;
}

// Prints the reason and returns exit status 2, the one kept for a wrong command line.
int Usage(const std::string& why)
{
    std::fprintf(stderr, "sf2-to-vsmp: %s\nTry 'sf2-to-vsmp --help'.\n", why.c_str());
    return 2;
}

// Takes the size from a seek to the end and reads everything in one call. An empty file gives an
// empty buffer and true, and ParseBank then rejects it.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<size_t>(size));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long long wanted = 32;
    // All bits set stands for no sample limit.
    unsigned long long maxSamples = ~0ull;
    bool quiet = false;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--instruments" || arg == "--max-samples") {
            unsigned long long value = 0;
            if (i + 1 >= argc || !ParseCount(argv[i + 1], value))
                return Usage(arg + " needs a number");
            (arg == "--instruments" ? wanted : maxSamples) = value;
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option '" + arg + "'");
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 2)
        return Usage(operands.size() < 2 ? "BANK.sf2 and OUTDIR are needed" : "too many arguments");

    wxLog::EnableLogging(false);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "sf2-to-vsmp: the widget library could not be initialised\n");
        return 1;
    }

    // The parsed bank points into these bytes, so they must stay alive until the end of main.
    std::vector<uint8_t> bytes;
    if (!ReadFile(operands[0], bytes)) {
        std::fprintf(stderr, "sf2-to-vsmp: %s: cannot be read\n", operands[0].c_str());
        return 1;
    }
    Sf2::SBank bank;
    std::string error;
    if (!Sf2::ParseBank(bytes.data(), bytes.size(), bank, error)) {
        std::fprintf(stderr, "sf2-to-vsmp: %s: %s\n", operands[0].c_str(), error.c_str());
        return 1;
    }
    const wxString outDir = wxString::FromUTF8(operands[1].c_str());
    if (!Brask::FileSystem::Fix_DoesDirExist(outDir) && !Brask::FileSystem::Fix_CreateDir(outDir)) {
        std::fprintf(stderr, "sf2-to-vsmp: %s: cannot be created\n", operands[1].c_str());
        return 1;
    }

    // The instruments that play anything, spread evenly: one from each of
    // `count` equal stretches of the bank, the first there whose samples are
    // not already in the library (banks repeat instruments under other names).
    std::vector<size_t> candidates;
    // Instruments without playable zones are never picked.
    for (size_t i = 0; i < bank.instruments.size(); ++i)
        if (!bank.instruments[i].zones.empty())
            candidates.push_back(i);
    // When fewer instruments qualify than are wanted, each stretch holds one candidate.
    const size_t count = static_cast<size_t>(std::min<unsigned long long>(wanted, candidates.size()));

    std::set<uint16_t> usedSamples;
    unsigned long long samples = 0;
    unsigned written = 0;
    // The sample limit is checked only before each stretch, so the last instrument written may
    // pass it.
    for (size_t k = 0; k < count && samples < maxSamples; ++k) {
        // Stretch k covers candidates k*n/count up to (k+1)*n/count. For example, with n = 10 and
        // count = 4 the stretches are [0,2), [2,5), [5,7) and [7,10).
        for (size_t c = k * candidates.size() / count; c < (k + 1) * candidates.size() / count; ++c) {
            const Sf2::SInstrument& source = bank.instruments[candidates[c]];
            // Only the first zone's sample decides whether this candidate repeats an earlier
            // instrument.
            if (usedSamples.count(source.zones.front().sample))
                continue;
            Sf2::SVsmpInstrument instrument;
            // The formats alternate from the first instrument on: written 0 gives format 2,
            // written 1 gives format 1, and so on.
            const int format = written % 2 == 0 ? 2 : 1;
            // When no instrument can be made, the next candidate of the same stretch is tried, and
            // its samples stay unused.
            if (!Sf2::MakeInstrument(bank, candidates[c], format, written + 1, instrument))
                continue;
            // Every zone's sample is marked, even one that yielded no stroke.
            for (const Sf2::SZone& zone : source.zones)
                usedSamples.insert(zone.sample);
            std::vector<VektoraCli::StrokeRef> strokes;
            // The references point into `instrument`, which must outlive the write below.
            for (const Sf2::SVsmpStroke& s : instrument.strokes)
                strokes.emplace_back(&s.attributes, s.samples.get());
            const wxString path = wxFileName(outDir, instrument.fileName).GetFullPath();
            const wxString failure =
                VektoraCli::WriteInstrumentFile(path, instrument.codec, *instrument.attributes, strokes);
            if (!failure.empty()) {
                std::fprintf(stderr, "sf2-to-vsmp: %s: %s\n", path.utf8_str().data(), failure.utf8_str().data());
                // One failed write ends the run with status 1, and the files written before it
                // remain.
                return 1;
            }
            ++written;
            samples += instrument.sampleCount;
            if (!quiet)
                std::printf("%s (%zu strokes, %llu samples)\n", path.utf8_str().data(), instrument.strokes.size(),
                            static_cast<unsigned long long>(instrument.sampleCount));
            // At most one instrument comes from each stretch. A stretch with no usable candidate
            // adds none, so `written` can end below `count`.
            break;
        }
    }
    if (!quiet)
        std::printf("%u instruments, %llu samples", written, samples);
    // Counts the zones and sample headers that ParseBank dropped while reading the bank.
    if (!quiet && bank.droppedRecords)
        std::printf(" (%u damaged records of the bank left out)", bank.droppedRecords);
    if (!quiet)
        std::printf("\n");
    return 0;
}
