// The batch program's standard error: whole lines (errors, warnings, the
// summary) and, on a terminal, one progress line that is redrawn in place.
// A line written while the progress line is shown first clears it, so the two
// never mix. Escape codes and carriage returns are only ever written for the
// progress line, and that only when the stream is a terminal.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vellumar {

class StderrLines {
  public:
    // out: the stream (stderr); terminal: whether it is one.
    StderrLines(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

    // "vellumar-batch: " + text, one line (line breaks in text become blanks).
    void Error(const std::string& text);
    // text as it is, one line.
    void Line(const std::string& text);
    // Draws text as the progress line, cut to the terminal's width. Does
    // nothing when the stream is not a terminal.
    void Progress(const std::string& text);
    // Removes the progress line, if one is shown.
    void ClearProgress();

    bool IsTerminal() const { return terminal_; }
    // The texts of the Error lines, in order.
    const std::vector<std::string>& Errors() const { return errors_; }

  private:
    std::FILE* out_;
    bool terminal_;
    bool progressShown_ = false;
    std::vector<std::string> errors_;
};

// True when fd is a terminal that takes escape codes (TERM is not "dumb").
bool IsCapableTerminal(int fd);

}  // namespace vellumar
