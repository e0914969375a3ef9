/*
 * Entry point; the whole run and its exit code come from updaterMain.
 */
#include "updater/updater_main.h"

int main(int argc, char** argv)
{
    return updater::updaterMain(argc, argv);
}
