// A stand-in for the external converter "alch.exe", for tests only. It checks
// that its arguments have the converter's shape, appends what it saw to the
// file named by FAKE_ALCH_RECORD, and writes a JPEG thumbnail of the size the
// -X/-Y options ask for at the output path with ".jpg" added.
//
// FAKE_ALCH_MODE: unset or "jpeg" writes the thumbnail, "none" writes nothing
// (and exits with 1), "small" writes a 10-byte file, "garbage" writes 5000
// bytes that are no JPEG, "failing" writes the thumbnail and exits with 3,
// "scribble" overwrites its input before writing the thumbnail, "hang" starts
// a child and both wait for ever (their process ids written, one a line, to
// the file named by FAKE_ALCH_PIDS), "handshake" writes its process id to
// FAKE_ALCH_PIDS and waits (at most 30 s) until the file FAKE_ALCH_RELEASE
// exists, then writes the thumbnail; without the release it writes nothing
// and exits with 4. FAKE_ALCH_OCCUPY names a file to create before ending (a
// test's way to make the picture's name taken).
//
// Record, one line each: "arg\t<argument>" for every argument after the
// program name, "fd\t<n>" for every open descriptor above 2, "stdin\t<target>",
// "stdout\t<target>", "stderr\t<target>", "source\t<bytes or missing>",
// "shape\tok" or "shape\tbad", and "end".
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Target(int fd) {
    char path[64], buf[4096];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(path, buf, sizeof buf - 1);
    if (n < 0) return "closed";
    return std::string(buf, static_cast<size_t>(n));
}

std::vector<int> OpenDescriptorsAbove2() {
    std::vector<int> fds;
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return fds;
    const int own = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        if (fd > 2 && fd != own) fds.push_back(fd);
    }
    ::closedir(d);
    return fds;
}

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// "-Xc100" -> 100; -1 when the option is not a letter a-d (or none) and digits.
int SizeOption(const std::string& s, const char* option) {
    if (!StartsWith(s, option)) return -1;
    size_t i = 2;
    if (i < s.size() && s[i] >= 'a' && s[i] <= 'd') ++i;
    if (i == s.size()) return -1;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return -1;
    return std::atoi(s.c_str() + i);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::vector<int> fds = OpenDescriptorsAbove2();

    // -o --W --W (-jh<q> | -j<q> 4) -+ -X<s><w> -Y<s><h> <source> <output>
    bool ok = args.size() == 9 || args.size() == 10;
    int width = -1, height = -1;
    if (ok) {
        const bool progressive = args.size() == 10;
        size_t k = 3;
        ok = args[0] == "-o" && args[1] == "--W" && args[2] == "--W";
        if (progressive) {
            ok = ok && StartsWith(args[3], "-j") && !StartsWith(args[3], "-jh") && args[4] == "4";
            k = 5;
        } else {
            ok = ok && StartsWith(args[3], "-jh");
            k = 4;
        }
        ok = ok && args[k] == "-+";
        width = SizeOption(args[k + 1], "-X");
        height = SizeOption(args[k + 2], "-Y");
        ok = ok && width > 0 && height > 0;
    }

    struct stat st;
    const bool haveSource =
        !args.empty() && ::stat(args[args.size() - (args.size() > 1 ? 2 : 1)].c_str(), &st) == 0;

    if (const char* record = std::getenv("FAKE_ALCH_RECORD")) {
        std::string text;
        for (const std::string& a : args) text += "arg\t" + a + "\n";
        for (int fd : fds) text += "fd\t" + std::to_string(fd) + "\n";
        text += "stdin\t" + Target(0) + "\n";
        text += "stdout\t" + Target(1) + "\n";
        text += "stderr\t" + Target(2) + "\n";
        text += "source\t" + (haveSource ? std::to_string(st.st_size) : std::string("missing")) + "\n";
        text += std::string("shape\t") + (ok ? "ok" : "bad") + "\nend\n";
        if (FILE* f = std::fopen(record, "ab")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    if (!ok) {
        std::fprintf(stderr, "fake alch.exe: unexpected arguments\n");
        return 2;
    }
    if (const char* occupy = std::getenv("FAKE_ALCH_OCCUPY"))
        vellumar::test::WriteFile(occupy, std::string("taken"));
    const std::string output = args.back() + ".jpg";
    const char* mode = std::getenv("FAKE_ALCH_MODE");
    const std::string m = mode ? mode : "jpeg";
    if (m == "none") return 1;
    if (m == "hang") {
        const pid_t child = ::fork();
        if (const char* pids = std::getenv("FAKE_ALCH_PIDS"); pids != nullptr && child != 0)
            vellumar::test::WriteFile(pids, std::to_string(::getpid()) + "\n" + std::to_string(child) + "\n");
        for (;;) ::pause();
    }
    if (m == "handshake") {
        if (const char* pids = std::getenv("FAKE_ALCH_PIDS"))
            vellumar::test::WriteFile(pids, std::to_string(::getpid()) + "\n");
        const char* release = std::getenv("FAKE_ALCH_RELEASE");
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool released = false;
        while (!released && std::chrono::steady_clock::now() < giveUp) {
            released = release != nullptr && ::access(release, F_OK) == 0;
            if (!released) ::usleep(2000);
        }
        if (!released) return 4;
        vellumar::test::WriteJpeg(output, width, height);
        return 0;
    }
    if (m == "garbage") {
        vellumar::test::WriteFile(output, std::string(5000, 'g'));
        return 0;
    }
    if (m == "scribble") vellumar::test::WriteFile(args[args.size() - 2], std::string("scribbled"));
    if (m == "small") {
        vellumar::test::WriteFile(output, std::string(10, 'x'));
        return 0;
    }
    vellumar::test::WriteJpeg(output, width, height);
    return m == "failing" ? 3 : 0;
}
