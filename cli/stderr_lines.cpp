/*
 * Writes whole lines and a redrawn progress line to one stream. The progressShown_ flag links
 * them: Progress sets it, and Line clears the drawn text before writing.
 */
#include "cli/stderr_lines.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/text.h"

namespace vellumar {

namespace {

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

size_t TerminalColumns(std::FILE* out) {
    winsize size{};
    // A width of 0 or 1 falls back to 80, so the caller can subtract one and still have a column
    // left.
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
    return 80;
}

}  // namespace

void StderrLines::Error(const std::string& text) {
    // Kept without the program prefix that the written line gets.
    errors_.push_back(OneLine(text));
    Line("vellumar-batch: " + text);
}

void StderrLines::Line(const std::string& text) {
    ClearProgress();
    const std::string line = OneLine(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

void StderrLines::Progress(const std::string& text) {
    if (!terminal_) return;
    // One column is kept free, so that the line never wraps; counting bytes
    // for columns cuts a line of wide characters early, never late.
    const std::string shown = Utf8Prefix(OneLine(text), TerminalColumns(out_) - 1);
    // The erase code after the text removes the tail of a longer previous one.
    const std::string drawn = "\r" + shown + "\x1b[K";
    std::fwrite(drawn.data(), 1, drawn.size(), out_);
    std::fflush(out_);
    progressShown_ = true;
}

void StderrLines::ClearProgress() {
    if (!progressShown_) return;
    std::fputs("\r\x1b[K", out_);
    std::fflush(out_);
    progressShown_ = false;
}

bool IsCapableTerminal(int fd) {
    if (::isatty(fd) != 1) return false;
    const char* term = std::getenv("TERM");
    // An unset TERM counts as capable.
    return term == nullptr || std::strcmp(term, "dumb") != 0;
}

}  // namespace vellumar
