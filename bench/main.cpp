#include "Bench.h"

int main()
{
    bench::run_all_subjects();
    return 0;
}
