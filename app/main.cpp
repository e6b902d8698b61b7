/*
 * Hands the program's whole run to drovekMain and returns its exit status.
 */
#include "app/startup.h"

int main()
{
    return drovekMain();
}
