// A hello-world linked statically: the cheapest start a program can have
// here, the floor that scripts/bench holds a screened-out run against.
// Each argument is a pause in seconds, slept in turn after the greeting,
// so that the cost of waking from long sleeps can be told apart.
#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    std::fputs("hello, world\n", stdout);
    std::fflush(stdout);
    for (int i = 1; i < argc; ++i) {
        timespec pause{std::atoi(argv[i]), 0};
        while (nanosleep(&pause, &pause) != 0) {
        }
    }
    return 0;
}
