/*
 * Turns the command line into an Options value, prints the help text and works out where the
 * filter module should be. ParseOptions walks the arguments once and checks each value as it meets
 * it, with ParseCount underneath the numbers and ParseSize underneath the frame size. A bad value
 * ends the walk through Fail, whose ToolError main turns into one line on stderr and exit code 2,
 * so a caller gets either a complete Options or none. DefaultModulePath stands apart from the
 * parsing: MakeEngine asks it for a path when no --module was given.
 */
#include "tools/zorconv/options.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// More threads than this for one frame is a typing error, not a machine.
constexpr uint64_t kMaxThreads = 256;

// Reads plain decimal digits only: a sign, a space or an empty string is refused. *pValue is
// written only on success, so callers may pass a field that already holds a default.
bool ParseCount(const std::string& text, uint64_t* pValue) {
    // Eighteen digits stay below 10^18, which fits in 64 bits, so the sum below cannot wrap and
    // needs no overflow test. Leading zeros count towards the eighteen.
    if (text.empty() || text.size() > 18)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + uint64_t(c - '0');
    }
    *pValue = v;
    return true;
}

// Gives 1 for top-down and 0 for bottom-up. Other text never returns: Fail throws, naming the
// option passed in opt.
int ParseOrder(const std::string& opt, const std::string& v) {
    if (v == "td" || v == "top-down")
        return 1;
    if (v == "bu" || v == "bottom-up")
        return 0;
    Fail("", opt + ": expected td or bu, got '" + v + "'", kExitUsage);
}

}  // namespace

// Splits at the first x or X and requires a full count on both sides: "640x480" gives 640 and 480,
// while "x480" fails on its empty width and "640x480x2" on the x left in "480x2". The outputs are
// untouched on failure.
bool ParseSize(const std::string& text, uint32_t* pWidth, uint32_t* pHeight) {
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    uint64_t w, h;
    if (!ParseCount(text.substr(0, x), &w) || !ParseCount(text.substr(x + 1), &h))
        return false;
    // The range is tested on the 64-bit values, before they are narrowed. After a cast to 32 bits,
    // 4294967297 would look like a width of 1.
    if (w == 0 || h == 0 || w > kMaxDimension || h > kMaxDimension)
        return false;
    *pWidth = uint32_t(w);
    *pHeight = uint32_t(h);
    return true;
}

// Written with fputs, not a printf call, so the %d and %04d in the text come out as they stand.
// The caller picks the stream: main passes stderr when no command was given and stdout when help
// was asked for.
void PrintUsage(FILE* f) {
    // Every command and option; the manual page (zorconv.1) says the same at length.
    std::fputs(
        "usage: zorconv convert INPUT OUTPUT --to FMT [--from FMT --size WxH] [options]\n"
        "       zorconv info FILE [--from FMT --size WxH]\n"
        "       zorconv formats\n"
        "       zorconv bench [--from FMT] [--to FMT] [--matrix M] [--range R] [--size WxH]\n"
        "                     [--frames N] [--threads N] [--engine graph|core] [--json]\n"
        "       zorconv demo [DIR]\n"
        "       zorconv register [MODULE] | unregister [MODULE] | filters\n"
        "       zorconv version | help\n"
        "\n"
        "commands:\n"
        "  convert      convert INPUT to OUTPUT through the filter module in a graph\n"
        "  info         layout, size, row order, frame count and frame rate of FILE\n"
        "  formats      the conversions the module offers, with the converter of each row order\n"
        "  bench        frames per second of each conversion the module offers (with --from or --to:\n"
        "               of every conversion convert can do between those layouts, run as convert\n"
        "               runs it), both row orders, on synthetic frames (1920x1080 unless --size),\n"
        "               through the filter in a graph or the core; --matrix/--range keep the rows\n"
        "               with a YUV side; --json: one array of objects with from, to, order\n"
        "               (same|opposite), converter, threads, engine, fps and standard (the colour\n"
        "               standard, null where no colours are computed)\n"
        "  demo         convert a colour test pattern every way the module can into PNGs in DIR\n"
        "               (default demo-out), through a temporary registry, checked against the core\n"
        "  register, unregister\n"
        "               run MODULE's self-registration in the registry file (default: the module\n"
        "               zorconv uses)\n"
        "  filters      list the filters the registry file holds\n"
        "  version      the version, the processor's features, the kernels in use and the module\n"
        "\n"
        "options:\n"
        "  --to FMT          output layout\n"
        "  --from FMT        input layout: needed for raw input, else it must match the file\n"
        "  --matrix bt601|bt709\n"
        "                    colour matrix of the YUV side (default bt601)\n"
        "  --range full|limited\n"
        "                    range of the YUV side: full (0-255, the default) or limited (Y 16-235,\n"
        "                    chroma 16-240); anything but bt601 full needs a YUV side, and between two\n"
        "                    YUV layouts the samples pass unchanged\n"
        "  -s, --size WxH    frame size of raw input, 1 to 32768 each\n"
        "  --in-order td|bu  row order of the input (top-down or bottom-up), overriding the file's\n"
        "  --out-order td|bu row order of the output\n"
        "  --frames N        convert at most N frames\n"
        "  --module PATH     the filter module to load (default: ZorConvFilter.ax beside zorconv,\n"
        "                    else in its installed folder, ../lib/zorconv)\n"
        "  --engine graph|core\n"
        "                    graph: through the module (the default when it exists); core: the\n"
        "                    built-in conversion core, no module\n"
        "  --threads N       threads the filter converts each frame on (0, the default: its own\n"
        "                    choice; 1: the streaming thread alone); refused by a module without\n"
        "                    that setting; conversions on the core take N too (0: the processors,\n"
        "                    at most 8), and run on one thread without --threads\n"
        "  --json            bench: print JSON\n"
        "  -q, --quiet       no summary line and no progress bar\n"
        "  -h, --help        this text;  -V, --version  as the version command\n"
        "  --OPT=VALUE is the same as --OPT VALUE; after --, every argument is a file name.\n"
        "\n"
        "formats: yuy2, uyvy, nv12, i420, yv12, rgb24, rgb32, argb32, rgb555 (input only), rgb565\n"
        "(output only). The filter converts yuy2 and the RGB layouts in bt601 full; every other\n"
        "conversion runs on the conversion core, and the summary says so.\n"
        "containers by extension: .avi (uncompressed RIFF AVI), .bmp (RGB, one frame; %d or %04d for a\n"
        "sequence), anything else raw frames, rows top-down, the planes of nv12, i420 and yv12 one\n"
        "after another (ffmpeg rawvideo: yuyv422, uyvy422, nv12, yuv420p, bgr24, bgra, rgb555le,\n"
        "rgb565le; yv12 is yuv420p with U and V swapped), which needs --from and --size. '-' is\n"
        "standard input or output. An output file appears only once complete; an OUTPUT that is a\n"
        "FIFO or a device (symbolic links followed) is written in place, as standard output is.\n"
        "\n"
        "environment: ZORCONV_REGISTRY (the registry file, else $XDG_DATA_HOME/zorconv/registry or\n"
        "~/.local/share/zorconv/registry), ZORCONV_FORCE_REFERENCE=1 (zorconv's own core runs the\n"
        "scalar rows only; the module always runs its kernels).\n"
        "exit status: 0 success, 1 a failed conversion or I/O error, 2 bad usage.\n",
        f);
}

// Options and file names may come in any order, and a repeated option overwrites the earlier one.
// Each argument is judged on its own; whether the options suit the command or each other is not
// tested here.
Options ParseOptions(int argc, char** argv) {
    Options o;
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A lone "-" is a file name, standing for standard input or output, and so is anything
        // after "--". The first such argument becomes the command and the later ones its
        // arguments.
        if (endOfOptions || a.size() < 2 || a[0] != '-' || a == "-") {
            if (o.command.empty())
                o.command = a;
            else
                o.args.push_back(a);
            continue;
        }
        if (a == "--") {
            endOfOptions = true;
            continue;
        }
        std::string value;
        // Kept apart from value because an inline value may be empty: "--module=" yields an empty
        // string and must not take the following argument instead.
        bool inlineValue = false;
        size_t eq = a.find('=');
        // Only long options split, and at the first '=': "--size=640x480" becomes "--size" and
        // "640x480", and "--module=a=b" keeps "a=b" as its value. "-s=640x480" stays whole and
        // ends as an unknown option.
        if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            inlineValue = true;
        }
        // Advances the loop's own i through the reference capture, so the value is not read again
        // as an argument. Call it once per option, since a second call would take another
        // argument. A value may begin with '-'; the option's own check decides on it.
        auto next = [&]() -> std::string {
            if (inlineValue)
                return value;
            if (i + 1 >= argc)
                Fail("", a + " needs a value", kExitUsage);
            return argv[++i];
        };
        // One branch serves both directions; a still holds the option's name and selects the field
        // and the flag that records it was given.
        if (a == "--to" || a == "--from") {
            std::string v = next();
            PixFmt f;
            if (!ParsePixFmt(v, &f))
                Fail("", a + ": unknown format '" + v + "' (known: " + FormatList() + ")", kExitUsage);
            (a == "--to" ? o.to : o.from) = f;
            (a == "--to" ? o.bHaveTo : o.bHaveFrom) = true;
        } else if (a == "--size" || a == "-s") {
            std::string v = next();
            if (!ParseSize(v, &o.width, &o.height))
                Fail("", "--size: expected WxH with both in 1.." + std::to_string(kMaxDimension) + ", got '" + v + "'",
                     kExitUsage);
            o.bHaveSize = true;
        } else if (a == "--matrix") {
            const std::string v = next();
            if (v != "bt601" && v != "bt709")
                Fail("", "--matrix: expected bt601 or bt709, got '" + v + "'", kExitUsage);
            // The test above leaves two possible names, so whatever is not bt709 is bt601. Matrix
            // and range are set independently, and giving one leaves the other as it was.
            o.colour.matrix = v == "bt709" ? ColourMatrix::kBt709 : ColourMatrix::kBt601;
        } else if (a == "--range") {
            const std::string v = next();
            if (v != "full" && v != "limited")
                Fail("", "--range: expected full or limited, got '" + v + "'", kExitUsage);
            o.colour.range = v == "limited" ? ColourRange::kLimited : ColourRange::kFull;
        } else if (a == "--in-order") {
            o.inOrder = ParseOrder(a, next());
        } else if (a == "--out-order") {
            o.outOrder = ParseOrder(a, next());
        } else if (a == "--frames") {
            std::string v = next();
            if (!ParseCount(v, &o.frames))
                Fail("", "--frames: expected a count, got '" + v + "'", kExitUsage);
        } else if (a == "--avi-riff-limit") {
            std::string v = next();
            // ParseCount has to come first, as the two range tests read the field it fills.
            // Accepted sizes run from 1 to 2^30 bytes.
            if (!ParseCount(v, &o.aviRiffLimit) || o.aviRiffLimit == 0 || o.aviRiffLimit > (uint64_t(1) << 30))
                Fail("", "--avi-riff-limit: expected a size in bytes up to 1073741824, got '" + v + "'", kExitUsage);
        } else if (a == "--module") {
            o.modulePath = next();
        } else if (a == "--engine") {
            o.engine = next();
            if (o.engine != "graph" && o.engine != "core")
                Fail("", "--engine: expected graph or core, got '" + o.engine + "'", kExitUsage);
        } else if (a == "--threads") {
            std::string v = next();
            uint64_t n = 0;
            // The limit is applied before the cast to long. Zero is accepted and is not the same
            // as leaving the option out: CoreThreads takes 0 as the processors up to its cap, and
            // -1 as one thread.
            if (!ParseCount(v, &n) || n > kMaxThreads)
                Fail("", "--threads: expected 0 (automatic) to " + std::to_string(kMaxThreads) + ", got '" + v + "'",
                     kExitUsage);
            o.threads = long(n);
        } else if (a == "--json") {
            o.bJson = true;
        } else if (a == "--quiet" || a == "-q") {
            o.bQuiet = true;
        } else if (a == "--help" || a == "-h") {
            // Replaces a command already read, so "convert a.avi --help" shows the help. Parsing
            // goes on, so a bad option further along still fails, and the last of --help and
            // --version wins.
            o.command = "help";
        } else if (a == "--version" || a == "-V") {
            o.command = "version";
        } else {
            Fail("", "unknown option '" + a + "'", kExitUsage);
        }
    }
    return o;
}

#ifndef ZORCONV_MODULEDIR_FROM_BINDIR
// Must be a string literal, because DefaultModulePath joins it to "/" by literal concatenation. It
// is relative to the executable's folder, and a build may define its own.
#define ZORCONV_MODULEDIR_FROM_BINDIR "../lib/zorconv"
#endif

std::string DefaultModulePath() {
    char buf[4096];
    // readlink does not terminate what it writes. Asking for one byte less than the buffer leaves
    // n at 4095 at most, so the zero stored at buf[n] stays inside.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // Without the executable's path, the bare name is left, which is looked up in the current
    // directory.
    if (n <= 0)
        return "ZorConvFilter.ax";
    buf[n] = 0;
    std::string exe(buf);
    size_t slash = exe.find_last_of('/');
    // For "/opt/z/bin/zorconv" this is "/opt/z/bin", and the installed folder becomes
    // "/opt/z/bin/../lib/zorconv".
    const std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    // A build tree keeps the module beside the executable, an installed tree in its module folder.
    // A missing module is reported where it belongs: the installed path when that folder exists.
    const std::string beside = dir + "/ZorConvFilter.ax";
    const std::string moduleDir = dir + "/" ZORCONV_MODULEDIR_FROM_BINDIR;
    // The file beside the executable wins when both places have one. The result may name a file
    // that does not exist; MakeEngine tests it for reading and then falls back to the core or
    // fails.
    if (access(beside.c_str(), F_OK) != 0 && access(moduleDir.c_str(), F_OK) == 0)
        return moduleDir + "/ZorConvFilter.ax";
    return beside;
}
