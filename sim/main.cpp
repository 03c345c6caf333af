// The `velorin` command: boots the simulated board, runs one program on it,
// or drives a running bench.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "sim/bench.h"
#include "sim/devtools.h"
#include "sim/drive_host.h"
#include "sim/exec_client.h"

namespace {

// Reads the command line and hands control to the part of the program that does the work. main
// first sends off the forms with their own argument handling (the board child, drive and the
// developer views), then takes an optional command word and walks the remaining arguments once,
// filling opt and collecting plain words in rest. Only after that walk does it check rest against
// the command and choose the client, the exec path or the bench. The defaults for the flash image
// and control socket are also settled there, because they depend on which options were given.
const char *const VERSION_LINE = "Halvane Velorin 10.4.0-alpha.2 on 2026-09-16; MIMXRT1170-EVK with mimxrt1176";

// Printed with fputs, not as a format, so a percent sign in it needs no escaping. The text is kept
// apart from the option chain in main: an option added or changed there has to be changed here by
// hand.
const char *const HELP =
    "Usage: velorin [OPTION]...\n"
    "       velorin run [OPTION]... FILE.py\n"
    "       velorin ctl [--control PATH] COMMAND [ARG]...\n"
    "       velorin exec [--control PATH] FILE.py\n"
    "       velorin drive [--flash FILE | --control PATH] ls|cat|put|rm|mkdir|sync|mount|umount ...\n"
    "\n"
    "Runs the Velorin firmware on a simulated MIMXRT1170-EVK board.\n"
    "\n"
    "With no command, powers the board on with this terminal as its console\n"
    "(raw mode, byte for byte). Keys the firmware never sees: Ctrl-] then\n"
    "  q  power the board off and quit      r  press the reset button\n"
    "  p  power cycle                       b  tap the BOOT button\n"
    "  s  reset with BOOT held (safe mode)  ?  list these keys\n"
    "  Ctrl-]  send Ctrl-] to the board\n"
    "Standard input that is no terminal (a pipe, a file) is typed at the prompt\n"
    "instead, a line each time the board waits for one (an Enter first at the\n"
    "wait after code.py); once all of it has run, the board is powered off.\n"
    "\n"
    "Commands:\n"
    "  run FILE.py   run FILE.py once on a board with a throwaway drive (unless\n"
    "                --flash is given), print its output and exit with its status;\n"
    "                standard input is what input() reads (end of input:\n"
    "                EOFError)\n"
    "  ctl COMMAND   send COMMAND to the control socket of a running board; `ctl\n"
    "                help` lists the commands (reset, power, boot, led, pin, ...);\n"
    "                `ctl attach` makes this terminal the board's console until\n"
    "                Ctrl-] q detaches it (Ctrl-] Ctrl-] sends Ctrl-])\n"
    "  exec FILE.py  run FILE.py on a running board through its raw prompt, as\n"
    "                upload tools do over a serial port; prints its output,\n"
    "                exits 1 if it raised an error, 2 if the board can't be reached\n"
    "  drive COMMAND the board's drive from this computer: list, read and write\n"
    "                files, or mount it on a directory (velorin drive --help)\n"
    "\n"
    "Options:\n"
    "  --flash FILE        the board's 16 MiB flash image (default: velordisk.img in\n"
    "                      the current directory; created blank, all 0xFF, like a\n"
    "                      new chip); one board at a time uses an image\n"
    "  --clock real|virtual\n"
    "                      real: the host's time (default); virtual: time advances\n"
    "                      only with the work done and skips idle waits, so a run\n"
    "                      repeats exactly\n"
    "  --seed N            add seeded extra preemptions (with --clock virtual the\n"
    "                      same seed gives the same run)\n"
    "  --kernel-log FILE   write the kernel console (diagnostics kept apart from\n"
    "                      the user's console) to FILE; default: discarded\n"
    "  --control PATH      control socket of this board (default when booting:\n"
    "                      the flash image's path with .sock added)\n"
    "  --stats             report the peak of the board's heap and what the I2S\n"
    "                      output played (run), and the flash chip's erases and\n"
    "                      programs, on standard error afterwards\n"
    "  --audio FILE.wav    (run) save what the I2S output played as FILE.wav (later\n"
    "                      takes as FILE-1.wav, FILE-2.wav, ...)\n"
    "  --flash-power-loss N[,SEED]\n"
    "                      lose power after the Nth flash erase or program from\n"
    "                      power-on, in the middle of it when SEED is given (for\n"
    "                      power-cut sweeps)\n"
    "  --flash-no-journal  lay the flash out without the drive's write-back journal,\n"
    "                      as older boards had it (to measure what it saves)\n"
    "  --fail-alloc heap:N|port:N\n"
    "                      (run) first run the program with the Nth allocation of\n"
    "                      the Python heap or the port heap failing, then again\n"
    "                      as usual (for allocation-failure sweeps)\n"
    "  --board evk|test    evk: the board as sold (default); test: the bench's test\n"
    "                      board, the same with an SPI bus (board.SPI())\n"
    "  --bench FILE        hardware commands to run before power-on, one per line\n"
    "                      as for `ctl` (parts, drives, `at TIME` events)\n"
    "  --transcript FILE   write what the wires and parts did to FILE at the end\n"
    "  --screenshot FILE   write what the display panel shows to FILE (PNG) at the end\n"
    "  --uart-pty LINK     make LINK a symbolic link to the pseudo-terminal at the\n"
    "                      far end of board.UART()\n"
    "  --web [PORT]        also serve the board on a web page (console, display, LED,\n"
    "                      buttons, pins, drive, audio) on 127.0.0.1:PORT (default: a\n"
    "                      free port); prints the page's address, which holds this\n"
    "                      run's secret token, on standard output\n"
  "  --headless          no terminal: the console is reached through the control\n"
    "                      socket (exec, ctl attach); its output also goes to\n"
    "                      standard output\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the firmware version and exit\n"
    "\n"
    "Exit status: 0 when the board was powered off from its keys or the program\n"
    "succeeded, 1 when the board or the program failed, 2 for usage errors.\n";

// fmt is used as a printf format with arg as its one argument, so it must hold exactly one %s.
// Messages with nothing to insert end in "%s" and pass an empty string. User text goes in as arg,
// never as fmt. Returns 2 so that main can return the result directly as the exit status.
int usage_error(const char *fmt, const char *arg) {
    fprintf(stderr, "velorin: ");
    fprintf(stderr, fmt, arg);
    fprintf(stderr, "\nTry 'velorin --help' for more information.\n");
    return 2;
}

bool parse_seed(const char *s, uint64_t *out) {
    char *end;
    errno = 0;
    // Base 0 lets the prefix choose: "16", "0x10" and "020" all give 16.
    unsigned long long v = strtoull(s, &end, 0);
    // strtoull reports neither an empty string nor a minus sign as an error: the first yields 0
    // and the second wraps to a huge value, so both are tested here. errno catches numbers too
    // large for 64 bits, which is why it is cleared before the call, and *end catches trailing
    // text such as "12x".
    if (*s == 0 || *end != 0 || errno != 0 || *s == '-') {
        return false;
    }
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    // Matched only as the sole argument and ahead of the option walk, which would report it as an
    // unknown option.
    if (argc == 2 && strcmp(argv[1], "--board-child") == 0) {
        sim_board_process_main();
    }
    if (argc >= 2 && strcmp(argv[1], "drive") == 0) {
        // The drive command parses its own options: for "velorin drive ls /" it receives a count
        // of 2 and the words "ls" and "/".
        return sim_drive_main(argc - 2, argv + 2);
    }
    // Hidden developer views: velorin tokens|tree|dis FILE.py
    if (argc == 3 && (strcmp(argv[1], "tokens") == 0 || strcmp(argv[1], "tree") == 0 || strcmp(argv[1], "dis") == 0)) {
        return sim_devtool_main(argv[1], argv[2]);
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    size_t i = 0;
    std::string command;
    // A command word counts only as the first argument. In "velorin --headless run x.py" the word
    // run lands in rest and is later refused as an unexpected argument.
    if (i < args.size() && (args[i] == "run" || args[i] == "ctl" || args[i] == "exec")) {
        command = args[i++];
    }
    sim_bench_options_t opt;
    bool flash_given = false;
    std::vector<std::string> rest;
    for (; i < args.size(); i++) {
        const std::string &a = args[i];
        // Fetches an option's value from "--name=value" or from the next argument, which it
        // consumes by advancing i. Returns false when there is no next argument. "--name="
        // succeeds with an empty string, so callers that need text also test v.empty(). The next
        // argument is taken even if it starts with '-'. a stays bound to the option itself after i
        // moves.
        auto value = [&](const char *name, std::string *out) -> bool {
            std::string prefix = std::string(name) + "=";
            if (a.compare(0, prefix.size(), prefix) == 0) {
                *out = a.substr(prefix.size());
                return true;
            }
            if (i + 1 >= args.size()) {
                return false;
            }
            *out = args[++i];
            return true;
        };
        // Matches the bare name or the name followed by '=', not any longer name, so is("--flash")
        // does not catch "--flash-no-journal" or "--flash-power-loss".
        auto is = [&](const char *name) {
            return a == name || a.compare(0, strlen(name) + 1, std::string(name) + "=") == 0;
        };
        std::string v;
        // Acts as soon as it is reached, so arguments after it are not checked.
        if (a == "-h" || a == "--help") {
            fputs(HELP, stdout);
            return 0;
        } else if (a == "--version") {
            printf("%s\n", VERSION_LINE);
            return 0;
        } else if (!rest.empty() && command == "ctl") {
            rest.push_back(a);
        } else if (is("--flash")) {
            if (!value("--flash", &v) || v.empty()) {
                return usage_error("option '%s' needs a file name", "--flash");
            }
            opt.flash = v;
            // Recorded separately because the default image differs by command: run clears the
            // path when none was given, while a plain boot uses velordisk.img.
            flash_given = true;
        } else if (is("--clock")) {
            if (!value("--clock", &v) || (v != "real" && v != "virtual")) {
                return usage_error("option '--clock' takes real or virtual%s", "");
            }
            opt.virtual_clock = v == "virtual";
        } else if (is("--seed")) {
            if (!value("--seed", &v) || !parse_seed(v.c_str(), &opt.seed)) {
                return usage_error("option '--seed' takes a non-negative number%s", "");
            }
        } else if (is("--kernel-log")) {
            if (!value("--kernel-log", &v) || v.empty()) {
                return usage_error("option '%s' needs a file name", "--kernel-log");
            }
            opt.kernel_log = v;
        } else if (is("--control")) {
            if (!value("--control", &v) || v.empty()) {
                return usage_error("option '%s' needs a path", "--control");
            }
            opt.control = v;
        } else if (is("--audio") && command == "run") {
            if (!value("--audio", &v) || v.empty()) {
                return usage_error("option '%s' needs a file name", "--audio");
            }
            opt.audio = v;
        } else if (is("--board")) {
            if (!value("--board", &v) || (v != "evk" && v != "test")) {
                return usage_error("option '--board' takes evk or test%s", "");
            }
            opt.board_variant = v == "test" ? 1 : 0;
        } else if (is("--screenshot")) {
            if (!value("--screenshot", &v) || v.empty()) {
                return usage_error("option '%s' needs a file name", "--screenshot");
            }
            opt.screenshot = v;
        } else if (is("--bench") || is("--transcript") || is("--uart-pty")) {
            // Three options share this branch, so the name is cut out of the argument:
            // "--bench=a.txt" gives "--bench". Without '=', find returns npos and substr keeps the
            // whole argument. The name then picks the field that receives v.
            std::string name = a.substr(0, a.find('='));
            if (!value(name.c_str(), &v) || v.empty()) {
                return usage_error("option '%s' needs a file name", name.c_str());
            }
            (name == "--bench" ? opt.bench_script : name == "--transcript" ? opt.transcript : opt.uart_link) = v;
        } else if (a == "--stats" && command != "ctl" && command != "exec") {
            opt.stats = true;
        } else if (a == "--flash-no-journal") {
            opt.flash_no_journal = true;
        } else if (is("--flash-power-loss")) {
            // N or N,SEED: lose power after the Nth flash operation from
            // power-on (in the middle of it with a seed), for power-cut
            // sweeps of whole boots.
            char *end = nullptr;
            unsigned long n = 0, seed = 0;
            if (value("--flash-power-loss", &v)) {
                // For "5,7" the first strtoul gives 5 and stops at the comma, and the second gives
                // 7 and stops at the end of the string. Without a comma the seed stays 0, the same
                // as giving 0 as the seed.
                n = strtoul(v.c_str(), &end, 10);
                if (*end == ',') {
                    seed = strtoul(end + 1, &end, 10);
                }
            }
            // n is still 0 when the value is absent or has no digits, so one test covers both. The
            // upper limits keep the casts to 32 bits below from dropping bits.
            if (n == 0 || n > 0xffffffffu || seed > 0xffffffffu || end == nullptr || *end != 0) {
                return usage_error("option '--flash-power-loss' takes N or N,SEED%s", "");
            }
            opt.flash_power_loss = (uint32_t)n;
            opt.flash_torn_seed = (uint32_t)seed;
        } else if (is("--fail-alloc") && command == "run") {
            // heap:N or port:N: a pass with the Nth allocation of that heap
            // failing, before the real one (allocation-failure sweeps).
            unsigned long n = 0;
            char *end = nullptr;
            bool port = false;
            // Both prefixes are five characters long, so the number starts at offset 5 either way.
            // port is assigned only when the heap: test has failed, and is true only if port:
            // matches.
            if (value("--fail-alloc", &v) && (v.compare(0, 5, "heap:") == 0 || (port = v.compare(0, 5, "port:") == 0))) {
                n = strtoul(v.c_str() + 5, &end, 10);
            }
            if (n == 0 || n > 0x7fffffffu || end == nullptr || *end != 0) {
                return usage_error("option '--fail-alloc' takes heap:N or port:N%s", "");
            }
            // The top bit names the port heap and the other 31 hold the count, hence the limit of
            // 0x7fffffff above: "heap:3" gives 3 and "port:3" gives 0x80000003.
            opt.alloc_fault = (uint32_t)n | (port ? 0x80000000u : 0);
        } else if (is("--web") && command.empty()) {
            // --web, --web PORT or --web=PORT: the port is optional, so a
            // following word counts only when it is a number.
            if (a.size() > 5) {
                v = a.substr(6);
            } else if (i + 1 < args.size() && !args[i + 1].empty() &&
                       args[i + 1].find_first_not_of("0123456789") == std::string::npos) {
                // Consumes the following word, which was just checked to consist of digits only.
                v = args[++i];
            } else {
                v = "0";
            }
            char *end;
            unsigned long port = strtoul(v.c_str(), &end, 10);
            if (v.empty() || *end != 0 || port > 65535) {
                return usage_error("option '--web' takes a port number (0 to 65535)%s", "");
            }
            opt.web_port = (int)port;
        } else if (a == "--headless") {
            opt.terminal = false;
        } else if (a.size() > 1 && a[0] == '-' && !(command == "ctl" && !rest.empty())) {
            return usage_error("unknown option '%s'", a.c_str());
        } else {
            rest.push_back(a);
        }
    }

    if (command == "ctl") {
        if (rest.empty()) {
            return usage_error("ctl needs a command%s", "");
        }
        // --control wins; otherwise the path is the image's name with ".sock" added, so "--flash
        // a.img" gives "a.img.sock". This must stay the same rule as the one used for booting at
        // the end of main, or ctl would look for a socket the board did not choose.
        std::string control = opt.control.empty() ? (flash_given ? opt.flash : "velordisk.img") + ".sock" : opt.control;
        std::string line;
        for (const std::string &w : rest) {
            // Words are joined with single spaces, so the shell's grouping is lost: the arguments
            // pin and "3 high" become the line "pin 3 high".
            line += (line.empty() ? "" : " ") + w;
        }
        return sim_bench_client(control, line);
    }
    if (command == "exec") {
        if (rest.size() != 1) {
            return usage_error("exec needs exactly one program file%s", "");
        }
        // Finds the running board by the same rule as ctl.
        std::string control = opt.control.empty() ? (flash_given ? opt.flash : "velordisk.img") + ".sock" : opt.control;
        return sim_exec_main(control, rest[0]);
    }
    if (command == "run") {
        if (rest.size() != 1) {
            return usage_error("run needs exactly one program file%s", "");
        }
        struct stat st;
        // Checks the program file before any board is started. stat follows symbolic links, so a
        // link to a regular file is accepted and a directory is not.
        if (stat(rest[0].c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            fprintf(stderr, "velorin: %s: %s\n", rest[0].c_str(), errno ? strerror(errno) : "not a regular file");
            return 2;
        }
        opt.program = rest[0];
        opt.terminal = false;
        if (!flash_given) {
            // Drops any path the options structure may start with; the help text promises a
            // throwaway drive when --flash is absent.
            opt.flash.clear();
        }
        return sim_bench_main(opt);
    }
    // A plain boot takes no words, so a mistyped command stops here instead of starting a board.
    if (!rest.empty()) {
        return usage_error("unexpected argument '%s'", rest[0].c_str());
    }
    // Must come before the control path is derived, since that is built from opt.flash: with
    // neither option the socket is "velordisk.img.sock", the name ctl and exec also fall back to.
    // Both names are relative, so those commands find the board only from the same directory.
    if (!flash_given) {
        opt.flash = "velordisk.img";
    }
    if (opt.control.empty()) {
        opt.control = opt.flash + ".sock";
    }
    return sim_bench_main(opt);
}
