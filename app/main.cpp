// Until the windows arrive, the program says what it is and exits.
#include <cstdio>

int main() {
    std::puts("HTML Vellumar v1.30");
    return 0;
}
