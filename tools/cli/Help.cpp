/*
 * Supplies the top-level usage text. MainHelp returns a string literal, so the pointer stays valid
 * for the whole run and the caller never frees it.
 */
#include "cli/Commands.h"

namespace VektoraCli {

// Names the six commands with one line each; each command's options are in that command's own
// --help text.
const char* MainHelp()
{
    return "Usage: vektora-cli COMMAND [OPTIONS] ARGUMENTS...\n"
           "\n"
           "Converts instrument sample files of formats 1 and 2 (.vsmp) into format 3\n"
           "(.vsmp3), inspects and checks sample files, and builds format 3 instruments\n"
           "from WAV and SFZ files.\n"
           "\n"
           "Commands:\n"
           "  convert PATH...           convert files and folders (with their sub-folders);\n"
           "                            each result goes into a folder vsmp3 beside its source\n"
           "  info FILE...              describe sample files (container, names, category,\n"
           "                            key map, zones, strokes, preset, program)\n"
           "  export-wav FILE [OUTDIR]  write every stroke of a sample file as a WAV file\n"
           "  test PATH...              check files and folders for damage (writes nothing)\n"
           "  import SOURCE... -o OUT   build a format 3 instrument from WAV files or an SFZ file\n"
           "  demo DIR                  write a few demo instruments (formats 1 and 2) into DIR\n"
           "\n"
           "Run 'vektora-cli COMMAND --help' for the options of a command,\n"
           "'vektora-cli --version' for the program's version.\n"
           "\n"
           "Exit status: 0 success, 1 a file could not be converted, read or written,\n"
           "2 a wrong command line, 130 a conversion interrupted (Ctrl-C, TERM, hang-up).\n";
}

} // namespace VektoraCli
