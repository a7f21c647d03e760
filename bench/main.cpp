#include "Bench.h"

// An argument picks the subjects whose names hold it ("sort", say).
int main(int argc, char** argv)
{
    bench::run_all_subjects(argc > 1 ? argv[1] : "");
    return 0;
}
