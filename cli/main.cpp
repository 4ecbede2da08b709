// vellumar-batch: the galleries of the window program, made without a window.
#include <string>
#include <vector>

#include "cli/batch_program.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return vellumar::RunBatchProgram(args);
}
