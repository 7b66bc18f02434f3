#include "Ploverkit/main/WindowedApplication.h"

int main(int argc, char** argv)
{
    return ploverkit::runWindowedApplication(argc, argv);
}
