// app_bench_bare: the start-up reference of app_bench, a bare window of the
// game's window library that presents once. Writes the moment of that
// present (monotonic seconds) to descriptor 3.
#include "port/glfw2.h"

#include <cstdio>
#include <ctime>

int main()
{
    if (!glfwInit() || !glfwOpenWindow(640, 480, 8, 8, 8, 0, 24, 0, GLFW_WINDOW))
        return 1;
    glfwSwapBuffers();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    FILE *report = fdopen(3, "w");
    if (!report)
        return 1;
    fprintf(report, "%.9f\n", (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9);
    fclose(report);
    glfwCloseWindow();
    glfwTerminate();
    return 0;
}
