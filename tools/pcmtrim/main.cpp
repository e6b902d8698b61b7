// Entry of the pcmtrim program.
#include "tools/pcmtrim/pcmtrim.h"

int main(int argc, char **argv)
{
    return pcmtrimMain(argc, argv);
}
