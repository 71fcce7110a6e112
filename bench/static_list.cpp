// A bare listing of a folder, linked statically: each folder given is read
// through once (opendir, readdir, closedir) and the count of its entries
// printed. scripts/bench takes its CPU in a crowded fax folder, less its
// CPU in an empty one, as the floor of any listing of that folder.
#include <cstdio>
#include <dirent.h>

int main(int argc, char** argv) {
    unsigned long count = 0;
    for (int i = 1; i < argc; ++i) {
        DIR* dir = opendir(argv[i]);
        if (!dir) {
            std::perror(argv[i]);
            return 1;
        }
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    std::printf("%lu\n", count);
    return 0;
}
