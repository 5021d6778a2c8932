// Program entry.
#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr,
                 "Tintoramique Maquetta 4.70\n"
                 "usage: tintoramique [picture]\n"
                 "       tintoramique --wctest <input> <output> [P1 P2 P3 P4 P5 effect]\n");
    return argc > 1 ? 1 : 0;
}
