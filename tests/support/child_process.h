// A program run in a child process for the tests: its arguments, working
// directory and environment, its standard output and error caught through
// pipes (or its standard error on a pseudo-terminal), its end waited for with
// a time limit so that a hang fails the test instead of blocking the run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vellumar::test {

struct ChildLaunch {
    std::string program;
    std::vector<std::string> args;
    std::string cwd;                 // empty: the test's own
    std::vector<std::string> set;    // "NAME=VALUE" added to (or replacing in) the test's environment
    std::vector<std::string> unset;  // names taken out of it
    bool stderrOnTerminal = false;   // standard error on a pseudo-terminal (80 columns) instead of a pipe
    std::string input;               // written to standard input, then closed
};

struct ChildOutcome {
    bool started = false;
    bool exited = false;    // ended by itself with a status
    int status = -1;        // its exit status
    bool timedOut = false;  // killed at the time limit
    int signal = 0;         // the signal that ended it, when one did
    std::string out;        // standard output
    std::string err;        // standard error (or what the terminal received)
};

class Child {
  public:
    explicit Child(const ChildLaunch& launch);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    bool Started() const { return pid_ > 0; }
    void Signal(int signal) const;
    // Collects output until the child ends, or until limit (then kills it).
    ChildOutcome Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Collects output while waiting until done() is true, the child ends or limit passes; true when done().
    bool WaitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));

  private:
    void Drain(int timeoutMs);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool reaped_ = false;
    int waitStatus_ = 0;
    ChildOutcome outcome_;
};

// Starts the program described by launch and waits for its end.
ChildOutcome RunChild(const ChildLaunch& launch, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace vellumar::test
