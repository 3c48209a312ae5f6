/*
 * Starts the application with the default AppStart and returns its exit code.
 */
#include "AppMain.h"

int main(int argc, char** argv) {
    return runVelmoraHub(argc, argv);
}
